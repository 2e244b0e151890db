// What a request of the modern protocol era carries besides its method: the
// per-request protocol fields in params._meta, which replace the handshake.
//
// A modern request names its protocol version and the client's capabilities
// in params._meta under "io.modelcontextprotocol/protocolVersion" (a string)
// and "io.modelcontextprotocol/clientCapabilities" (an object). Both are
// required on every request; the server accepts or rejects each request on
// what it carries, never on what came before.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stub/request.h"

namespace vantix::stub {

inline constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kClientCapabilitiesKey =
    "io.modelcontextprotocol/clientCapabilities";

// The two protocol fields of params._meta, as located in the line: each is
// the value's text as it stands (empty when absent), valid while the line is.
struct RequestMeta {
  std::string_view protocol_version;     // the JSON text, of any type
  std::string protocol_version_content;  // decoded, when it is a string
  std::string_view client_capabilities;  // the JSON text, of any type
};

// A message read for the modern era: what every era reads, and the protocol
// fields.
struct MetaRequest {
  Request request;
  RequestMeta meta;
};

// The request in `line` with its protocol fields, or nothing when the line is
// not one acceptable JSON text. One pass over the line, as read_request makes.
std::optional<MetaRequest> read_request_with_meta(std::string_view line);

// Whether the message carries either protocol field: what marks a request as
// one of the modern era where both eras are served.
inline bool carries_protocol_fields(const RequestMeta& meta) noexcept {
  return !meta.protocol_version.empty() || !meta.client_capabilities.empty();
}

// How a request's protocol fields stand against the versions the server
// supports.
enum class MetaVerdict {
  accepted,             // both fields present and well typed, the version supported
  malformed,            // a field missing or of the wrong type: -32602
  unsupported_version,  // well formed, but the version is not one supported: -32022
};

using Versions = std::span<const std::string_view>;

MetaVerdict judge_request_meta(const RequestMeta& meta, Versions supported) noexcept;

// The message of the -32602 error for a malformed request: what is missing
// or of the wrong type, field by field. REQUIRES: the verdict is malformed.
std::string malformed_meta_message(const RequestMeta& meta);

}  // namespace vantix::stub
