// The lines the driver writes to a server and the checks on what comes back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantix::bench {

inline constexpr std::string_view kInitializeRequest =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"vantix-stdio-bench","version":"0.0.0"}}})"
    "\n";
inline constexpr std::string_view kInitializedNotification =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// The modern era's probe: server/discover with the per-request protocol
// fields every modern request carries.
inline constexpr std::string_view kModernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";
inline constexpr std::string_view kDiscoverRequest =
    R"({"jsonrpc":"2.0","id":1,"method":"server/discover","params":{)"
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}}}})"
    "\n";

// The text of the short calls (W2, W3); the floor's fixed reply carries it too.
inline constexpr std::string_view kShortText = "bench hello";

// One tools/call line for the echo tool; `escaped_text` is already in its
// JSON string form. A modern call carries the protocol fields in _meta.
std::string tools_call_request(long id, std::string_view escaped_text, bool modern = false);

// The JSON string form (without the quotes) of a text of `text_bytes` ASCII
// bytes in which every KiB ends in a quote and a line feed, the two
// characters a writer must escape: per KiB, 1022 letters, \" and \n.
std::string escaped_big_text(size_t text_bytes);

// A response, as opposed to a message the server starts (which has a method).
bool is_response(std::string_view line);

// The integer `id` of a response, when it has one.
std::optional<long> response_id(std::string_view line);

// A successful echo: the line holds `"text":"<escaped_text>"` and neither an
// error member nor an error flag.
bool echoes_text(std::string_view line, std::string_view escaped_text);

}  // namespace vantix::bench
