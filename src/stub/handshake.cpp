/*
 * Builds the fixed results of initialize and tools/list as JSON values and writes them compactly
 * to the sink. Each call builds its value afresh and ignores the request, so the protocol version
 * a client asks for does not change the answer. Inner values are moved into their parents, so each
 * must be complete before it is inserted.
 */
#include "stub/handshake.h"

#include <utility>

#include "json/object.h"
#include "json/writer.h"

namespace vantix::stub {

using json::object_insert;
using json::Value;

namespace {

Value string_value(const char* text) { return Value::string(text); }

}  // namespace

Value initialize_result() {
  Value capabilities = Value::object();
  object_insert(capabilities, "tools", Value::object());

  Value server_info = Value::object();
  object_insert(server_info, "name", string_value("pellory-vantix"));
  object_insert(server_info, "version", string_value("0.0.0"));

  Value result = Value::object();
  // The same revision text as kLegacyRevision in era.h; the two have to change together.
  object_insert(result, "protocolVersion", string_value("2025-06-18"));
  object_insert(result, "capabilities", std::move(capabilities));
  object_insert(result, "serverInfo", std::move(server_info));
  return result;
}

Value tools_list_result() {
  Value text_property = Value::object();
  object_insert(text_property, "type", string_value("string"));
  Value properties = Value::object();
  object_insert(properties, "text", std::move(text_property));
  // The schema tells clients that text is required, but a call without it is still answered, with
  // the prefix alone.
  json::Array required;
  required.push_back(string_value("text"));

  Value input_schema = Value::object();
  object_insert(input_schema, "type", string_value("object"));
  object_insert(input_schema, "properties", std::move(properties));
  object_insert(input_schema, "required", Value::array(std::move(required)));

  Value tool = Value::object();
  object_insert(tool, "name", string_value("echo"));
  object_insert(tool, "description", string_value("Echo the text back."));
  object_insert(tool, "inputSchema", std::move(input_schema));
  json::Array tools;
  tools.push_back(std::move(tool));

  Value result = Value::object();
  object_insert(result, "tools", Value::array(std::move(tools)));
  return result;
}

void write_initialize_result(const Request& /*request*/, json::ByteSink& out) {
  json::write_json_compact(initialize_result(), out);
}

void write_tools_list_result(const Request& /*request*/, json::ByteSink& out) {
  json::write_json_compact(tools_list_result(), out);
}

}  // namespace vantix::stub
