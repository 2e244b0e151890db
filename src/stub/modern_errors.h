// The error objects of the modern era: a malformed request (-32602), a
// protocol version the server does not support (-32022), and the refusal of
// the legacy handshake by a server that speaks only the modern era.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "stub/request_meta.h"

namespace vantix::stub {

inline constexpr std::int64_t kInvalidParamsCode = -32602;
inline constexpr std::int64_t kUnsupportedProtocolVersionCode = -32022;
inline constexpr std::string_view kUnsupportedProtocolVersionMessage =
    "Unsupported protocol version";

// {"code":<code>,"message":<message>}: the error object of any reply.
json::Value error_object(std::int64_t code, std::string message);

// {"code":-32602,"message":<message>}
json::Value invalid_params_error(std::string message);

// {"code":CODE,"message":MESSAGE,"data":{"supported":[...],"requested":<requested>}}
// with code -32022 and message "Unsupported protocol version" unless given.
json::Value unsupported_version_error(Versions supported, json::Value requested,
                                      std::int64_t code = kUnsupportedProtocolVersionCode,
                                      std::string message =
                                          std::string(kUnsupportedProtocolVersionMessage));

// The error a modern-only server answers initialize with: -32022, its message
// naming the versions supported ("Unsupported protocol version (supported:
// 2026-07-28)"), since a legacy client has no other way to learn them, and
// `requested` the client's params.protocolVersion.
json::Value initialize_refused_error(Versions supported, json::Value requested);

// params.protocolVersion of the message in `line`, whatever its type (what a
// legacy client asks for in initialize); null when there is none.
json::Value requested_legacy_revision(std::string_view line);

// The value of a checked JSON text, such as a located member's source.
json::Value value_of_text(std::string_view text);

}  // namespace vantix::stub
