// The faults companion as a client sees it: each fault of the catalogue, the
// exact bytes it leaves on standard output and standard error and the status;
// for the timed faults a lower bound on the wait, never an upper one; and the
// usage errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "child_process.h"
#include "expected_lines.h"
#include "same_bytes.h"
#include "server_session.h"

namespace vantix::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every message in these tests is one line ended by a single LF, so expected and sent text goes
// through here. The view is copied into a string first because a string_view cannot be joined with
// +.
std::string with_lf(std::string_view text) { return std::string(text) + "\n"; }

// The name expected at the head of the exit, usage and version lines, whatever path faults_path()
// yields for the program that is run.
constexpr std::string_view kProgram = "pellory_vantix_faults";

// The requested revision is 2025-03-26 on purpose different from 2025-06-18, the one reported as
// supported in the reject_version row. That difference lets version_echo tell an echoed revision
// from the fallback one, so keep the two apart if either changes.
const std::string kInitialize = with_lf(
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
const std::string kInitialized =
    with_lf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
// The id and the text are passed as JSON fragments, quotes included. The two calls differ in both,
// so a dropped, repeated or altered reply can be matched to its request.
const std::string kCall = tools_call_line("2", R"("hi")");
const std::string kCall3 = tools_call_line("3", R"("yo")");
// Joined from the strings above, so it must stay below them: within one source file these objects
// are initialised in order of definition. The session holds three requests and one notification,
// which matters to rows that count requests.
const std::string kSession = kInitialize + kInitialized + kCall + kCall3;

// Expected replies, built with the same id and text fragments as the requests above. Changing the
// text of a call means changing it here too.
const std::string kInitializeLine = success_line("1", kInitializeResult);
const std::string kCallLine = success_line("2", echo_result(R"("hi")"));
const std::string kCall3Line = success_line("3", echo_result(R"("yo")"));
// The complete output when no fault alters it. The stub line belongs to the initialize request
// rather than to the initialized notification: a row that sends initialize alone still expects it,
// and dropping initialize removes both lines.
const std::string kServed = kInitializeLine + std::string(kStubLine) + kCallLine + kCall3Line;

// Carries its own LF inside the literal, since a constexpr view cannot be built by with_lf. A row
// appends it directly after a reply line.
constexpr std::string_view kListChanged =
    "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/tools/list_changed\"}\n";

// The fault appears exactly as it was given on the command line, ordinal and value included. For
// example, "eof:exit:7" with 7 gives "pellory_vantix_faults: fault eof:exit:7: exiting with status
// 7" and an LF.
std::string exit_line(std::string_view fault, int status) {
  return std::string(kProgram) + ": fault " + std::string(fault) + ": exiting with status " +
         std::to_string(status) + "\n";
}

// Turns each LF into CR LF, for one line or several joined together. Text that already holds CR LF
// would end up with CR CR LF, so pass it lines with bare LFs.
std::string crlf(std::string text) {
  // After the insertion the LF sits at at + 1, so the search resumes at at + 2. Resuming any
  // earlier would find the same LF again and insert CRs without end.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.insert(at, 1, '\r');
  }
  return text;
}

// The part of a reply that a cut leaves behind. The LF is left out of the length before halving,
// rounding down: a line of 75 bytes plus its LF gives 37 bytes, and the result has no line end.
std::string half(const std::string& line) { return line.substr(0, (line.size() - 1) / 2); }

// --- One run per fault: arguments and input in, exact bytes and status out --

struct FaultRow {
  // Also the name of the generated test, so it must be unique within the suite and use characters
  // GoogleTest accepts in a test name. The rows are filled by position, so reordering these fields
  // silently changes what the rows mean.
  std::string name;
  std::vector<std::string> args;
  // Compared byte for byte with the whole of standard output, so a missing final LF or a stray
  // extra line fails the row.
  std::string expected;
  int status = 0;
  // Standard error must match exactly as well. Rows that leave this empty therefore also assert
  // that the fault reports nothing there, as with cut and drop.
  std::string err = "";
  // The full session by default. A row that supplies its own input has to spell out status and err
  // first, because they come earlier in the positional order.
  std::string input = kSession;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a parameter. Without
// it, the row would be printed as raw object bytes. It must stay in the same namespace as
// FaultRow.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class FaultRun : public testing::TestWithParam<FaultRow> {};

// One body serves every row: the row's arguments start the companion, its input is fed in, and
// status, output and error are each checked. These are EXPECT checks, so a wrong status does not
// hide a difference in the bytes.
TEST_P(FaultRun, WritesExactlyTheExpectedBytes) {
  const FaultRow& row = GetParam();
  ChildSetup setup = program_setup(faults_path(), row.args);
  const Outcome outcome = run_child(setup, row.input);
  EXPECT_TRUE(outcome.exited_with(row.status)) << outcome;
  EXPECT_TRUE(same_bytes(outcome.out, row.expected));
  EXPECT_EQ(outcome.err, row.err);
}

// The reply to id 2 indented by two spaces, spread over 12 lines that each end in LF. It is the
// same JSON value as kCallLine, but a client that takes one line as one message sees fragments.
const std::string kPretty2 =
    "{\n  \"jsonrpc\": \"2.0\",\n  \"id\": 2,\n  \"result\": {\n    \"content\": [\n"
    "      {\n        \"type\": \"text\",\n        \"text\": \"hi\"\n      }\n    ]\n  }\n}\n";

// The initialize reply with another revision in it. The revision is pasted between quotes without
// escaping, so it must not contain quotes, backslashes or control characters.
std::string initialize_line_with(std::string_view revision) {
  return success_line("1", R"({"protocolVersion":")" + std::string(revision) +
                               R"(","capabilities":{"tools":{}},)"
                               R"("serverInfo":{"name":"pellory-vantix","version":"0.0.0"}})");
}

// A stderr fault's filler: `bytes` bytes of 64-byte lines, the last cut short.
std::string log_bytes(std::size_t bytes) {
  // Must be exactly 64 bytes with its LF, because the rows give the fault byte counts. For 100
  // bytes the loop adds one full line and leaves 36, which become 35 characters and an LF. For 1
  // byte the result is a lone LF, and for 0 it is empty.
  const std::string line = "pellory_vantix_faults: stderr fault filler line ...............\n";
  std::string out;
  for (; bytes >= line.size(); bytes -= line.size()) out += line;
  if (bytes > 0) out += line.substr(0, bytes - 1) + "\n";
  return out;
}

// The call reply grown to `bytes` bytes in all, counting the LF, by adding one dot to the text for
// each byte short. `bytes` must not be below the plain reply's size, since the subtraction is
// unsigned. A smaller pad leaves the reply as it is, which its own row checks against kServed.
std::string padded_call_line(std::size_t bytes) {
  const std::size_t bare = kCallLine.size();
  return success_line("2", echo_result("\"hi" + std::string(bytes - bare, '.') + "\""));
}

// An ordinal counts matching requests from 1: "tools/call#2" hits id 3, while "*#2" hits id 2
// because the notification between them is not counted. Padding goes into the echoed text of a
// call and into _meta elsewhere. In pad_error_reply the line is 101 bytes with empty padding, so
// 19 dots bring it to 120; the tools/list reply is already longer than 120, so its padding stays
// empty. In composed, the cut length comes from the line before CR is added, so the half contains
// no line break.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, FaultRun,
    testing::Values(
        FaultRow{"no_fault", {}, kServed},
        // death
        FaultRow{"exit_on_call",
                 {"tools/call:exit"},
                 kInitializeLine + std::string(kStubLine),
                 1,
                 exit_line("tools/call:exit", 1)},
        FaultRow{"exit_with_status",
                 {"tools/call#2:exit:42"},
                 kInitializeLine + std::string(kStubLine) + kCallLine,
                 42,
                 exit_line("tools/call#2:exit:42", 42)},
        FaultRow{"exit_at_start", {"start:exit:0"}, "", 0, exit_line("start:exit:0", 0)},
        FaultRow{"exit_at_eof", {"eof:exit:7"}, kServed, 7, exit_line("eof:exit:7", 7)},
        FaultRow{"cut",
                 {"tools/call:cut"},
                 kInitializeLine + std::string(kStubLine) + half(kCallLine),
                 0},
        FaultRow{"cut_initialize", {"initialize:cut"}, half(kInitializeLine), 0},
        // silence
        FaultRow{
            "drop", {"tools/call#1:drop"}, kInitializeLine + std::string(kStubLine) + kCall3Line},
        FaultRow{
            "drop_initialize_drops_its_notification", {"initialize:drop"}, kCallLine + kCall3Line},
        // framing
        FaultRow{
            "noise_before_reply",
            {"tools/call#2:noise:booting..."},
            kInitializeLine + std::string(kStubLine) + kCallLine + "booting...\n" + kCall3Line},
        FaultRow{"noise_banner_at_start",
                 {"start:noise"},
                 "pellory_vantix_faults: this line is not JSON\n" + kServed},
        FaultRow{"noise_at_eof", {"eof:noise:bye"}, kServed + "bye\n"},
        // Written as UTF-8 on every platform, whatever the Windows code page.
        FaultRow{"noise_beyond_ascii", {"eof:noise:\u00E9\U0001F600"},
                 kServed + "\u00E9\U0001F600\n"},
        FaultRow{"noise_keeps_colons",
                 {"tools/call#2:noise:a:b:c"},
                 kInitializeLine + std::string(kStubLine) + kCallLine + "a:b:c\n" + kCall3Line},
        FaultRow{"crlf_everywhere", {"*:crlf"}, crlf(kServed)},
        FaultRow{"crlf_on_initialize_and_its_notification",
                 {"initialize:crlf"},
                 crlf(kInitializeLine + std::string(kStubLine)) + kCallLine + kCall3Line},
        FaultRow{
            "bom",
            {"tools/call#1:bom"},
            kInitializeLine + std::string(kStubLine) + "\xEF\xBB\xBF" + kCallLine + kCall3Line},
        FaultRow{"pretty",
                 {"tools/call#1:pretty"},
                 kInitializeLine + std::string(kStubLine) + kPretty2 + kCall3Line},
        FaultRow{"split_same_bytes", {"tools/call#1:split:5:0"}, kServed},
        FaultRow{"bad_utf8",
                 {"tools/call#1:bad-utf8"},
                 kInitializeLine + std::string(kStubLine) +
                     success_line("2", echo_result("\"hi\xFF\"")) + kCall3Line},
        // size
        FaultRow{"pad_echo_text",
                 {"tools/call#1:pad:200"},
                 kInitializeLine + std::string(kStubLine) + padded_call_line(200) + kCall3Line},
        FaultRow{"pad_across_one_mib",
                 {"tools/call#1:pad:1048577"},
                 kInitializeLine + std::string(kStubLine) + padded_call_line(1048577) + kCall3Line},
        FaultRow{"pad_smaller_than_reply_changes_nothing", {"tools/call#1:pad:10"}, kServed},
        FaultRow{
            "pad_meta_elsewhere",
            {"tools/list:pad:120"},
            success_line(
                "9", R"({"tools":[{"name":"echo","description":"Echo the text back.",)"
                     R"("inputSchema":{"type":"object","properties":{"text":{"type":"string"}},)"
                     R"("required":["text"]}}],"_meta":{"padding":""}})"),
            0,
            "",
            request_line("9", "tools/list")},
        FaultRow{
            "pad_error_reply",
            {"ping:pad:120"},
            with_lf(
                R"({"jsonrpc":"2.0","id":9,"error":{"code":-32601,"message":"method not found",)"
                R"("_meta":{"padding":")" +
                std::string(19, '.') + R"("}}})"),
            0,
            "",
            request_line("9", "ping")},
        // server-initiated
        FaultRow{"notify_first",
                 {"initialize:notify-first"},
                 std::string(kStubLine) + kInitializeLine + kCallLine + kCall3Line},
        FaultRow{"ping_before_reply_answer_dropped",
                 {"initialize:ping"},
                 with_lf(R"({"jsonrpc":"2.0","id":"vantix-ping-1","method":"ping"})") + kServed,
                 0,
                 "",
                 kInitialize + with_lf(R"({"jsonrpc":"2.0","id":"vantix-ping-1","result":{}})") +
                     kInitialized + kCall + kCall3},
        FaultRow{"answer_to_unsent_ping_is_a_request",
                 {"initialize:ping"},
                 with_lf(R"({"jsonrpc":"2.0","id":"vantix-ping-1","method":"ping"})") + kServed +
                     not_found_line(R"("vantix-ping-2")"),
                 0,
                 "",
                 kSession + with_lf(R"({"jsonrpc":"2.0","id":"vantix-ping-2","result":{}})")},
        FaultRow{
            "list_changed", {"tools/call#2:list-changed"}, kServed + std::string(kListChanged)},
        // version
        FaultRow{
            "version_chosen",
            {"initialize:version:1999-01-01"},
            initialize_line_with("1999-01-01") + std::string(kStubLine) + kCallLine + kCall3Line},
        FaultRow{
            "version_echo",
            {"initialize:version:echo"},
            initialize_line_with("2025-03-26") + std::string(kStubLine) + kCallLine + kCall3Line},
        FaultRow{"version_echo_without_request_revision",
                 {"*:version:echo"},
                 initialize_line_with("2025-06-18") + std::string(kStubLine),
                 0,
                 "",
                 request_line("1", "initialize")},
        FaultRow{
            "reject_version",
            {"initialize:reject-version"},
            with_lf(
                R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,)"
                R"("message":"Unsupported protocol version","data":{"supported":["2025-06-18"],)"
                R"("requested":"2025-03-26"}}})") +
                std::string(kStubLine) + kCallLine + kCall3Line},
        // errors
        FaultRow{
            "error_with_message",
            {"tools/call#2:error:-32000:busy: try later"},
            kInitializeLine + std::string(kStubLine) + kCallLine +
                with_lf(
                    R"({"jsonrpc":"2.0","id":3,"error":{"code":-32000,"message":"busy: try later"}})")},
        FaultRow{"error_default_message",
                 {"initialize:error:7"},
                 with_lf(R"({"jsonrpc":"2.0","id":1,"error":{"code":7,"message":"stub error"}})") +
                     std::string(kStubLine) + kCallLine + kCall3Line},
        FaultRow{
            "tool_error",
            {"tools/call#1:tool-error"},
            kInitializeLine + std::string(kStubLine) +
                success_line("2", R"({"content":[{"type":"text","text":"hi"}],"isError":true})") +
                kCall3Line},
        // stderr
        FaultRow{"stderr_at_start", {"start:stderr:100"}, kServed, 0, log_bytes(100)},
        FaultRow{"stderr_per_message", {"tools/call:stderr:64"}, kServed, 0, log_bytes(128)},
        FaultRow{"stderr_one_byte", {"eof:stderr:1"}, kServed, 0, "\n"},
        // ids
        FaultRow{"wrong_id",
                 {"tools/call#1:wrong-id"},
                 kInitializeLine + std::string(kStubLine) +
                     success_line(R"("vantix-wrong-id")", echo_result(R"("hi")")) + kCall3Line},
        FaultRow{"id_type_number_to_string",
                 {"tools/call#1:id-type"},
                 kInitializeLine + std::string(kStubLine) +
                     success_line(R"("2")", echo_result(R"("hi")")) + kCall3Line},
        FaultRow{"id_type_string_to_number",
                 {"ping:id-type"},
                 not_found_line("12"),
                 0,
                 "",
                 request_line(R"("12")", "ping")},
        FaultRow{"twice",
                 {"tools/call#1:twice"},
                 kInitializeLine + std::string(kStubLine) + kCallLine + kCallLine + kCall3Line},
        // composition
        FaultRow{"composed",
                 {"initialize:notify-first", "tools/call#2:cut", "*:crlf"},
                 crlf(std::string(kStubLine) + kInitializeLine + kCallLine) +
                     crlf(kCall3Line).substr(0, (kCall3Line.size() - 1) / 2),
                 0},
        FaultRow{"star_ordinal_counts_requests",
                 {"*#2:drop"},
                 kInitializeLine + std::string(kStubLine) + kCall3Line},
        FaultRow{"method_fault_on_notification",
                 {"notifications/initialized:exit:3"},
                 kInitializeLine + std::string(kStubLine),
                 3,
                 exit_line("notifications/initialized:exit:3", 3)},
        FaultRow{"fail_wins_over_faults", {"start:noise", "--fail"}, "", 1},
        FaultRow{"exit_after_list_with_faults",
                 {"--exit-after-list", "tools/list:crlf"},
                 crlf(success_line("1", kToolsListResult)),
                 0,
                 "",
                 request_line("1", "tools/list") + request_line("2", "ping")}),
    [](const testing::TestParamInfo<FaultRow>& info) { return info.param.name; });

// --- Usage errors: one line on stderr, status 2, nothing read or written ----

struct UsageRow {
  // Used as the generated test's name, under the same uniqueness and character rules as the names
  // in FaultRow.
  std::string name;
  // Needs at least one argument, and the faulty one has to be last unless `shown` is set, because
  // the test takes the last argument as the one reported.
  std::vector<std::string> args;
  std::string expected;    // what follows "expected " on the line
  // Needed where the message escapes the argument: a line break is shown as \x0A, which keeps the
  // error on one line. Empty means that the last argument is shown unchanged, and this also covers
  // the row whose argument is itself empty.
  std::string shown = "";  // the argument as the line shows it, when not as given
  // Why the row cannot apply to a Windows program, when it cannot.
  std::string not_on_windows = "";
};

// Serves UsageRow as the overload above serves FaultRow.
void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.name; }

class UsageError : public testing::TestWithParam<UsageRow> {};

// Bad arguments have to be refused before any work starts, so a full valid session is offered and
// none of it may be consumed or answered.
TEST_P(UsageError, OneLineStatusTwoNothingReadOrWritten) {
  const UsageRow& row = GetParam();
  // The skip comes before the child is started, and the row's own text explains it in the test
  // report. Rows with an empty reason run on every platform.
  if (faults_is_windows_program() && !row.not_on_windows.empty()) {
    GTEST_SKIP() << "the companion is a Windows program: " << row.not_on_windows;
  }
  ChildSetup setup = program_setup(faults_path(), row.args);
  setup.input = InputMode::preloaded;
  const Outcome outcome = run_child(setup, kSession);
  EXPECT_TRUE(outcome.exited_with(2)) << outcome;
  EXPECT_EQ(outcome.out, "");
  // The unread count equals the whole session, so not a single byte was taken from standard input
  // before the refusal.
  EXPECT_EQ(outcome.input_unread, kSession.size());
  const std::string shown = row.shown.empty() ? row.args.back() : row.shown;
  // A full comparison rather than a search, so it also rules out a second line or extra usage text
  // after the message.
  EXPECT_EQ(outcome.err, std::string(kProgram) + ": bad argument '" + shown + "': expected " +
                             row.expected + "\n");
}

// Lists the actions in the order the message prints them. Adding, removing or reordering an action
// in the program changes that message, and this string has to follow.
const std::string kActions =
    "an action after the trigger, one of: exit, cut, drop, drop-if-meta, delay, stall, linger, "
    "ignore-sigterm, noise, crlf, bom, pretty, split, bad-utf8, pad, notify-first, ping, "
    "list-changed, version, reject-version, supported, omit, set, error, data, tool-error, "
    "stderr, wrong-id, id-type, twice";
// Expected for arguments without a leading "--", such as "verbose" or the empty string.
const std::string kNotAFault = "a fault TRIGGER:ACTION[:VALUE...] (see --help)";
// Expected for unknown arguments that begin with "--", including a known flag with a value
// attached, such as "--fail=1", and "--" by itself.
const std::string kNotAFlag =
    "a fault or one of --fail, --exit-after-list, --era, --journal, --help, --version";

// The too-large rows sit one past the limit: 256 for a status, 3600001 for a delay, 2147483648 for
// a 32-bit code. The 23-digit delay does not fit in 64 bits, so it catches a parser that wraps
// around into the valid range. The signed and unit-suffixed delays require plain digits to the end
// of the value. bad_after_good shows that a valid first fault does not stop the later one from
// being checked.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    testing::Values(
        UsageRow{"plain_word", {"verbose"}, kNotAFault},
        UsageRow{"empty_argument", {""}, kNotAFault},
        UsageRow{"unknown_flag", {"--verbose"}, kNotAFlag},
        UsageRow{"flag_with_value", {"--fail=1"}, kNotAFlag},
        UsageRow{"double_hyphen", {"--"}, kNotAFlag},
        UsageRow{"unknown_action", {"tools/call:explode"}, kActions},
        UsageRow{"action_case_matters", {"tools/call:EXIT"}, kActions},
        UsageRow{"empty_action", {"tools/call:"}, kActions},
        UsageRow{"empty_trigger",
                 {":exit"},
                 "a trigger (start, eof, *, a method name, METHOD#N) before the first ':'"},
        UsageRow{"ordinal_zero", {"tools/call#0:drop"}, "METHOD#N with N from 1 to 1000000000"},
        UsageRow{
            "ordinal_not_a_number", {"tools/call#x:drop"}, "METHOD#N with N from 1 to 1000000000"},
        UsageRow{"status_too_large", {"start:exit:256"}, "exit:STATUS with STATUS from 0 to 255"},
        UsageRow{"status_negative", {"start:exit:-1"}, "exit:STATUS with STATUS from 0 to 255"},
        UsageRow{"status_empty", {"start:exit:"}, "exit:STATUS with STATUS from 0 to 255"},
        UsageRow{"delay_missing",
                 {"initialize:delay"},
                 "delay:MS with MS milliseconds from 0 to 3600000"},
        UsageRow{"delay_too_long",
                 {"initialize:delay:3600001"},
                 "delay:MS with MS milliseconds from 0 to 3600000"},
        UsageRow{"delay_with_plus",
                 {"initialize:delay:+5"},
                 "delay:MS with MS milliseconds from 0 to 3600000"},
        UsageRow{"delay_with_unit",
                 {"initialize:delay:5ms"},
                 "delay:MS with MS milliseconds from 0 to 3600000"},
        UsageRow{"delay_huge_number",
                 {"initialize:delay:99999999999999999999999"},
                 "delay:MS with MS milliseconds from 0 to 3600000"},
        UsageRow{"split_one_piece",
                 {"tools/call:split:1:10"},
                 "split:K:MS with K from 2 to 4096 and MS from 0 to 3600000"},
        UsageRow{"split_without_ms",
                 {"tools/call:split:3"},
                 "split:K:MS with K from 2 to 4096 and MS from 0 to 3600000"},
        UsageRow{"pad_too_large",
                 {"tools/call:pad:268435457"},
                 "pad:BYTES with BYTES from 0 to 268435456"},
        UsageRow{"stderr_too_large",
                 {"start:stderr:1073741825"},
                 "stderr:BYTES with BYTES from 0 to 1073741824"},
        UsageRow{"error_code_not_a_number",
                 {"tools/call:error:x"},
                 "error:CODE[:MESSAGE] with CODE a 32-bit signed integer"},
        UsageRow{"error_code_too_large",
                 {"tools/call:error:2147483648"},
                 "error:CODE[:MESSAGE] with CODE a 32-bit signed integer"},
        UsageRow{"value_on_valueless_action", {"tools/call:cut:1"}, "cut with no value"},
        UsageRow{"version_empty",
                 {"initialize:version:"},
                 "version:V (a protocol revision, valid UTF-8) or version:echo"},
        UsageRow{
            "version_on_other_method", {"tools/call:version:1"}, "version after initialize or *"},
        UsageRow{"tool_error_on_initialize",
                 {"initialize:tool-error"},
                 "tool-error after tools/call or *"},
        UsageRow{"linger_on_message", {"tools/call:linger"}, "linger after eof"},
        UsageRow{"ignore_sigterm_at_eof", {"eof:ignore-sigterm"}, "ignore-sigterm after start"},
        UsageRow{"cut_at_start", {"start:cut"}, "cut after a method or *"},
        UsageRow{"noise_not_utf8",
                 {"start:noise:\xFF"},
                 "noise:TEXT with TEXT valid UTF-8, no line break, at most 4096 bytes",
                 "",
                 "its arguments are UTF-16, so a byte that is not UTF-8 never reaches it "
                 "(Wine hands it U+FFFD instead)"},
        UsageRow{"line_break_shown_escaped",
                 {"start:noise:a\nb"},
                 "noise:TEXT with TEXT valid UTF-8, no line break, at most 4096 bytes",
                 "start:noise:a\\x0Ab"},
        UsageRow{"bad_after_good", {"tools/call:cut", "tools/call:cutt"}, kActions}),
    [](const testing::TestParamInfo<UsageRow>& info) { return info.param.name; });

// Compared with the catalogue's own help text rather than a copy, so rewording the help needs no
// change here. The test covers the status, the stream and that nothing else is printed.
TEST(FaultsInformation, HelpPrintsTheCatalogue) {
  const Outcome outcome = run_child(program_setup(faults_path(), {"--help"}));
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, faults::help_text());
  EXPECT_EQ(outcome.err, "");
}

// The version comes from a build macro, so the test and the companion must be built with the same
// value.
TEST(FaultsInformation, VersionPrintsTheProjectVersion) {
  const Outcome outcome = run_child(program_setup(faults_path(), {"--version"}));
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, std::string(kProgram) + " " + VANTIX_PROJECT_VERSION + "\n");
  EXPECT_EQ(outcome.err, "");
}

// --- Timed faults: lower bounds only, every wait bounded --------------------

milliseconds since(Clock::time_point start) {
  // The steady clock is unaffected by changes to the system time. The cast cuts off fractions of a
  // millisecond, so 299.9 ms counts as 299 and a lower bound of 300 cannot be met by rounding up.
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// With WNOHANG, waitpid returns 0 while the child exists and has not ended. If the child has
// ended, the call returns its pid and collects its status, so a later wait can no longer get it.
// The pid must be a child of this process; an error gives -1 and counts as not running.
bool still_running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

TEST(TimedFaults, DelayHoldsTheReplyBack) {
  ServerSession session(program_setup(faults_path(), {"initialize:delay:300"}));
  // Taken before the request is sent, so the delay cannot begin before the measurement does. A
  // slow machine can only lengthen the interval, which a lower bound tolerates.
  const auto start = Clock::now();
  ASSERT_TRUE(session.send(kInitialize));
  EXPECT_EQ(session.read_line(), kInitializeLine);
  EXPECT_GE(since(start), milliseconds(300));
  EXPECT_TRUE(session.finish().exited_with(0));
}

TEST(TimedFaults, SplitWritesPiecesApart) {
  ServerSession session(program_setup(faults_path(), {"tools/call:split:3:150"}));
  const auto start = Clock::now();
  ASSERT_TRUE(session.send(kCall));
  EXPECT_EQ(session.read_line(), kCallLine);
  // Three pieces have two gaps between them, and 2 times 150 ms gives the 300 ms bound. The reply
  // must still read as one unchanged line.
  EXPECT_GE(since(start), milliseconds(300));
  EXPECT_TRUE(session.finish().exited_with(0));
}

TEST(TimedFaults, StallAnswersNothingAndStaysAlive) {
  ServerSession session(program_setup(faults_path(), {"tools/call#2:stall"}));
  ASSERT_TRUE(session.send(kCall));
  // Reading the first reply shows that the companion is up and that the ordinal spared call 1, so
  // the silence checked below comes from the second call.
  EXPECT_EQ(session.read_line(), kCallLine);
  // The call with id 3 triggers the stall, and the one after it shows that later requests go
  // unanswered too.
  ASSERT_TRUE(session.send(kCall3 + kCall));
  // End of input would normally let the companion finish, so closing it here checks that a stalled
  // one stays alive even then.
  session.close_input();
  // Gives a wrong reply or an early exit time to show up. On a slow machine the test may miss such
  // a mistake, but it does not fail a correct program.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(session.unread_output_bytes(), 0u);
  EXPECT_TRUE(still_running(session.pid()));
  ::kill(session.pid(), SIGTERM);
  const Outcome outcome = session.finish();
  // Death by the signal itself, not an exit with a status, shows that a stall leaves the default
  // handling of SIGTERM in place.
  EXPECT_TRUE(outcome.killed_by(SIGTERM)) << outcome;
  EXPECT_EQ(outcome.out, "");
}

TEST(TimedFaults, LingerForAWhileThenExit) {
  ServerSession session(program_setup(faults_path(), {"eof:linger:300"}));
  ASSERT_TRUE(session.send(kCall));
  // Waiting for the reply keeps the start-up time out of the interval measured next.
  EXPECT_EQ(session.read_line(), kCallLine);
  // The input is still open at this point, so the linger that follows its end cannot have begun
  // yet.
  const auto start = Clock::now();
  const Outcome outcome = session.finish();
  EXPECT_GE(since(start), milliseconds(300));
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
}

TEST(TimedFaults, LingerUntilASignal) {
  ServerSession session(program_setup(faults_path(), {"eof:linger"}));
  // Without a duration the linger has no end of its own. No request is sent, so end of input alone
  // has to start it.
  session.close_input();
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_TRUE(still_running(session.pid()));
  ::kill(session.pid(), SIGTERM);
  EXPECT_TRUE(session.finish().killed_by(SIGTERM));
}

TEST(TimedFaults, IgnoredSigtermNeedsSigkill) {
  if (faults_is_windows_program()) {
    GTEST_SKIP() << "the companion is a Windows program: SIGTERM cannot be ignored there (a "
                    "Windows client ends it with TerminateProcess, and Wine ends it on SIGTERM "
                    "whatever the C runtime's signal() was told)";
  }
  ServerSession session(program_setup(faults_path(), {"start:ignore-sigterm", "eof:linger"}));
  ASSERT_TRUE(session.send(kCall));
  EXPECT_EQ(session.read_line(), kCallLine);  // the disposition is set by now
  ::kill(session.pid(), SIGTERM);
  // Leaves time for the SIGTERM to take effect if it were not ignored; checking at once could find
  // a process that is just about to die.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_TRUE(still_running(session.pid()));
  ::kill(session.pid(), SIGKILL);
  // SIGKILL cannot be caught or ignored, so it ends the child whatever was set up. Checking for
  // this exact signal also confirms that the earlier SIGTERM was not what ended it.
  EXPECT_TRUE(session.finish().killed_by(SIGKILL));
}

}  // namespace
}  // namespace vantix::test
