/*
 * Builds the error objects as JSON value trees. Every one starts from error_object, and the
 * unsupported-version error adds a data member to it; the refusal of initialize is that same error
 * with a longer message. Two helpers parse text into the value reported as requested, falling back
 * to a default Value when parsing fails.
 */
#include "stub/modern_errors.h"

#include <optional>
#include <utility>

#include "json/object.h"
#include "json/reader.h"

namespace vantix::stub {
namespace {

using json::object_insert;
using json::Value;

// Value has separate constructors by sign: -32602 goes through negative_integer, and the cast to
// unsigned is reached only for zero or above, where it cannot wrap.
Value error_code(std::int64_t code) {
  return code < 0 ? Value::negative_integer(code)
                  : Value::unsigned_integer(static_cast<std::uint64_t>(code));
}

}  // namespace

Value error_object(std::int64_t code, std::string message) {
  Value error = Value::object();
  object_insert(error, "code", error_code(code));
  object_insert(error, "message", Value::string(std::move(message)));
  return error;
}

Value invalid_params_error(std::string message) {
  return error_object(kInvalidParamsCode, std::move(message));
}

Value unsupported_version_error(Versions supported, Value requested, std::int64_t code,
                                std::string message) {
  Value versions = Value::array();
  for (const std::string_view version : supported) {
    versions.as_array().push_back(Value::string(std::string(version)));
  }
  Value data = Value::object();
  object_insert(data, "supported", std::move(versions));
  object_insert(data, "requested", std::move(requested));
  Value error = error_object(code, std::move(message));
  object_insert(error, "data", std::move(data));
  return error;
}

Value initialize_refused_error(Versions supported, Value requested) {
  std::string message(kUnsupportedProtocolVersionMessage);
  message.append(" (supported: ");
  for (std::size_t i = 0; i < supported.size(); ++i) {
    // The separator goes before each version but the first, so versions a and b give "(supported:
    // a, b)".
    message.append(i > 0 ? ", " : "").append(supported[i]);
  }
  message.append(")");
  return unsupported_version_error(supported, std::move(requested),
                                   kUnsupportedProtocolVersionCode, std::move(message));
}

Value requested_legacy_revision(std::string_view line) {
  const std::optional<Value> message = json::parse_json_text(line);
  const Value* params = message ? json::object_get(*message, "params") : nullptr;
  const Value* revision = params ? json::object_get(*params, "protocolVersion") : nullptr;
  // The revision points into the message parsed here, which is destroyed on return, so it has to
  // be copied out.
  return revision ? json::copy_value(*revision) : Value();
}

Value value_of_text(std::string_view text) {
  std::optional<Value> value = json::parse_json_text(text);
  return value ? std::move(*value) : Value();
}

}  // namespace vantix::stub
