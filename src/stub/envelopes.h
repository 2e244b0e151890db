// The three messages the server writes, each one compact JSON line. A reply
// carries the request's id: `id` is its JSON text as it stood in the request,
// written back in compact form.
#pragma once

#include <string_view>

#include "json/byte_sink.h"

namespace vantix::stub {

// {"jsonrpc":"2.0","id":<id>,"result": — the result and the end follow.
void write_success_reply_opening(std::string_view id, json::ByteSink& out);
// The end of a success reply: "}" and a line feed.
void write_success_reply_end(json::ByteSink& out);

// {"jsonrpc":"2.0","id":<id>,"result":<result>} and a line feed, where
// `write_result(out)` writes the result document.
template <class WriteResult>
void write_success_reply(std::string_view id, WriteResult&& write_result, json::ByteSink& out) {
  write_success_reply_opening(id, out);
  write_result(out);
  write_success_reply_end(out);
}

// The error object of the reply to a method the stub does not know, as
// written.
inline constexpr std::string_view kMethodNotFoundError =
    R"({"code":-32601,"message":"method not found"})";

// {"jsonrpc":"2.0","id":<id>,"error":<kMethodNotFoundError>} and a line feed.
void write_method_not_found(std::string_view id, json::ByteSink& out);

// {"jsonrpc":"2.0","method":"notifications/stub"} and a line feed.
void write_stub_notification(json::ByteSink& out);

}  // namespace vantix::stub
