// The built server as a client sees it: bytes in on standard input, bytes out
// on standard output, nothing on standard error, and an exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "expected_lines.h"
#include "same_bytes.h"
#include "server_session.h"

namespace vantix::test {
namespace {

// One run of the server: arguments after the program path and standard input
// in; exact standard output and the status expected.
struct Row {
  // Becomes the last part of the test's name, so it may hold only ASCII letters, digits and
  // underscores and must be unique within one instantiation. The same name may appear under
  // another prefix, as last_line_without_lf does in Framing and InvalidUtf8.
  std::string name;
  // Raw bytes, not text: some rows hold a NUL or broken UTF-8, so the length has to come from the
  // string object and never from a terminator.
  std::string input;
  std::string expected;
  // Left out by rows that need no flags; the default initialiser keeps a three-value Row{...}
  // valid and gives the server an empty list after its path.
  std::vector<std::string> args = {};
  // A value of 1 also switches on the check for unread input in the test body, so a new row that
  // expects 1 for another reason would be held to that check too.
  int status = 0;
};

// Passed as the name generator of the Row tables; without it GoogleTest numbers the cases, and a
// failing row would have to be found by counting.
std::string row_name(const testing::TestParamInfo<Row>& info) { return info.param.name; }
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. It keeps failure
// messages to the row's name instead of a dump of the object's bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The view is copied into a string first because it cannot be joined to a literal with +. A raw
// literal passed here is cut at its first NUL, so rows with an embedded NUL build their string
// with an explicit length instead.
std::string with_lf(std::string_view text) { return std::string(text) + "\n"; }

// A ping request (a method the server does not know) and its error reply.
std::string ping(std::string_view id) { return request_line(id, "ping"); }
// Takes the identifier as the server writes it, which may differ from what ping() was given:
// ping("1E2") is answered by ping_reply("100.0").
std::string ping_reply(std::string_view id) { return not_found_line(id); }

// Empty on purpose: the whole check is in the one TEST_P below, and a new table needs just another
// INSTANTIATE_TEST_SUITE_P with rows and row_name.
class ServerRun : public testing::TestWithParam<Row> {};

// Standard input is preloaded into a pipe, so that the bytes left unread are
// known: --fail must not read any. The faults companion, with no fault, must
// write the same bytes whenever its arguments are flags both programs know.
TEST_P(ServerRun, WritesExactlyTheExpectedBytes) {
  const Row& row = GetParam();
  // The arguments decide which programs run, so one row may start more than one child. Each child
  // gets a fresh setup and the full input, and the trace names the program a failure belongs to.
  for (const std::string& program : programs_answering_alike(row.args)) {
    SCOPED_TRACE(program);
    ChildSetup setup = program_setup(program, row.args);
    // A pipe has limited room, and filling it before anybody reads would block on longer input.
    // Rows above 65536 bytes therefore keep the setup's own input mode and go without the unread
    // count; exactly 65536 still counts as fitting.
    const bool fits_preloaded = row.input.size() <= 65536;
    if (fits_preloaded) setup.input = InputMode::preloaded;
    const Outcome outcome = run_child(setup, row.input);
    EXPECT_TRUE(outcome.exited_with(row.status)) << outcome;
    EXPECT_TRUE(same_bytes(outcome.out, row.expected));
    EXPECT_EQ(outcome.err, "");
    // Status 1 is how the table marks a run in which --fail takes effect. Rows with status 0 make
    // no claim here about how much input was left.
    if (fits_preloaded && row.status == 1) {
      // The comparison is with the full input size, so a server that read a single byte before
      // giving up would fail, even with the right status and no output.
      EXPECT_EQ(outcome.input_unread, row.input.size()) << "--fail read its input";
    }
  }
}

// --- Which lines get a reply, and which a notification --------------------

const std::string kInitializeRequest = with_lf(
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
    R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");

INSTANTIATE_TEST_SUITE_P(
    ReplyTable, ServerRun,
    testing::Values(
        Row{"initialize_with_id", kInitializeRequest, initialize_reply("1")},
        Row{"initialize_without_id", with_lf(R"({"jsonrpc":"2.0","method":"initialize"})"),
            std::string(kStubLine)},
        Row{"tools_list_with_id", request_line("2", "tools/list"),
            success_line("2", kToolsListResult)},
        Row{"tools_list_without_id", with_lf(R"({"jsonrpc":"2.0","method":"tools/list"})"), ""},
        Row{"tools_call_with_id", tools_call_line("3", R"("hi")"),
            success_line("3", echo_result(R"("hi")"))},
        Row{"tools_call_without_id",
            with_lf(
                R"({"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"text":"hi"}}})"),
            ""},
        Row{"other_method_with_id", ping("7"), ping_reply("7")},
        Row{"other_method_without_id",
            with_lf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), ""},
        Row{"empty_method_with_id", request_line("4", ""), not_found_line("4")},
        Row{"empty_method_without_id", with_lf(R"({"jsonrpc":"2.0","method":""})"), ""},
        Row{"number_method_with_id", with_lf(R"({"jsonrpc":"2.0","id":5,"method":5})"),
            not_found_line("5")},
        Row{"null_method_with_id", with_lf(R"({"id":5,"method":null})"), not_found_line("5")},
        Row{"object_method_with_id", with_lf(R"({"id":5,"method":{"name":"initialize"}})"),
            not_found_line("5")},
        Row{"array_method_holding_initialize", with_lf(R"({"id":5,"method":["initialize"]})"),
            not_found_line("5")},
        Row{"boolean_method_with_id", with_lf(R"({"id":5,"method":true})"), not_found_line("5")},
        Row{"number_method_without_id", with_lf(R"({"jsonrpc":"2.0","method":5})"), ""},
        Row{"no_method_with_id", with_lf(R"({"jsonrpc":"2.0","id":6})"), not_found_line("6")},
        Row{"client_answer_with_id", with_lf(R"({"jsonrpc":"2.0","id":6,"result":{}})"),
            not_found_line("6")},
        Row{"no_method_without_id", with_lf("{}"), ""},
        Row{"capitalised_initialize", request_line("8", "Initialize"), not_found_line("8")},
        Row{"initialize_trailing_space", request_line("8", "initialize "), not_found_line("8")},
        Row{"initialize_leading_space", request_line("8", " initialize"), not_found_line("8")},
        Row{"initialize_upper_case", request_line("8", "INITIALIZE"), not_found_line("8")},
        Row{"initialize_trailing_nul", request_line("8", R"(initialize\u0000)"),
            not_found_line("8")},
        Row{"tools_list_trailing_slash", request_line("8", "tools/list/"), not_found_line("8")},
        Row{"tools_call_trailing_space", request_line("8", "tools/call "), not_found_line("8")},
        Row{"escaped_initialize_matches", request_line("9", R"(\u0069nitialize)"),
            initialize_reply("9")},
        Row{"escaped_slash_tools_list_matches", request_line("9", R"(tools\/list)"),
            success_line("9", kToolsListResult)},
        Row{"jsonrpc_missing", with_lf(R"({"id":1,"method":"tools/list"})"),
            success_line("1", kToolsListResult)},
        Row{"jsonrpc_other_version", with_lf(R"({"jsonrpc":"1.0","id":1,"method":"ping"})"),
            not_found_line("1")},
        Row{"jsonrpc_number", with_lf(R"({"jsonrpc":2,"id":1,"method":"initialize"})"),
            initialize_reply("1")},
        Row{"top_level_number", with_lf("42"), ""},
        Row{"top_level_string_initialize", with_lf(R"("initialize")"), ""},
        Row{"top_level_null", with_lf("null"), ""}, Row{"top_level_true", with_lf("true"), ""},
        Row{"top_level_empty_array", with_lf("[]"), ""},
        Row{"duplicate_id_last_wins", with_lf(R"({"id":1,"method":"ping","id":2})"),
            not_found_line("2")},
        Row{"duplicate_method_last_wins",
            with_lf(R"({"method":"ping","id":1,"method":"initialize"})"), initialize_reply("1")},
        Row{"duplicate_method_last_is_unknown",
            with_lf(R"({"method":"initialize","id":1,"method":"ping"})"), not_found_line("1")},
        Row{"null_id_unknown_method", ping("null"), not_found_line("null")},
        Row{"null_id_initialize", request_line("null", "initialize"), initialize_reply("null")},
        Row{"second_initialize_answered_again", kInitializeRequest + kInitializeRequest,
            initialize_reply("1") + initialize_reply("1")},
        Row{"empty_input", "", ""}),
    row_name);

// --- Request identifiers of every kind, and the form they come back in -----

struct IdCase {
  // Goes unchanged into Row::name, so the naming rules there apply here too.
  std::string name;
  // JSON source for the id, pasted into the request as it stands; a string identifier therefore
  // needs its own quotes.
  std::string sent;
  // The same value after the server has parsed it and written it out again: blanks gone, escapes
  // reduced to the writer's own, numbers in the writer's format.
  std::string written;
};

// Uses an unknown method for each identifier, because the error reply echoes the id and nothing
// else in it varies from case to case.
std::vector<Row> identifier_rows() {
  // Integers survive digit for digit while they fit 64 bits; one step outside they turn into
  // doubles, so 18446744073709551616 comes back as 1.8446744073709552e+19. A fraction or exponent
  // also makes a double: 1e2 returns as 100.0. The 1e-23 row fixes the last digit, so a changed
  // number parser or writer shows up here. A repeated object key keeps its first position but
  // takes the last value. The 126 nested arrays sit inside the request object, which makes 127
  // levels; one more is refused in rejected_line_rows.
  const std::vector<IdCase> cases = {
      {"zero", "0", "0"},
      {"seven", "7", "7"},
      {"largest_unsigned", "18446744073709551615", "18446744073709551615"},
      {"above_unsigned", "18446744073709551616", "1.8446744073709552e+19"},
      {"minus_one", "-1", "-1"},
      {"smallest_negative", "-9223372036854775808", "-9223372036854775808"},
      {"below_negative", "-9223372036854775809", "-9.223372036854776e+18"},
      {"negative_zero", "-0", "-0.0"},
      {"exponent_integral", "1e2", "100.0"},
      {"upper_exponent", "1E2", "100.0"},
      {"one_point_zero", "1.0", "1.0"},
      {"trailing_fraction_zero", "2.50", "2.5"},
      {"tenth", "0.1", "0.1"},
      {"small_exponent", "1e-7", "1e-7"},
      {"large_exponent", "1e16", "1e+16"},
      {"inexact_small", "1e-23", "1.0000000000000001e-23"},
      {"underflow", "1e-400", "0.0"},
      {"negative_underflow", "-1e-400", "-0.0"},
      {"zero_huge_exponent", "0e999999999999", "0.0"},
      {"string", R"("a")", R"("a")"},
      {"empty_string", R"("")", R"("")"},
      {"escaped_letter", R"("\u0041")", R"("A")"},
      {"escaped_solidus", R"("a\/b")", R"("a/b")"},
      {"escaped_e_acute", R"("\u00e9")", "\"\xC3\xA9\""},
      {"surrogate_pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {"control_characters", R"("\u001F\u000B")", R"("\u001f\u000b")"},
      {"short_escapes", R"("\u0008\u000C\u0009")", R"("\b\f\t")"},
      {"delete_raw", R"("\u007f")", "\"\x7F\""},
      {"line_feed_escaped", R"("a\nb")", R"("a\nb")"},
      {"true", "true", "true"},
      {"false", "false", "false"},
      {"array", R"([1,"x",null,[]])", R"([1,"x",null,[]])"},
      {"array_with_blanks", "[ 1 ,\t2 ]", "[1,2]"},
      {"empty_array", "[]", "[]"},
      {"object_order_kept", R"({"b":1,"a":[2]})", R"({"b":1,"a":[2]})"},
      {"object_with_blanks", R"({ "x" : [ 1 , 2 ] })", R"({"x":[1,2]})"},
      {"object_duplicate_key", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"empty_object", "{}", "{}"},
      {"nested_126_arrays", std::string(126, '[') + std::string(126, ']'),
       std::string(126, '[') + std::string(126, ']')},
  };
  std::vector<Row> rows;
  // For upper_exponent this sends a ping with id 1E2 and expects the not-found line for 100.0.
  // Swapping sent and written would go unnoticed in the rows where both are equal.
  for (const IdCase& c : cases) rows.push_back(Row{c.name, ping(c.sent), ping_reply(c.written)});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Identifiers, ServerRun, testing::ValuesIn(identifier_rows()), row_name);

// --- Line framing ----------------------------------------------------------

const std::string kPing1 = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

// Only a line feed ends a line; a carriage return is ordinary JSON white space, so one or two
// before the line feed, or one between tokens, change nothing. Inside a string it is a raw control
// character, which spoils that line alone: raw_cr_in_string still gets its reply to id 2. The end
// of input also completes a last line. As ping() already ends with a line feed, the "\r\n" after
// it in crlf_lines forms a line of its own holding just a carriage return.
INSTANTIATE_TEST_SUITE_P(
    Framing, ServerRun,
    testing::Values(Row{"crlf", kPing1 + "\r\n", ping_reply("1")},
                    Row{"last_line_without_lf", kPing1, ping_reply("1")},
                    Row{"last_line_with_cr_without_lf", kPing1 + "\r", ping_reply("1")},
                    Row{"cr_cr_lf", kPing1 + "\r\r\n", ping_reply("1")},
                    Row{"crlf_lines", ping("1") + "\r\n" + ping("2") + "\r\n",
                        ping_reply("1") + ping_reply("2")},
                    Row{"mixed_terminators", ping("1") + kPing1 + "\r\n" + kPing1,
                        ping_reply("1") + ping_reply("1") + ping_reply("1")},
                    Row{"lf_then_lone_cr", kPing1 + "\n\r", ping_reply("1")},
                    Row{"cr_between_tokens",
                        with_lf(R"({"id":1,)"
                                "\r"
                                R"("method":"ping"})"),
                        ping_reply("1")},
                    Row{"blanks_around_value", " \t " + kPing1 + "\t \n", ping_reply("1")},
                    Row{"empty_lines_only", "\n\n\n", ""}, Row{"crlf_lines_only", "\r\n\r\n", ""},
                    Row{"empty_line_first", "\r\n" + kPing1, ping_reply("1")},
                    Row{"raw_cr_in_string",
                        with_lf(R"({"id":1,"method":"pi)"
                                "\r"
                                R"(ng"})") +
                            ping("2"),
                        ping_reply("2")}),
    row_name);

// --- Blank lines: nothing written, the next line still answered ------------

std::vector<Row> blank_line_rows() {
  // Unicode spaces are spelled as UTF-8 bytes, for example E2 80 80 for U+2000. Most entries are
  // not white space to JSON, yet they must be as silent as a plain space, on standard error too.
  const std::vector<std::pair<std::string, std::string>> blanks = {
      {"space", " "},
      {"tab", "\t"},
      {"spaces_and_tabs", " \t \t  "},
      {"lone_cr", "\r"},
      {"vertical_tab", "\x0B"},
      {"form_feed", "\x0C"},
      {"next_line_u0085", "\xC2\x85"},
      {"no_break_space_u00a0", "\xC2\xA0"},
      {"ogham_space_u1680", "\xE1\x9A\x80"},
      {"en_quad_u2000", "\xE2\x80\x80"},
      {"hair_space_u200a", "\xE2\x80\x8A"},
      {"line_separator_u2028", "\xE2\x80\xA8"},
      {"paragraph_separator_u2029", "\xE2\x80\xA9"},
      {"narrow_no_break_u202f", "\xE2\x80\xAF"},
      {"math_space_u205f", "\xE2\x81\x9F"},
      {"ideographic_space_u3000", "\xE3\x80\x80"},
      {"mixture", " \xC2\xA0\t\xE3\x80\x80\r\xE2\x80\xA8"},
  };
  std::vector<Row> rows;
  for (const auto& [name, blank] : blanks) {
    // The ping after the blank line is what gives the row its force: an empty output alone could
    // also come from a server that had stopped at the blank line.
    rows.push_back(Row{name, blank + "\n" + ping("1"), ping_reply("1")});
    // The suffix keeps the two rows made from one entry apart, since duplicate test names are
    // refused by GoogleTest. The added carriage return must not turn the blank line into something
    // else.
    rows.push_back(Row{name + "_crlf", blank + "\r\n" + ping("1"), ping_reply("1")});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(BlankLines, ServerRun, testing::ValuesIn(blank_line_rows()), row_name);

// --- Lines that are not one JSON text: skipped, the next line answered -----

std::vector<Row> rejected_line_rows() {
  // Many entries are a ping with id 1 and one defect, so a parser that is too lenient adds a
  // visible reply to 1. A no-break space is refused beside a request although it passes silently
  // on a blank line. 1e309 lies beyond the largest double and is refused, whereas 1e-400 is
  // accepted as an id and becomes 0.0. The two batch rows are well-formed JSON, but a top-level
  // array gets no reply. raw_nul_in_string passes its length, 25, because the constructor would
  // otherwise stop at the NUL.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"no_break_space_before", "\xC2\xA0" + kPing1},
      {"byte_order_mark_before", "\xEF\xBB\xBF" + kPing1},
      {"ideographic_space_after", kPing1 + "\xE3\x80\x80"},
      {"form_feed_before", "\x0C" + kPing1},
      {"vertical_tab_after", kPing1 + "\x0B"},
      {"two_requests", kPing1 + " " + kPing1},
      {"two_requests_no_blank", kPing1 + kPing1},
      {"object_then_word", "{} x"},
      {"two_arrays", "[1] [2]"},
      {"two_numbers", "1 2"},
      {"literal_then_letter", "nullx"},
      {"trailing_comma_after_value", kPing1 + ","},
      {"batch", "[" + kPing1 + "]"},
      {"batch_with_initialize", R"([{"jsonrpc":"2.0","id":1,"method":"initialize"}])"},
      {"truncated_object", R"({"id":1,"method":"ping")"},
      {"missing_comma", R"({"id":1 "method":"ping"})"},
      {"trailing_comma_in_object", R"({"id":1,"method":"ping",})"},
      {"single_quotes", "{'id':1,'method':'ping'}"},
      {"bare_key", R"({id:1,"method":"ping"})"},
      {"leading_zero", R"({"id":01,"method":"ping"})"},
      {"leading_plus", R"({"id":+1,"method":"ping"})"},
      {"point_first", R"({"id":.5,"method":"ping"})"},
      {"point_last", R"({"id":1.,"method":"ping"})"},
      {"exponent_without_digits", R"({"id":1e+,"method":"ping"})"},
      {"nan", R"({"id":NaN,"method":"ping"})"},
      {"infinity", R"({"id":Infinity,"method":"ping"})"},
      {"hexadecimal", R"({"id":0x10,"method":"ping"})"},
      {"overflowing_number", R"({"id":1e309,"method":"ping"})"},
      {"huge_exponent", R"({"id":1e99999999999,"method":"ping"})"},
      {"integer_of_400_digits", R"({"id":)" + std::string(400, '9') + R"(,"method":"ping"})"},
      {"capitalised_literal", R"({"id":True,"method":"ping"})"},
      {"raw_tab_in_string", "{\"id\":1,\"method\":\"pi\tng\"}"},
      {"lone_high_surrogate", R"({"id":"\ud83d","method":"ping"})"},
      {"lone_low_surrogate", R"({"id":"\ude00","method":"ping"})"},
      {"high_surrogate_then_letter", R"({"id":"\ud83d\u0041","method":"ping"})"},
      {"unknown_escape", R"({"id":"\x41","method":"ping"})"},
      {"short_unicode_escape", R"({"id":"\u12","method":"ping"})"},
      {"nested_127_arrays",
       R"({"method":"ping","id":)" + std::string(127, '[') + std::string(127, ']') + "}"},
      {"plain_text", "hello"},
      {"raw_nul_in_string", std::string("{\"id\":1,\"method\":\"pi\0ng\"}", 25)},
      {"nul_after_value", kPing1 + std::string(1, '\0')},
  };
  std::vector<Row> rows;
  for (const auto& [name, line] : lines) {
    // Any reply to the bad line would come before the one to id 2 and break the exact match; a
    // server that gave up on the line would leave the output empty.
    rows.push_back(Row{name, line + "\n" + ping("2"), ping_reply("2")});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(RejectedLines, ServerRun, testing::ValuesIn(rejected_line_rows()),
                         row_name);

// --- A line that is not UTF-8 ends the loop: earlier lines answered --------

std::vector<Row> invalid_utf8_rows() {
  // Each entry brings its own line feed, unlike the tables above. The bytes cover distinct ways to
  // be invalid: C0 AF is a two-byte form of the one-byte "/", ED A0 80 encodes the surrogate
  // U+D800, and F4 90 80 80 would be U+110000, one past the last code point. In
  // truncated_sequence_before_lf the JSON is complete, and the line feed stands where a third byte
  // should be.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"byte_ff", "\xFF\n"},
      {"truncated_sequence_in_string", "{\"id\":2,\"method\":\"\xC3\"}\n"},
      {"truncated_sequence_before_lf", "{\"id\":2,\"method\":\"ping\"}\xE2\x80\n"},
      {"overlong_solidus", "{\"id\":2,\"method\":\"\xC0\xAF\"}\n"},
      {"encoded_surrogate", "{\"id\":2,\"method\":\"\xED\xA0\x80\"}\n"},
      {"above_u10ffff", "{\"id\":2,\"method\":\"\xF4\x90\x80\x80\"}\n"},
      {"lone_continuation", "\x80\n"},
      {"blank_looking_a0_byte", "  \xA0\n"},
  };
  std::vector<Row> rows;
  for (const auto& [name, line] : lines) {
    // The ping with id 3 and the second initialize must go unanswered, which separates this case
    // from a merely unparseable line, where serving goes on. The status stays at the row's default
    // of 0: the loop ends, but not as a failure.
    rows.push_back(Row{name, kInitializeRequest + ping("1") + line + ping("3") + kInitializeRequest,
                       initialize_reply("1") + ping_reply("1")});
  }
  // Here the bad byte sits on an unfinished last line, so it is met at the end of input instead of
  // at a line feed; the reply already owed to id 1 must still be there.
  rows.push_back(Row{"last_line_without_lf", ping("1") + "\xFF", ping_reply("1")});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(InvalidUtf8, ServerRun, testing::ValuesIn(invalid_utf8_rows()), row_name);

// --- The command line ------------------------------------------------------

const std::string kFlagInput = request_line("1", "tools/list") + ping("2");
// Expected where no flag takes effect: the reply to id 2 shows that serving went on past
// tools/list.
const std::string kServedInFull = success_line("1", kToolsListResult) + ping_reply("2");
// The same input cut short by --exit-after-list; the missing reply to id 2 is the whole difference
// from kServedInFull.
const std::string kEndedAfterList = success_line("1", kToolsListResult);

std::vector<Row> flag_rows() {
  // Has no defaults, so that each case spells out its status next to its output; the input is the
  // same for the whole table and is added below.
  struct FlagCase {
    std::string name;
    std::vector<std::string> args;
    std::string expected;
    int status;
  };
  // Flags match as whole, case-sensitive arguments at any position, and "--" does not end them.
  // --fail beats --exit-after-list in either order, and --version beats both. The near misses,
  // such as "--fail=1" or "--exit-after", expect the full service, so they catch a switch to
  // prefix matching or to a parser that accepts abbreviations. VANTIX_PROJECT_VERSION must expand
  // to a string literal, because it is joined to its neighbours by literal concatenation.
  const std::vector<FlagCase> cases = {
      {"no_arguments", {}, kServedInFull, 0},
      {"fail_alone", {"--fail"}, "", 1},
      {"fail_last", {"--verbose", "file.txt", "--fail"}, "", 1},
      {"fail_then_exit_after_list", {"--fail", "--exit-after-list"}, "", 1},
      {"exit_after_list_then_fail", {"--exit-after-list", "--fail"}, "", 1},
      {"double_hyphen_does_not_shield_fail", {"--", "--fail"}, "", 1},
      {"fail_twice", {"--fail", "--fail"}, "", 1},
      {"fail_with_value", {"--fail=1"}, kServedInFull, 0},
      {"fail_upper_case", {"--FAIL"}, kServedInFull, 0},
      {"fail_capitalised", {"--Fail"}, kServedInFull, 0},
      {"fail_single_hyphen", {"-fail"}, kServedInFull, 0},
      {"fail_no_hyphen", {"fail"}, kServedInFull, 0},
      {"fail_longer_word", {"--failure"}, kServedInFull, 0},
      {"fail_trailing_blank", {"--fail "}, kServedInFull, 0},
      {"fail_leading_blank", {" --fail"}, kServedInFull, 0},
      {"fail_three_hyphens", {"---fail"}, kServedInFull, 0},
      {"fail_abbreviated", {"--fai"}, kServedInFull, 0},
      {"empty_argument", {""}, kServedInFull, 0},
      {"exit_after_list", {"--exit-after-list"}, kEndedAfterList, 0},
      {"exit_after_list_after_double_hyphen", {"--", "--exit-after-list"}, kEndedAfterList, 0},
      {"exit_after_list_with_value", {"--exit-after-list=1"}, kServedInFull, 0},
      {"exit_after_list_upper_case", {"--EXIT-AFTER-LIST"}, kServedInFull, 0},
      {"exit_after_list_longer_word", {"--exit-after-lists"}, kServedInFull, 0},
      {"exit_after_list_single_hyphen", {"-exit-after-list"}, kServedInFull, 0},
      {"exit_after_list_no_hyphen", {"exit-after-list"}, kServedInFull, 0},
      {"exit_after_list_abbreviated", {"--exit-after"}, kServedInFull, 0},
      {"exit_after_list_underscores", {"--exit_after_list"}, kServedInFull, 0},
      {"exit_after_list_trailing_blank", {"--exit-after-list "}, kServedInFull, 0},
      {"other_arguments_ignored", {"-h", "-v", "--verbose", "--help=1", "--Version", "file.txt"}, kServedInFull, 0},
      // --help and --version print and end, input unread, ahead of --fail.
      {"version", {"--version"}, "pellory_vantix " VANTIX_PROJECT_VERSION "\n", 0},
      {"version_before_fail", {"--fail", "--version", "--exit-after-list"}, "pellory_vantix " VANTIX_PROJECT_VERSION "\n", 0},
  };
  std::vector<Row> rows;
  // With kFlagInput for each case, three outcomes can be told apart by output alone: nothing, the
  // list reply, or both replies. Status 1 then confirms that nothing was written because of
  // --fail.
  for (const FlagCase& c : cases)
    rows.push_back(Row{c.name, kFlagInput, c.expected, c.args, c.status});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Flags, ServerRun, testing::ValuesIn(flag_rows()), row_name);

// --- --exit-after-list: the reply written, then status 0 -------------------

INSTANTIATE_TEST_SUITE_P(
    ExitAfterList, ServerRun,
    testing::Values(Row{"later_lines_never_answered",
                        request_line("1", "tools/list") + ping("2") + kInitializeRequest,
                        success_line("1", kToolsListResult),
                        {"--exit-after-list"}},
                    Row{"notification_ends_with_nothing_written",
                        with_lf(R"({"jsonrpc":"2.0","method":"tools/list"})") + ping("2"),
                        "",
                        {"--exit-after-list"}},
                    Row{"earlier_lines_answered",
                        kInitializeRequest + request_line("2", "tools/list") + ping("3"),
                        initialize_reply("1") + success_line("2", kToolsListResult),
                        {"--exit-after-list"}},
                    Row{"list_as_last_line_without_lf",
                        ping("1") + R"({"id":2,"method":"tools/list"})",
                        ping_reply("1") + success_line("2", kToolsListResult),
                        {"--exit-after-list"}},
                    Row{"escaped_method_name_counts",
                        request_line("1", R"(tools\/list)") + ping("2"),
                        success_line("1", kToolsListResult),
                        {"--exit-after-list"}},
                    Row{"capitalised_method_ends_nothing",
                        ping("1") + request_line("2", "Tools/list") + ping("3"),
                        ping_reply("1") + not_found_line("2") + ping_reply("3"),
                        {"--exit-after-list"}},
                    Row{"batch_holding_list_ends_nothing",
                        with_lf(R"([{"jsonrpc":"2.0","id":1,"method":"tools/list"}])") + ping("2"),
                        ping_reply("2"),
                        {"--exit-after-list"}},
                    Row{"unparseable_list_line_ends_nothing",
                        with_lf(R"({"id":1,"method":"tools/list")") + ping("2"),
                        ping_reply("2"),
                        {"--exit-after-list"}},
                    Row{"without_flag_list_ends_nothing",
                        request_line("1", "tools/list") + ping("2"),
                        success_line("1", kToolsListResult) + ping_reply("2")}),
    row_name);

// --- Large inputs ----------------------------------------------------------

// A piece of text whose JSON form is the same on the way in and on the way
// out: raw non-ASCII, and the escapes the writer itself uses.
const std::string kTextUnit = "h\xC3\xA9llo \\\"w\xC3\xB6rld\\\" \\\\ \\n\\t\xF0\x9F\x98\x80 ";

// Returns a JSON string literal, quotes included, ready for both tools_call_line and echo_result.
// Whole units are appended until the minimum is reached, so no escape or UTF-8 sequence is cut:
// the unit has 30 bytes, hence repeated_text(500) holds 17 units, 510 bytes, and is 512 bytes long
// with its quotes.
std::string repeated_text(std::size_t min_bytes) {
  std::string text;
  while (text.size() < min_bytes) text += kTextUnit;
  return "\"" + text + "\"";
}

// A tools/call line of exactly `length` bytes, line feed included.
std::string tools_call_of_length(std::size_t length, std::string& text_json) {
  // Measured on a line with an empty text, so it already counts both quotes and the line feed. The
  // requested length must not be smaller than this, or the unsigned subtraction below wraps to a
  // huge size.
  const std::size_t overhead = tools_call_line("1", R"("")").size();
  // The letter x needs no escape and takes one byte, so each one lengthens the line by exactly
  // one. The text is handed back through the reference because the caller needs it for the
  // expected reply.
  text_json = "\"" + std::string(length - overhead, 'x') + "\"";
  return tools_call_line("1", text_json);
}

// Runs `input` through the server and checks the exact output; for inputs
// built in the test body, too large to sit in the tables above.
void expect_served(const std::string& input, const std::string& expected) {
  // No flags are given, so the status is expected to be 0 in each run. The input mode is left as
  // program_setup chose it, since these inputs may be larger than what can be preloaded.
  for (const std::string& program : programs_answering_alike({})) {
    SCOPED_TRACE(program);
    const Outcome outcome = run_child(program_setup(program), input);
    EXPECT_TRUE(outcome.exited_with(0)) << outcome;
    EXPECT_TRUE(same_bytes(outcome.out, expected));
    EXPECT_EQ(outcome.err, "");
  }
}

TEST(LargeInput, EightMibTextAnsweredWholeAndExact) {
  // 8u << 20 is 8388608 bytes, counted before the quotes. The ping sent after it shows that the
  // server still finds the start of the next line behind such a long one.
  const std::string big = repeated_text(8u << 20);
  expect_served(tools_call_line("1", big) + ping("2"),
                success_line("1", echo_result(big)) + ping_reply("2"));
}

// Lines whose length is at or just around the size of the server's first
// input buffer and of its first growth, with lines before and after.
class LargeLine : public testing::TestWithParam<std::size_t> {};

TEST_P(LargeLine, AnsweredWholeAndExact) {
  std::string text_json;
  // The parameter is the length of the whole line, line feed included, not of the text. The ping
  // in front shifts the line away from the very start of the input, and the one behind shows that
  // no byte was lost or left over.
  const std::string line = tools_call_of_length(GetParam(), text_json);
  expect_served(ping("0") + line + ping("2"),
                ping_reply("0") + success_line("1", echo_result(text_json)) + ping_reply("2"));
}

// Two sizes, 65536 and 131072, each with its neighbours one byte below and above, where an
// off-by-one in filling or growing the buffer would show. If the server's buffer sizes change,
// these values have to follow.
INSTANTIATE_TEST_SUITE_P(AroundBufferSizes, LargeLine,
                         testing::Values(65535u, 65536u, 65537u, 131071u, 131072u, 131073u));

// Thousands of lines of varied length, so that lines straddle every refill
// of the input buffer.
TEST(LargeInput, ThousandsOfLinesOfVariedLength) {
  std::string input, expected;
  for (int i = 0; i < 3000; ++i) {
    // A distinct id per line, together with the changing letter, makes a lost, repeated or swapped
    // line show in the comparison.
    const std::string id = std::to_string(i);
    const std::string text =
        "\"" +
        std::string(static_cast<std::size_t>(i * 37 % 1500), static_cast<char>('a' + i % 26)) +
        "\"";
    input += tools_call_line(id, text);
    expected += success_line(id, echo_result(text));
  }
  // The whole batch goes to one child, so lines meet the buffer's edges at many different offsets
  // instead of each starting afresh.
  expect_served(input, expected);
}

// --- The program path and an empty argument vector -------------------------

struct ArgvRow {
  std::string name;
  // May be empty, in which case the program starts without even a path of its own.
  std::vector<std::string> argv;  // argv[0] included
  std::string expected;
  // Here 1 means that a real argument was --fail, as in flag_rows.
  int status;
};

void PrintTo(const ArgvRow& row, std::ostream* os) { *os << row.name; }

// Separate from ServerRun because that table can only add arguments after the program path, while
// these rows replace the path itself.
class ServerArgv : public testing::TestWithParam<ArgvRow> {};

TEST_P(ServerArgv, ProgramPathIsNeverAFlag) {
  if (!server_launcher().empty()) {
    GTEST_SKIP() << "the server is started through " << server_launcher()
                 << ", which builds its argument vector: argv[0] cannot be chosen";
  }
  ChildSetup setup = server_setup();
  // Overwrites the complete vector that server_setup prepared, program path included, so the first
  // string of the row lands in argv[0].
  setup.argv = GetParam().argv;
  const Outcome outcome = run_child(setup, kFlagInput);
  EXPECT_TRUE(outcome.exited_with(GetParam().status)) << outcome;
  EXPECT_EQ(outcome.out, GetParam().expected);
  EXPECT_EQ(outcome.err, "");
}

// A flag counts from argv[1] on. {"--fail"} is therefore served in full, while in
// {"--exit-after-list", "--fail"} the second string is a real argument and ends the run with
// status 1 and no output. The empty vector guards against code that skips the first argument
// without checking that there is one.
INSTANTIATE_TEST_SUITE_P(
    Argv, ServerArgv,
    testing::Values(
        ArgvRow{"empty_argument_vector", {}, kServedInFull, 0},
        ArgvRow{"program_path_fail", {"--fail"}, kServedInFull, 0},
        ArgvRow{"program_path_exit_after_list", {"--exit-after-list"}, kServedInFull, 0},
        ArgvRow{"program_path_fail_then_other", {"--fail", "x"}, kServedInFull, 0},
        ArgvRow{"program_path_exit_after_list_then_fail", {"--exit-after-list", "--fail"}, "", 1}),
    [](const testing::TestParamInfo<ArgvRow>& info) { return info.param.name; });

// --- Standard descriptors closed at start ----------------------------------

struct DescriptorRow {
  std::string name;
  // With a closed standard input the server has nothing to serve, so such rows expect no replies
  // and still status 0.
  InputMode input;
  OutputMode output;
  // Has the child start without standard error; the test then finds that stream empty in any case.
  bool close_error;
  std::string expected;  // when standard output is a pipe
};

void PrintTo(const DescriptorRow& row, std::ostream* os) { *os << row.name; }

class ServerDescriptors : public testing::TestWithParam<DescriptorRow> {};

// On POSIX a newly opened file takes the lowest free descriptor, so a gap left at 0, 1 or 2 could
// later be taken by something unrelated and receive the server's output or be read as its input.
// The rows check what can be seen from outside: a normal end with status 0 and the right replies
// where the pipes exist.
TEST_P(ServerDescriptors, ClosedDescriptorsAreFilledAndServingGoesOn) {
  const DescriptorRow& row = GetParam();
  ChildSetup setup = server_setup();
  setup.input = row.input;
  setup.output = row.output;
  setup.close_error = row.close_error;
  // The same two requests are passed for each row, even where standard input is closed and they
  // cannot arrive.
  const Outcome outcome = run_child(setup, kInitializeRequest + ping("2"));
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, row.expected);
  EXPECT_EQ(outcome.err, "");
}

const std::string kDescriptorReplies = initialize_reply("1") + ping_reply("2");

// Replies are expected just where both standard input and standard output are pipes, in the rows
// stderr and none. A closed standard output leaves nothing to collect, so its expectation is empty
// although the requests were read.
INSTANTIATE_TEST_SUITE_P(
    ClosedAtStart, ServerDescriptors,
    testing::Values(
        DescriptorRow{"stdin", InputMode::closed, OutputMode::pipe, false, ""},
        DescriptorRow{"stdout", InputMode::pipe, OutputMode::closed, false, ""},
        DescriptorRow{"stderr", InputMode::pipe, OutputMode::pipe, true, kDescriptorReplies},
        DescriptorRow{"stdin_and_stderr", InputMode::closed, OutputMode::pipe, true, ""},
        DescriptorRow{"stdout_and_stderr", InputMode::pipe, OutputMode::closed, true, ""},
        DescriptorRow{"all_three", InputMode::closed, OutputMode::closed, true, ""},
        DescriptorRow{"none", InputMode::pipe, OutputMode::pipe, false, kDescriptorReplies}),
    [](const testing::TestParamInfo<DescriptorRow>& info) { return info.param.name; });

// --- Output nobody reads, input with nothing ready -------------------------

// Every write fails with EPIPE; the server is not killed, reads its input to
// the end (more than a pipe holds, so it must keep reading) and ends with 0.
TEST(ServerOutput, ReaderGoneIsNoReasonToStop) {
  // Starts with a request that has a reply, so that the first write already fails and the bulk of
  // the input comes after the failure.
  std::string input = kInitializeRequest;
  while (input.size() < (1u << 20)) input += tools_call_line("2", repeated_text(500));
  // Without --exit-after-list this must not end the run, not even when its reply cannot be
  // written.
  input += request_line("3", "tools/list");
  ChildSetup setup = server_setup();
  setup.output = OutputMode::reader_gone;
  const Outcome outcome = run_child(setup, input);
  // A process killed by SIGPIPE would not have exited with a status at all, so this also shows
  // that the signal does not end the server.
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  // The input is over 1 MiB, so it can be taken in full only if the server goes on reading after
  // its writes have started to fail.
  EXPECT_EQ(outcome.input_accepted, input.size());
  EXPECT_EQ(outcome.err, "");
}

// A tools/list reply that cannot be written still ends the process under
// --exit-after-list: it stops reading (the test cannot write all its input)
// and ends with status 0.
TEST(ServerOutput, ExitAfterListEndsEvenWhenTheReplyIsLost) {
  // The list request comes first, so everything after it is input that the server should leave
  // behind.
  std::string input = request_line("1", "tools/list");
  while (input.size() < (1u << 20)) input += ping("2");
  ChildSetup setup = server_setup({"--exit-after-list"});
  setup.output = OutputMode::reader_gone;
  const Outcome outcome = run_child(setup, input);
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  // A strict comparison is enough: what the pipe buffers may be accepted without being read, but
  // the remainder finds no reader once the server has ended.
  EXPECT_LT(outcome.input_accepted, input.size()) << "the server read on after tools/list";
  EXPECT_EQ(outcome.err, "");
}

TEST(ServerInput, NonBlockingInputWithNothingReadyEndsWithZero) {
  if (server_is_windows_program()) {
    GTEST_SKIP() << "O_NONBLOCK is a POSIX file status flag: a Windows program's pipe handle "
                    "has no such mode, and its read waits for data";
  }
  ChildSetup setup = server_setup();
  // A read on such a pipe returns at once with an error instead of waiting, and it is neither data
  // nor end of file. The server has to treat it as the end of its input; retrying would keep it
  // running for as long as nothing arrives.
  setup.input = InputMode::nonblocking_empty;
  const Outcome outcome = run_child(setup);
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// --- One exchange at a time ------------------------------------------------

// Each reply arrives while the client still holds the pipe open and has sent
// nothing more: output is flushed per line, not at the end of input.
TEST(ServerInteractive, EachReplyArrivesBeforeTheNextRequest) {
  ServerSession session(server_setup());
  // Sends are asserted, not merely expected, because waiting for the reply to a request that was
  // never delivered would be pointless.
  ASSERT_TRUE(session.send(kInitializeRequest));
  EXPECT_EQ(session.read_line(), success_line("1", kInitializeResult));
  // A request to initialize yields two lines, the result and then the stub. Both have to be read
  // here, or later replies would be compared one line out of step.
  EXPECT_EQ(session.read_line(), std::string(kStubLine));
  // Nothing is read after this notification. A wrongly written reply would turn up in the next
  // read_line and fail the comparison with the tools/list result.
  ASSERT_TRUE(session.send(with_lf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")));
  ASSERT_TRUE(session.send(request_line("2", "tools/list")));
  EXPECT_EQ(session.read_line(), success_line("2", kToolsListResult));
  ASSERT_TRUE(session.send(tools_call_line("3", R"("hi")")));
  EXPECT_EQ(session.read_line(), success_line("3", echo_result(R"("hi")")));
  ASSERT_TRUE(session.send(ping("4")));
  EXPECT_EQ(session.read_line(), ping_reply("4"));
  const Outcome outcome = session.finish();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  // The replies were already taken by read_line, so what is left must be empty; a surplus line
  // after the last reply would appear here.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// The process ends by itself after the tools/list reply, with its input still
// open: the whole line first, then status 0.
TEST(ServerInteractive, ExitAfterListEndsWithInputStillOpen) {
  ServerSession session(server_setup({"--exit-after-list"}));
  // Sent without params, unlike kInitializeRequest, and answered with the same result.
  ASSERT_TRUE(session.send(request_line("1", "initialize")));
  EXPECT_EQ(session.read_line(), success_line("1", kInitializeResult));
  EXPECT_EQ(session.read_line(), std::string(kStubLine));
  ASSERT_TRUE(session.send(request_line("2", "tools/list")));
  EXPECT_EQ(session.read_line(), success_line("2", kToolsListResult));
  // Keeping the input open removes the other reason to stop: with it closed, a server that ignored
  // the flag would also end with status 0, and the test would prove nothing.
  const Outcome outcome = session.finish(/*close_input_first=*/false);
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace vantix::test
