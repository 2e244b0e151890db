// The exact lines the server is expected to write, spelled out byte for byte
// here rather than produced by the code under test.
#pragma once

#include <string>
#include <string_view>

namespace vantix::test {

// Result documents of initialize and tools/list, compact.
inline constexpr std::string_view kInitializeResult =
    R"({"protocolVersion":"2025-06-18","capabilities":{"tools":{}},)"
    R"("serverInfo":{"name":"pellory-vantix","version":"0.0.0"}})";
inline constexpr std::string_view kToolsListResult =
    R"({"tools":[{"name":"echo","description":"Echo the text back.",)"
    R"("inputSchema":{"type":"object","properties":{"text":{"type":"string"}},)"
    R"("required":["text"]}}]})";

// The unsolicited line after every initialize.
inline constexpr std::string_view kStubLine =
    "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/stub\"}\n";

// {"jsonrpc":"2.0","id":<id>,"result":<result>} and a line feed; `id` and
// `result` are JSON texts as the server writes them.
std::string success_line(std::string_view id, std::string_view result);

// The method-not-found error reply for `id` (a JSON text), with its line feed.
std::string not_found_line(std::string_view id);

// The tools/call result document echoing `text_json` (a JSON string text as
// the server writes it, quotes included).
std::string echo_result(std::string_view text_json);

// The reply to initialize with `id`: success line, then the stub line.
std::string initialize_reply(std::string_view id);

// Request lines (with their line feed) used by many tests.
std::string request_line(std::string_view id, std::string_view method);
std::string tools_call_line(std::string_view id, std::string_view text_json);

}  // namespace vantix::test
