// The three messages the server writes, each one compact JSON line.
#pragma once

#include "json/byte_sink.h"
#include "json/value.h"

namespace vantix::server {

// {"jsonrpc":"2.0","id":<id>,"result": — the result and the end follow.
void write_success_reply_opening(const json::Value& id, json::ByteSink& out);
// The end of a success reply: "}" and a line feed.
void write_success_reply_end(json::ByteSink& out);

// {"jsonrpc":"2.0","id":<id>,"result":<result>} and a line feed, where
// `write_result(out)` writes the result document.
template <class WriteResult>
void write_success_reply(const json::Value& id, WriteResult&& write_result, json::ByteSink& out) {
  write_success_reply_opening(id, out);
  write_result(out);
  write_success_reply_end(out);
}

// {"jsonrpc":"2.0","id":<id>,"error":{"code":-32601,"message":"method not found"}}
// and a line feed.
void write_method_not_found(const json::Value& id, json::ByteSink& out);

// {"jsonrpc":"2.0","method":"notifications/stub"} and a line feed.
void write_stub_notification(json::ByteSink& out);

}  // namespace vantix::server
