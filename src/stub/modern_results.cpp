/*
 * Writes the result documents by joining ready-made JSON fragments in the sink. Each writer starts
 * with the shared opening, which leaves the outer object unclosed, adds its own members, and
 * closes the object with the caching hints or a plain brace. The order of the appends is therefore
 * what keeps the output valid JSON.
 */
#include "stub/modern_results.h"

#include <array>
#include <string>

#include "json/writer.h"
#include "stub/echo_tool.h"
#include "stub/handshake.h"

namespace vantix::stub {
namespace {

// Ends with a comma inside the open outer object, so at least one member must follow it.
constexpr std::string_view kOpening =
    R"({"resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":)"
    R"({"name":"pellory-vantix","version":"0.0.0"}},)";
// Holds the closing brace of the whole document, so nothing may be appended after it.
constexpr std::string_view kCachingHints = R"("ttlMs":3600000,"cacheScope":"public"})";

// The "tools" member of the legacy catalogue as written, so that both eras
// list the one tool from one definition.
std::string_view tools_member() {
  // Built on the first call and kept until the process exits, which keeps the returned view valid.
  static const std::string member = [] {
    json::StringSink sink;
    json::write_json_compact(tools_list_result(), sink);
    const std::string& document = sink.contents();
    // Cutting the first and last byte turns {"tools":[]} into "tools":[], which fits inside
    // another object.
    return document.substr(1, document.size() - 2);  // without the braces
  }();
  return member;
}

}  // namespace

void write_discover_result(const Request& /*request*/, Versions supported, json::ByteSink& out) {
  out.append(kOpening);
  out.append(R"("supportedVersions":[)");
  for (std::size_t i = 0; i < supported.size(); ++i) {
    if (i > 0) out.append(",");
    json::write_json_string(supported[i], out);
  }
  out.append(R"(],"capabilities":{"tools":{}},)");
  out.append(kCachingHints);
}

void write_modern_tools_list_result(const Request& /*request*/, Versions /*supported*/,
                                    json::ByteSink& out) {
  out.append(kOpening);
  out.append(tools_member());
  out.append(",");
  out.append(kCachingHints);
}

void write_modern_tools_call_result(const Request& request, Versions /*supported*/,
                                    json::ByteSink& out) {
  out.append(kOpening);
  out.append(R"("content":)");
  write_echo_content(request, out);
  out.append("}");
}

ModernResultWriter modern_method_result(std::string_view method) noexcept {
  if (method == "server/discover") return write_discover_result;
  if (method == "tools/list") return write_modern_tools_list_result;
  if (method == "tools/call") return write_modern_tools_call_result;
  return nullptr;
}

}  // namespace vantix::stub
