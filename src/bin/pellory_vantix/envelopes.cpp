#include "envelopes.h"

#include <utility>

#include "json/object.h"
#include "json/writer.h"

namespace vantix::server {

using json::object_insert;
using json::Value;

namespace {

// A failed write is not looked at: the caller's next steps run all the same.
// The line feed goes out even after a failure, so that a message cut short by
// a refused write does not run into the next one.
void write_line(const Value& message, json::ByteSink& out) {
  json::write_json_compact(message, out);
  out.append('\n');
}

Value envelope() {
  Value message = Value::object();
  object_insert(message, "jsonrpc", Value::string("2.0"));
  return message;
}

}  // namespace

void write_success_reply(Value id, Value result, json::ByteSink& out) {
  Value reply = envelope();
  object_insert(reply, "id", std::move(id));
  object_insert(reply, "result", std::move(result));
  write_line(reply, out);
}

void write_method_not_found(Value id, json::ByteSink& out) {
  Value error = Value::object();
  object_insert(error, "code", Value::negative_integer(-32601));
  object_insert(error, "message", Value::string("method not found"));
  Value reply = envelope();
  object_insert(reply, "id", std::move(id));
  object_insert(reply, "error", std::move(error));
  write_line(reply, out);
}

void write_stub_notification(json::ByteSink& out) {
  Value notification = envelope();
  object_insert(notification, "method", Value::string("notifications/stub"));
  write_line(notification, out);
}

}  // namespace vantix::server
