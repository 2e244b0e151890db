// What one message calls for in the modern era, as answer.h says it for the
// legacy era. No message of the modern era is followed by a notification.
#pragma once

#include <string_view>

#include "json/byte_sink.h"
#include "stub/envelopes.h"
#include "stub/error_reply.h"
#include "stub/modern_errors.h"
#include "stub/modern_results.h"
#include "stub/request_meta.h"

namespace vantix::stub {

// The reply to a modern message that carries an id: initialize is refused
// with the versions supported; an unknown method gets method not found; a
// known one is judged on its protocol fields (-32602 when one is missing or
// of the wrong type, -32022 when its version is not in `supported`) and, when
// they pass, gets its result. A message without an id gets nothing. `line` is
// the message's line, read again only for initialize.
inline void write_modern_reply(const Request& request, const RequestMeta& meta,
                               std::string_view line, Versions supported,
                               json::ByteSink& output) {
  if (request.id.empty()) return;
  if (request.method == "initialize") {
    write_error_reply(request.id,
                      initialize_refused_error(supported, requested_legacy_revision(line)),
                      output);
    return;
  }
  const ModernResultWriter write_result = modern_method_result(request.method);
  if (write_result == nullptr) {
    write_method_not_found(request.id, output);
    return;
  }
  switch (judge_request_meta(meta, supported)) {
    case MetaVerdict::accepted:
      write_success_reply(
          request.id, [&](json::ByteSink& out) { write_result(request, supported, out); },
          output);
      return;
    case MetaVerdict::malformed:
      write_error_reply(request.id, invalid_params_error(malformed_meta_message(meta)), output);
      return;
    case MetaVerdict::unsupported_version:
      write_error_reply(request.id,
                        unsupported_version_error(supported, value_of_text(meta.protocol_version)),
                        output);
      return;
  }
}

}  // namespace vantix::stub
