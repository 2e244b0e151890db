/*
 * Builds JSON lines by pasting the caller's texts between fixed pieces. Nothing is escaped or
 * checked, so each id, result and text must already be valid JSON; a string id brings its own
 * quotes.
 */
#include "expected_lines.h"

namespace vantix::test {

std::string success_line(std::string_view id, std::string_view result) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  line.append(id).append(R"(,"result":)").append(result).append("}\n");
  return line;
}

std::string not_found_line(std::string_view id) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  // The line feed is appended separately because a raw string literal would keep \n as a backslash
  // and an n.
  line.append(id).append(R"(,"error":{"code":-32601,"message":"method not found"}})").append("\n");
  return line;
}

std::string echo_result(std::string_view text_json) {
  std::string result = R"({"content":[{"type":"text","text":)";
  result.append(text_json).append("}]}");
  return result;
}

std::string initialize_reply(std::string_view id) {
  return success_line(id, kInitializeResult) + std::string(kStubLine);
}

std::string request_line(std::string_view id, std::string_view method) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  // The quotes around the method come from here, so `method` is passed bare, unlike `id`.
  line.append(id).append(R"(,"method":")").append(method).append("\"}\n");
  return line;
}

std::string tools_call_line(std::string_view id, std::string_view text_json) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  line.append(id)
      .append(R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":)")
      .append(text_json)
      .append("}}}\n");
  return line;
}

}  // namespace vantix::test
