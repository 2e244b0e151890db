#include "stub/echo_tool.h"

#include <array>
#include <optional>
#include <string_view>

#include "json/utf8.h"
#include "json/writer.h"
#include "platform/environment.h"

namespace vantix::stub {
namespace {

// Looked up on every call, so that a test may change it between calls.
std::string_view prefix_from_environment() {
  const std::optional<std::string_view> prefix = platform::environment_value("STUB_PREFIX");
  if (!prefix || !json::is_valid_utf8(*prefix)) return {};
  return *prefix;
}

}  // namespace

void write_tools_call_result(const Request& request, json::ByteSink& out) {
  // The combined text is the prefix followed by the argument text; the two
  // are written as one string, never joined in memory.
  const std::array<std::string_view, 2> combined_text = {prefix_from_environment(),
                                                         request.argument_text};
  out.append(R"({"content":[{"type":"text","text":)");
  json::write_json_string(combined_text, out);
  out.append("}]}");
}

void write_echo_content(const Request& request, json::ByteSink& out) {
  const std::array<std::string_view, 2> combined_text = {prefix_from_environment(),
                                                         request.argument_text};
  out.append(R"([{"type":"text","text":)");
  json::write_json_string(combined_text, out);
  out.append("}]");
}

}  // namespace vantix::stub
