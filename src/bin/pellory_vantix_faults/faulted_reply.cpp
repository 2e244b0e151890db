#include "faulted_reply.h"

#include <optional>
#include <utility>

#include "json/byte_sink.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"
#include "reply_shaping.h"
#include "stub/envelopes.h"
#include "stub/error_reply.h"
#include "stub/handshake.h"
#include "stub/method_result.h"

namespace vantix::faults {
namespace {

using json::object_get;
using json::object_insert;
using json::Value;

constexpr std::int64_t kInvalidParams = -32602;
constexpr char kPaddingByte = '.';

// The member's value, to change it in place; nullptr when there is none.
Value* member(Value& object, std::string_view key) {
  return object.is_object() ? object.as_object().find(key) : nullptr;
}

Value integer(std::int64_t number) {
  return number < 0 ? Value::negative_integer(number)
                    : Value::unsigned_integer(static_cast<std::uint64_t>(number));
}

Value error_object(std::int64_t code, std::string message) {
  Value error = Value::object();
  object_insert(error, "code", integer(code));
  object_insert(error, "message", Value::string(std::move(message)));
  return error;
}

// The revision the server speaks: the one its initialize result names.
std::string own_revision() {
  const Value result = stub::initialize_result();
  return object_get(result, "protocolVersion")->as_string();
}

// params.protocolVersion of the client's message, whatever its type; null
// when absent.
Value requested_revision(std::string_view line) {
  const std::optional<Value> message = json::parse_json_text(line);
  const Value* params = message ? object_get(*message, "params") : nullptr;
  const Value* revision = params ? object_get(*params, "protocolVersion") : nullptr;
  return revision ? json::copy_value(*revision) : Value();
}

Value rejected_version_error(std::string_view line) {
  Value supported = Value::array();
  supported.as_array().push_back(Value::string(own_revision()));
  Value data = Value::object();
  object_insert(data, "supported", std::move(supported));
  object_insert(data, "requested", requested_revision(line));
  Value error = error_object(kInvalidParams, "Unsupported protocol version");
  object_insert(error, "data", std::move(data));
  return error;
}

// The reply's document: a result, or an error object.
struct Reply {
  bool success = true;
  Value body;
};

Value result_of(const stub::Request& request, stub::ResultWriter write_result) {
  json::StringSink sink;
  write_result(request, sink);
  return std::move(*json::parse_json_text(sink.contents()));
}

void answer_revision(Value& result, const Fault& fault, std::string_view line) {
  std::string revision = fault.text;
  if (fault.echo_version) {
    const Value requested = requested_revision(line);
    revision = requested.is_string() ? requested.as_string() : own_revision();
  }
  object_insert(result, "protocolVersion", Value::string(std::move(revision)));
}

void mark_tool_error(Value& result) { object_insert(result, "isError", Value::boolean(true)); }

Reply reply_of(const stub::Request& request, std::string_view line, const Strikes& strikes) {
  const bool initialize = request.method == "initialize";
  if (strikes.reject_version && initialize) return {false, rejected_version_error(line)};
  if (strikes.error != nullptr) {
    return {false, error_object(strikes.error->signed_value, strikes.error->text)};
  }
  const stub::ResultWriter write_result = stub::method_result(request.method);
  if (write_result == nullptr) {
    return {false, std::move(*json::parse_json_text(stub::kMethodNotFoundError))};
  }
  Value result = result_of(request, write_result);
  if (strikes.version != nullptr && initialize) answer_revision(result, *strikes.version, line);
  if (strikes.tool_error && request.method == "tools/call") mark_tool_error(result);
  return {true, std::move(result)};
}

std::string written_line(std::string_view id, const Reply& reply) {
  json::StringSink sink;
  if (reply.success) {
    stub::write_success_reply(
        id, [&](json::ByteSink& out) { json::write_json_compact(reply.body, out); }, sink);
  } else {
    stub::write_error_reply(id, reply.body, sink);
  }
  return sink.contents();
}

// The string that padding grows: the echoed text of a tools/call result, or
// else a `_meta` member's "padding" string in the result or error object.
std::string& padding_string(Reply& reply) {
  Value* content = reply.success ? member(reply.body, "content") : nullptr;
  if (content != nullptr && content->is_array() && !content->as_array().empty()) {
    Value* text = member(content->as_array().front(), "text");
    if (text != nullptr && text->is_string()) return text->as_string();
  }
  Value meta = Value::object();
  object_insert(meta, "padding", Value::string(""));
  object_insert(reply.body, "_meta", std::move(meta));
  return member(*member(reply.body, "_meta"), "padding")->as_string();
}

std::string padded_line(std::string_view id, Reply& reply, std::uint64_t bytes) {
  std::string& padding = padding_string(reply);
  std::string line = written_line(id, reply);
  if (line.size() >= bytes) return line;
  padding.append(bytes - line.size(), kPaddingByte);
  return written_line(id, reply);
}

}  // namespace

std::string faulted_reply(const stub::Request& request, std::string_view line,
                          const Strikes& strikes) {
  if (request.id.empty()) return {};
  std::string id(request.id);
  if (strikes.id_type) id = id_of_flipped_type(id);
  if (strikes.wrong_id) id = other_id(id);
  Reply reply = reply_of(request, line, strikes);
  std::string written =
      strikes.pad_bytes > 0 ? padded_line(id, reply, strikes.pad_bytes) : written_line(id, reply);
  if (strikes.pretty) {
    written.pop_back();  // the line feed
    written = pretty_lines(written);
  }
  if (strikes.bad_utf8) insert_invalid_utf8(written);
  return written;
}

}  // namespace vantix::faults
