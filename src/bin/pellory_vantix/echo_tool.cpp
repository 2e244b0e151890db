#include "echo_tool.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "json/object.h"
#include "json/pointer.h"
#include "json/utf8.h"

namespace vantix::server {
namespace {

std::string take_argument_text(json::Value& request) {
  json::Value* text = json::json_pointer_get(request, "/params/arguments/text");
  if (text == nullptr || !text->is_string()) return {};
  return std::move(text->as_string());
}

// Looked up on every call, so that a test may change it between calls.
std::string_view prefix_from_environment() {
  const char* prefix = std::getenv("STUB_PREFIX");
  if (prefix == nullptr || !json::is_valid_utf8(prefix)) return {};
  return prefix;
}

}  // namespace

json::Value tools_call_result(json::Value& request) {
  std::string combined = take_argument_text(request);
  const std::string_view prefix = prefix_from_environment();
  if (!prefix.empty()) combined.insert(0, prefix);

  json::Value item = json::Value::object();
  item.as_object().reserve(2);
  json::object_insert(item, "type", json::Value::string("text"));
  json::object_insert(item, "text", json::Value::string(std::move(combined)));
  json::Array content;
  content.push_back(std::move(item));

  json::Value result = json::Value::object();
  json::object_insert(result, "content", json::Value::array(std::move(content)));
  return result;
}

}  // namespace vantix::server
