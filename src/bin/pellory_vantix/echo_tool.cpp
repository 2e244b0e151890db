/*
 * Writes the tools/call result straight into the sink, as fixed JSON text around one escaped
 * string.
 */
#include "echo_tool.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "json/utf8.h"
#include "json/writer.h"

namespace vantix::server {
namespace {

// Looked up on every call, so that a test may change it between calls.
std::string_view prefix_from_environment() {
  const char* prefix = std::getenv("STUB_PREFIX");
  if (prefix == nullptr || !json::is_valid_utf8(prefix)) return {};
  // The view points into the environment, so it must be used before STUB_PREFIX changes.
  return prefix;
}

}  // namespace

void write_tools_call_result(const Request& request, json::ByteSink& out) {
  const std::string_view text = request.argument_text;
  const std::string_view prefix = prefix_from_environment();
  out.append(R"({"content":[{"type":"text","text":)");
  if (prefix.empty()) {
    json::write_json_string(text, out);
  } else {
    // The writer quotes each string it is given, so both parts are joined first: "[echo] " and
    // "hi" become "[echo] hi".
    std::string combined;
    combined.reserve(prefix.size() + text.size());
    combined.append(prefix).append(text);
    json::write_json_string(combined, out);
  }
  out.append("}]}");
}

}  // namespace vantix::server
