// The result documents of the modern era (revision 2026-07-28), beside the
// legacy ones of handshake.h and echo_tool.h: server/discover, tools/list
// and tools/call.
//
// Every modern result opens with "resultType":"complete" and the server's
// identity in "_meta"; the cacheable ones (discover, tools/list) end with
// the caching hints "ttlMs" and "cacheScope". The catalogue never changes
// while the process lives, so it may be cached for an hour by anyone.
#pragma once

#include <string_view>

#include "json/byte_sink.h"
#include "stub/request.h"
#include "stub/request_meta.h"

namespace vantix::stub {

// {"resultType":"complete","_meta":{<server info>},"supportedVersions":[...],
// "capabilities":{"tools":{}},"ttlMs":3600000,"cacheScope":"public"}
void write_discover_result(const Request& request, Versions supported, json::ByteSink& out);

// {"resultType":"complete","_meta":{<server info>},"tools":[<the echo tool, as
// the legacy catalogue lists it>],"ttlMs":3600000,"cacheScope":"public"}
void write_modern_tools_list_result(const Request& request, Versions supported,
                                    json::ByteSink& out);

// {"resultType":"complete","_meta":{<server info>},"content":[{"type":"text",
// "text":<STUB_PREFIX and the text argument>]} — the echo of echo_tool.h,
// the echoed text last.
void write_modern_tools_call_result(const Request& request, Versions supported,
                                    json::ByteSink& out);

// Writes a modern result document; `supported` is what server/discover lists.
using ModernResultWriter = void (*)(const Request& request, Versions supported,
                                    json::ByteSink& out);

// The modern result of a method, matched over the whole name; nullptr for any
// other (initialize and ping among them: the modern era has neither).
ModernResultWriter modern_method_result(std::string_view method) noexcept;

}  // namespace vantix::stub
