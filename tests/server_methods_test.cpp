// The three methods the server knows, through the built process: request
// lines and environment in, exact reply lines out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "expected_lines.h"
#include "same_bytes.h"

namespace vantix::test {
namespace {

// Runs the built server as a child process and compares everything it prints with the expected
// reply lines. Each case is a row of request text, expected output and extra environment; the
// tables below build the rows, and the parameterized test RepliesExactly runs them one by one. A
// row gets a fresh process for each program tried, so nothing carries over between rows, while the
// requests inside one row share a process and its state. Besides the output, a row demands exit
// status 0 and nothing on standard error.
struct MethodRow {
  std::string name;
  std::string request;  // one or more lines, line feeds included
  std::string expected;
  // The defaults on this member and the next let a row stop after `expected`.
  std::vector<std::string> env = {};  // besides the sanitizer options
  // Why the row cannot hold for a Windows program; empty when it does.
  std::string not_on_windows = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure, instead
// of a dump of the object's bytes.
void PrintTo(const MethodRow& row, std::ostream* os) { *os << row.name; }

class ServerMethod : public testing::TestWithParam<MethodRow> {};

// The faults companion, with no fault, must answer alike.
TEST_P(ServerMethod, RepliesExactly) {
  const MethodRow& row = GetParam();
  // Checked before any child starts, since GTEST_SKIP returns from the test at once.
  if (!row.not_on_windows.empty() && server_is_windows_program()) {
    GTEST_SKIP() << row.not_on_windows;
  }
  for (const std::string& program : programs_answering_alike({})) {
    SCOPED_TRACE(program);
    ChildSetup setup = program_setup(program);
    // The row's variables are added to those program_setup put there, not put in their place, so
    // the sanitizer options stay in force.
    setup.env.insert(setup.env.end(), row.env.begin(), row.env.end());
    // The whole request text is handed over in one go, so a row with several lines also checks
    // that replies come back in request order.
    const Outcome outcome = run_child(setup, row.request);
    EXPECT_TRUE(outcome.exited_with(0)) << outcome;
    EXPECT_TRUE(same_bytes(outcome.out, row.expected));
    // A warning or a sanitizer report on standard error fails the row even if the replies are
    // right.
    EXPECT_EQ(outcome.err, "");
  }
}

// GoogleTest accepts only letters, digits and underscores here, and a name may occur once per
// instantiation, so row names must keep to both rules.
std::string row_name(const testing::TestParamInfo<MethodRow>& info) { return info.param.name; }

std::string with_lf(std::string_view text) { return std::string(text) + "\n"; }

// --- initialize ------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Initialize, ServerMethod,
    testing::Values(
        MethodRow{"full_client_information",
                  with_lf(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)"
                          R"({"protocolVersion":"2025-06-18","capabilities":{"roots":{}},)"
                          R"("clientInfo":{"name":"client","version":"9.9"}}})"),
                  initialize_reply("1")},
        MethodRow{"other_protocol_revision",
                  with_lf(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)"
                          R"({"protocolVersion":"2024-11-05"}})"),
                  initialize_reply("1")},
        MethodRow{"unknown_future_revision",
                  with_lf(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)"
                          R"({"protocolVersion":"2099-01-01"}})"),
                  initialize_reply("1")},
        MethodRow{"without_params", request_line("1", "initialize"), initialize_reply("1")},
        MethodRow{"params_null", with_lf(R"({"id":1,"method":"initialize","params":null})"),
                  initialize_reply("1")},
        MethodRow{"params_array", with_lf(R"({"id":1,"method":"initialize","params":[1,2]})"),
                  initialize_reply("1")},
        MethodRow{"params_string", with_lf(R"({"id":1,"method":"initialize","params":"x"})"),
                  initialize_reply("1")},
        MethodRow{"twice", request_line("1", "initialize") + request_line("2", "initialize"),
                  initialize_reply("1") + initialize_reply("2")},
        MethodRow{"after_tools_list",
                  request_line("1", "tools/list") + request_line("2", "initialize"),
                  success_line("1", kToolsListResult) + initialize_reply("2")}),
    row_name);

// --- tools/list ------------------------------------------------------------

std::vector<MethodRow> tools_list_rows() {
  // The second string is spliced in right after the method member, so it brings its own leading
  // comma, and an empty one leaves params out. "params_cursor" yields
  // {"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"next"}}. Every variant
  // expects the same list: params of any shape, a cursor included, have no effect on the reply.
  const std::vector<std::pair<std::string, std::string>> params = {
      {"no_params", ""},
      {"params_empty_object", R"(,"params":{})"},
      {"params_cursor", R"(,"params":{"cursor":"next"})"},
      {"params_array", R"(,"params":[1])"},
      {"params_string", R"(,"params":"x")"},
      {"params_number", R"(,"params":5)"},
      {"params_null", R"(,"params":null)"},
  };
  std::vector<MethodRow> rows;
  for (const auto& [name, member] : params) {
    rows.push_back(
        MethodRow{name, with_lf(R"({"jsonrpc":"2.0","id":2,"method":"tools/list")" + member + "}"),
                  success_line("2", kToolsListResult)});
  }
  // Three requests to one process: the list is available before initialize and is unchanged after
  // it.
  rows.push_back(MethodRow{"before_and_after_initialize",
                           request_line("1", "tools/list") + request_line("2", "initialize") +
                               request_line("3", "tools/list"),
                           success_line("1", kToolsListResult) + initialize_reply("2") +
                               success_line("3", kToolsListResult)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(ToolsList, ServerMethod, testing::ValuesIn(tools_list_rows()), row_name);

// --- tools/call: where the text comes from ---------------------------------

std::string call_with_params(std::string_view params) {
  // Empty `params` drops the member altogether, while "null" sends an explicit null; the two are
  // separate cases. The text is pasted in unchecked, so it must be valid JSON by itself.
  return with_lf(std::string(R"({"jsonrpc":"2.0","id":3,"method":"tools/call")") +
                 (params.empty() ? "" : ",\"params\":") + std::string(params) + "}");
}

// The id 3 matches the one in call_with_params and in the tools_call_line calls below. `text_json`
// is JSON text with its quotes, so an empty echo is passed as "\"\"" and not as an empty string.
std::string echoed(std::string_view text_json) { return success_line("3", echo_result(text_json)); }

std::vector<MethodRow> argument_rows() {
  struct Case {
    std::string name;
    std::string params;     // the params member's JSON text; empty for none
    std::string text_json;  // the echoed text as written
  };
  // The text is taken only from a string at params.arguments.text. A missing member, a wrong type
  // on the way there or a key in another case gives an empty text and still a success reply, not
  // an error. The tool name plays no part: "other", a number or no name at all echo just the same.
  // Of two "text" members the later one counts.
  const std::vector<Case> cases = {
      {"plain_text", R"({"name":"echo","arguments":{"text":"hello"}})", R"("hello")"},
      {"empty_text", R"({"name":"echo","arguments":{"text":""}})", R"("")"},
      {"missing_params", "", R"("")"},
      {"params_null", "null", R"("")"},
      {"params_array", R"([{"arguments":{"text":"x"}}])", R"("")"},
      {"params_empty_object", "{}", R"("")"},
      {"arguments_missing", R"({"name":"echo"})", R"("")"},
      {"arguments_string", R"({"name":"echo","arguments":"text"})", R"("")"},
      {"arguments_array", R"({"name":"echo","arguments":[{"text":"x"}]})", R"("")"},
      {"arguments_null", R"({"name":"echo","arguments":null})", R"("")"},
      {"text_number", R"({"arguments":{"text":42}})", R"("")"},
      {"text_float", R"({"arguments":{"text":1.5}})", R"("")"},
      {"text_null", R"({"arguments":{"text":null}})", R"("")"},
      {"text_true", R"({"arguments":{"text":true}})", R"("")"},
      {"text_false", R"({"arguments":{"text":false}})", R"("")"},
      {"text_array", R"({"arguments":{"text":["x"]}})", R"("")"},
      {"text_object", R"({"arguments":{"text":{"text":"x"}}})", R"("")"},
      {"text_key_case_differs", R"({"arguments":{"Text":"x"}})", R"("")"},
      {"text_at_wrong_level", R"({"text":"x","arguments":{}})", R"("")"},
      {"duplicate_text_last_wins", R"({"arguments":{"text":"a","text":"b"}})", R"("b")"},
      {"other_tool_name", R"({"name":"other","arguments":{"text":"hi"}})", R"("hi")"},
      {"tool_name_number", R"({"name":5,"arguments":{"text":"hi"}})", R"("hi")"},
      {"tool_name_missing", R"({"arguments":{"text":"hi"}})", R"("hi")"},
      {"extra_arguments_ignored", R"({"arguments":{"other":1,"text":"hi","more":[]}})", R"("hi")"},
  };
  std::vector<MethodRow> rows;
  for (const Case& c : cases)
    rows.push_back(MethodRow{c.name, call_with_params(c.params), echoed(c.text_json)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(ToolsCallArguments, ServerMethod, testing::ValuesIn(argument_rows()),
                         row_name);

// --- tools/call: the text as it is written back ----------------------------

std::vector<MethodRow> text_rows() {
  // `sent` and `written` differ where JSON allows several spellings of one character: the server
  // decodes the text and writes it again in its own form, so the sender's spelling is lost.
  struct Case {
    std::string name;
    std::string sent;     // the text member's JSON text
    std::string written;  // the echoed text as written
  };
  // In the raw literals \n is a backslash and an n, so no request is broken across lines. Hex
  // digits come back in lower case, \/ loses its backslash, and escapes for U+007F and above come
  // back as plain UTF-8. The surrogate pair d83d de00 joins to 0x10000 + (0x3D << 10) + 0x200 =
  // U+1F600, which is the four bytes F0 9F 98 80. The line separator U+2028 is left unescaped.
  const std::vector<Case> cases = {
      {"line_feed", R"("a\nb")", R"("a\nb")"},
      {"carriage_return", R"("a\rb")", R"("a\rb")"},
      {"quote", R"("say \"hi\"")", R"("say \"hi\"")"},
      {"backslash", R"("a\\b")", R"("a\\b")"},
      {"short_escapes", R"("\b\f\t")", R"("\b\f\t")"},
      {"control_u0001", R"("\u0001")", R"("\u0001")"},
      {"control_u000b", R"("\u000B")", R"("\u000b")"},
      {"control_u001f", R"("\u001F")", R"("\u001f")"},
      {"nul", R"("a\u0000b")", R"("a\u0000b")"},
      {"delete_raw", R"("\u007F")", "\"\x7F\""},
      {"solidus_unescaped", R"("a\/b/c")", R"("a/b/c")"},
      {"accented_raw", "\"\xC3\xA9t\xC3\xA9\"", "\"\xC3\xA9t\xC3\xA9\""},
      {"accented_escaped", R"("\u00e9t\u00E9")", "\"\xC3\xA9t\xC3\xA9\""},
      {"cjk_raw", "\"\xE6\xBC\xA2\xE5\xAD\x97\"", "\"\xE6\xBC\xA2\xE5\xAD\x97\""},
      {"astral_raw", "\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\""},
      {"astral_surrogate_pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"line_separator_raw", "\"a\xE2\x80\xA8z\"", "\"a\xE2\x80\xA8z\""},
      {"leading_and_trailing_blanks_kept", R"("  hi  ")", R"("  hi  ")"},
  };
  std::vector<MethodRow> rows;
  for (const Case& c : cases) {
    // Unlike the argument rows, these wrap only the text member, so `sent` must be a complete JSON
    // string with its quotes.
    rows.push_back(MethodRow{c.name, tools_call_line("3", c.sent), echoed(c.written)});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(ToolsCallText, ServerMethod, testing::ValuesIn(text_rows()), row_name);

// --- tools/call: STUB_PREFIX -----------------------------------------------

// A Windows program's environment is UTF-16: bytes that are not UTF-8 are
// replaced (by U+FFFD, under Wine) before the program can see them.
const std::string kBytesNeverReachWindows =
    "a Windows program reads its environment as UTF-16, so bytes that are not UTF-8 never "
    "reach it (the launcher replaced them with U+FFFD)";

// The prefix is joined to the decoded text with nothing in between, and the result is escaped as
// one string: the space in "[echo] hello" belongs to the variable, and a quote or control byte in
// the prefix comes out escaped. A missing or non-string text counts as empty, which leaves the
// prefix alone. Invalid UTF-8 anywhere drops the whole prefix: "ok\xC3" does not even contribute
// its "ok". An empty variable acts like an unset one, and tools/list replies ignore the prefix.
INSTANTIATE_TEST_SUITE_P(
    StubPrefix, ServerMethod,
    testing::Values(
        MethodRow{"unset", tools_call_line("3", R"("hello")"), echoed(R"("hello")")},
        MethodRow{
            "empty", tools_call_line("3", R"("hello")"), echoed(R"("hello")"), {"STUB_PREFIX="}},
        MethodRow{"echo_tag",
                  tools_call_line("3", R"("hello")"),
                  echoed(R"("[echo] hello")"),
                  {"STUB_PREFIX=[echo] "}},
        MethodRow{"joined_without_space",
                  tools_call_line("3", R"("B")"),
                  echoed(R"("AB")"),
                  {"STUB_PREFIX=A"}},
        MethodRow{"prefix_with_empty_text",
                  tools_call_line("3", R"("")"),
                  echoed(R"("P")"),
                  {"STUB_PREFIX=P"}},
        MethodRow{
            "prefix_without_params", call_with_params(""), echoed(R"("P")"), {"STUB_PREFIX=P"}},
        MethodRow{"prefix_with_text_number",
                  call_with_params(R"({"arguments":{"text":7}})"),
                  echoed(R"("P")"),
                  {"STUB_PREFIX=P"}},
        MethodRow{"invalid_utf8_ignored",
                  tools_call_line("3", R"("hello")"),
                  echoed(R"("hello")"),
                  {"STUB_PREFIX=\xFF\xFE"},
                  kBytesNeverReachWindows},
        MethodRow{"invalid_utf8_after_valid_bytes",
                  tools_call_line("3", R"("hello")"),
                  echoed(R"("hello")"),
                  {"STUB_PREFIX=ok\xC3"},
                  kBytesNeverReachWindows},
        MethodRow{"non_ascii",
                  tools_call_line("3", R"("x")"),
                  echoed("\"\xC3\xA9\xF0\x9F\x98\x80 x\""),
                  {"STUB_PREFIX=\xC3\xA9\xF0\x9F\x98\x80 "}},
        MethodRow{"escaped_when_written",
                  tools_call_line("3", R"("x")"),
                  echoed(R"("a\"b\\c\nd\te\u0001x")"),
                  {"STUB_PREFIX=a\"b\\c\nd\te\x01"}},
        MethodRow{"lower_case_name_is_another_variable",
                  tools_call_line("3", R"("x")"),
                  echoed(R"("x")"),
                  {"stub_prefix=P"},
                  "environment names are case-insensitive on Windows: there stub_prefix is "
                  "STUB_PREFIX"},
        MethodRow{"similar_name_is_another_variable",
                  tools_call_line("3", R"("x")"),
                  echoed(R"("x")"),
                  {"STUB_PREFIX_=P", "XSTUB_PREFIX=Q"}},
        MethodRow{"every_call_prefixed",
                  tools_call_line("3", R"("a")") + tools_call_line("3", R"("b")"),
                  echoed(R"("> a")") + echoed(R"("> b")"),
                  {"STUB_PREFIX=> "}},
        MethodRow{"other_methods_unaffected",
                  request_line("1", "tools/list"),
                  success_line("1", kToolsListResult),
                  {"STUB_PREFIX=P"}}),
    row_name);

}  // namespace
}  // namespace vantix::test
