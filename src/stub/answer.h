// What one message calls for, written by every loop over the core. Inline, so
// that the server's loop compiles to the same work as when they lived in it.
#pragma once

#include "json/byte_sink.h"
#include "stub/envelopes.h"
#include "stub/method_result.h"
#include "stub/request.h"

namespace vantix::stub {

// The reply to a message that carries an id: its method's result, or the
// method-not-found error. A message without an id gets nothing.
inline void write_reply(const Request& request, json::ByteSink& output) {
  if (!request.id.empty()) {
    if (const ResultWriter write_result = method_result(request.method)) {
      write_success_reply(
          request.id, [&](json::ByteSink& out) { write_result(request, out); }, output);
    } else {
      write_method_not_found(request.id, output);
    }
  }
}

// Whether the message is followed by the stub notification (initialize is).
inline bool calls_for_stub_notification(const Request& request) noexcept {
  return request.method == "initialize";
}

// Writes what one message calls for: a reply when it carries an id, then the
// stub notification after initialize.
inline void answer_request(const Request& request, json::ByteSink& output) {
  write_reply(request, output);
  if (calls_for_stub_notification(request)) write_stub_notification(output);
}

}  // namespace vantix::stub
