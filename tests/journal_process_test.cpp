// The companion's journal as a client's test reads it: scripted client
// sessions written straight to its standard input, each keeping or breaking
// one rule, with the exact check statuses the journal reports; and the
// journal under faults: SIGKILL, SIGTERM, sixteen writers on one file, a
// path that cannot be opened, a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "journal_file.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"
#include "server_session.h"

namespace vantix::test {
namespace {

// Runs the companion and its report program as child processes and judges them by their output,
// their exit status and the journal file. Small builders put JSON lines together, and tables of
// rows turn those lines into scripted sessions. A typical test starts a session with a journal
// path, sends lines, reads a known number back, lets the process end or kills it, and then parses
// the journal into events. Where a signal must land after a certain point, the test first polls
// the journal file or the output pipe. The last part feeds handwritten journals to the report
// program.
std::string line(std::string_view text) { return std::string(text) + "\n"; }

// Both arguments are pasted in as raw JSON, so an id of 1 is sent as a number and a string id
// needs its own quotes. client_info must be a whole object; one row leaves out its version to
// break initialize-params.
std::string initialize(std::string_view id = "1",
                       std::string_view client_info = R"({"name":"t","version":"1"})") {
  return line(R"({"jsonrpc":"2.0","id":)" + std::string(id) +
              R"(,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
              R"("capabilities":{},"clientInfo":)" +
              std::string(client_info) + "}}");
}
const std::string kInitialized = line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
// The id goes in unquoted, which lets rows send null or 2.5 in its place. Empty params leave the
// member out altogether instead of sending an empty object; anything else must be complete JSON.
std::string request(std::string_view id, std::string_view method, std::string_view params = "") {
  return line(R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" +
              std::string(method) + "\"" +
              (params.empty() ? "" : R"(,"params":)" + std::string(params)) + "}");
}
// The arguments are fixed, and meta, when given, becomes the _meta member beside them inside
// params: progress tokens and the modern protocol fields travel this way. With echo and no meta a
// line is 97 bytes plus the id, line feed included.
std::string call(std::string_view id, std::string_view tool = "echo",
                 std::string_view meta = "") {
  return request(id, "tools/call",
                 R"({"name":")" + std::string(tool) + R"(","arguments":{"text":"hi"})" +
                     (meta.empty() ? "" : R"(,"_meta":)" + std::string(meta)) + "}");
}
// A request of the modern era: the protocol fields in params._meta.
std::string modern_meta(std::string_view version = "2026-07-28") {
  // The version is not checked here, so a row can name one that the stub does not offer, such as
  // 2030-01-01.
  return R"({"io.modelcontextprotocol/protocolVersion":")" + std::string(version) +
         R"(","io.modelcontextprotocol/clientCapabilities":{}})";
}
std::string modern(std::string_view id, std::string_view method,
                   std::string_view version = "2026-07-28") {
  return request(id, method, R"({"_meta":)" + modern_meta(version) + "}");
}
std::string modern_call(std::string_view id, std::string_view version = "2026-07-28") {
  return call(id, "echo", modern_meta(version));
}
// The id must be spelled as in the request it cancels: raw JSON, so 2 names the number that call
// sent. The notification has no id of its own and gets no reply.
std::string cancel(std::string_view id) {
  return line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" +
              std::string(id) + "}}");
}

// One line written, then the number of lines to read back before the next:
// the scripted client works in lock step, as a client that waits for its
// replies does.
struct Step {
  // Sent as it stands, so it must carry its own line feed. One step may hold several lines, as in
  // the pretty_printed row.
  std::string bytes;
  // Counts lines of output, not only replies: the handshake's initialize brings two, and a call
  // under tools/call:ping brings the stub's ping as well. A count too low leaves a line for the
  // next step to read; one too high fails at read_line.
  int replies = 0;
};

// The handshake every well-behaved session starts with.
std::vector<Step> handshake() { return {{initialize(), 2}, {kInitialized, 0}}; }

// Puts the carriage return before the last byte, so the text must end in its line feed. It must
// not be empty either: size() - 1 would wrap around and insert would throw.
std::string with_crlf(std::string text) {
  text.insert(text.size() - 1, "\r");
  return text;
}

// Lets a row put steps before or after the handshake. The left side is taken by value and
// extended, so a named script passed in stays unchanged. A braced list cannot be an operand of +,
// which is why the rows spell out the vector type.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One scripted session and what the journal must say of it. expected lists just the checks the row
// is about; the others are covered by the count in reported alone. name becomes part of the test's
// name, so GoogleTest needs it to be unique and made of letters, digits and underscores.
struct SessionRow {
  std::string name;
  // Further program arguments, put after the journal path. Besides rules such as tools/call:drop
  // they carry options, for instance --era modern.
  std::vector<std::string> faults;
  std::vector<Step> steps;
  std::map<std::string, std::string> expected;  // check id -> status
  std::size_t reported = 23;                     // 27 where a modern era is served
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as a dump of its raw bytes.
void PrintTo(const SessionRow& row, std::ostream* os) { *os << row.name; }

class ScriptedSession : public testing::TestWithParam<SessionRow> {};

TEST_P(ScriptedSession, ReportsExactlyTheseChecks) {
  const SessionRow& row = GetParam();
  const std::string journal = journal_directory() + "/journal.ndjson";
  std::vector<std::string> args = {"--journal", journal};
  args.insert(args.end(), row.faults.begin(), row.faults.end());
  ServerSession session(program_setup(faults_path(), args));
  for (const Step& step : row.steps) {
    ASSERT_TRUE(session.send(step.bytes));
    // Fatal, because after one missing line the later steps would be matched against the wrong
    // replies.
    for (int i = 0; i < step.replies; ++i) ASSERT_TRUE(session.read_line()) << "reply " << i;
  }
  // The journal is read only after the process has ended. A check such as initialized-sent can
  // fail for something that did not happen, and that is not settled while the client may still
  // send.
  const Outcome outcome = session.finish();
  EXPECT_TRUE(outcome.exited) << outcome;
  const std::vector<json::Value> events = read_journal(journal);
  const std::map<std::string, std::string> statuses = check_statuses(events);
  // The count notices a check that is left out or added even when the row does not name it.
  EXPECT_EQ(statuses.size(), row.reported) << "every check is reported once";
  for (const auto& [id, status] : row.expected) {
    const auto found = statuses.find(id);
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(found, statuses.end()) << id << " not reported";
    EXPECT_EQ(found->second, status) << id;
  }
}

// Names 20 of the 23 checks; the rest are held by the count alone. SKIPPED stands for a rule the
// session gave no occasion to keep or break: the client cancels nothing and sends no progress
// token. answers-ping is skipped although the session holds a ping, because that one comes from
// the client and the check is about pings the stub sends.
const std::map<std::string, std::string> kKeptByAGoodSession = {
    {"initialize-first", "SUCCESS"},     {"initialize-params", "SUCCESS"},
    {"initialized-sent", "SUCCESS"},     {"only-negotiated-capabilities", "SUCCESS"},
    {"jsonrpc-envelope", "SUCCESS"},     {"request-id-unique", "SUCCESS"},
    {"notification-without-id", "SUCCESS"}, {"response-to-request", "SUCCESS"},
    {"no-batch", "SUCCESS"},             {"utf8", "SUCCESS"},
    {"framing", "SUCCESS"},              {"tool-call-valid", "SUCCESS"},
    {"shutdown", "SUCCESS"},             {"no-requests-before-init-reply", "SKIPPED"},
    {"answers-ping", "SKIPPED"},         {"cancel-valid", "SKIPPED"},
    {"cancel-on-timeout", "SKIPPED"},    {"progress-token-unique", "SKIPPED"},
    {"tools-refreshed", "SKIPPED"},      {"version-disconnect", "SKIPPED"},
};

// Reply counts follow from the steps before them. In the delayed initialize row the first step
// reads nothing, so the second reads three lines: two for initialize and one for tools/list. In
// the batch row, substr(0, 46) is the whole request without its line feed, so that the closing
// bracket stays on the same line; another id length or method would need another number. Rows run
// with --era modern or dual end in 27, and leaving that out would compare against 23. The last
// argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScriptedSession,
    testing::Values(
        SessionRow{"good_session",
                   {},
                   handshake() + std::vector<Step>{{request("2", "tools/list"), 1},
                                                   {call("3"), 1},
                                                   {request("4", "ping"), 1}},
                   kKeptByAGoodSession},
        SessionRow{"initialize_not_first",
                   {},
                   std::vector<Step>{{request("1", "tools/list"), 1}} + handshake(),
                   {{"initialize-first", "FAILURE"}}},
        SessionRow{"ping_before_initialize_is_allowed",
                   {},
                   std::vector<Step>{{request("0", "ping"), 1}} + handshake(),
                   {{"initialize-first", "SUCCESS"}}},
        SessionRow{"client_info_without_version",
                   {},
                   {{initialize("1", R"({"name":"t"})"), 2}},
                   {{"initialize-params", "FAILURE"}}},
        SessionRow{"initialized_never_sent",
                   {},
                   {{initialize(), 2}, {call("2"), 1}},
                   {{"initialized-sent", "FAILURE"}}},
        SessionRow{"request_before_the_delayed_initialize_reply",
                   {"initialize:delay:300"},
                   {{initialize(), 0}, {request("2", "tools/list"), 3}},
                   {{"no-requests-before-init-reply", "WARNING"}}},
        SessionRow{"waits_for_the_delayed_initialize_reply",
                   {"initialize:delay:50"},
                   handshake() + std::vector<Step>{{request("2", "tools/list"), 1}},
                   {{"no-requests-before-init-reply", "SUCCESS"}}},
        SessionRow{"resources_list_not_declared",
                   {},
                   handshake() + std::vector<Step>{{request("2", "resources/list"), 1}},
                   {{"only-negotiated-capabilities", "FAILURE"}}},
        SessionRow{"jsonrpc_1_0",
                   {},
                   handshake() + std::vector<Step>{{line(R"({"jsonrpc":"1.0","id":2,"method":"tools/list"})"), 1}},
                   {{"jsonrpc-envelope", "FAILURE"}}},
        SessionRow{"null_id",
                   {},
                   handshake() + std::vector<Step>{{request("null", "tools/list"), 1}},
                   {{"jsonrpc-envelope", "FAILURE"}}},
        SessionRow{"fractional_id",
                   {},
                   handshake() + std::vector<Step>{{request("2.5", "tools/list"), 1}},
                   {{"jsonrpc-envelope", "FAILURE"}}},
        SessionRow{"id_reused",
                   {},
                   handshake() + std::vector<Step>{{call("2"), 1}, {call("2"), 1}},
                   {{"request-id-unique", "FAILURE"}, {"tool-call-valid", "SUCCESS"}}},
        SessionRow{"notification_with_id",
                   {},
                   handshake() + std::vector<Step>{{request("2", "notifications/initialized"), 1}},
                   {{"notification-without-id", "FAILURE"}}},
        SessionRow{"response_nobody_asked_for",
                   {},
                   handshake() + std::vector<Step>{{line(R"({"jsonrpc":"2.0","id":99,"result":{}})"), 0}},
                   {{"response-to-request", "FAILURE"}}},
        SessionRow{"batch",
                   {},
                   handshake() + std::vector<Step>{{line("[" + request("2", "tools/list").substr(0, 46) + "]"), 0}},
                   {{"no-batch", "FAILURE"}}},
        SessionRow{"not_utf8",
                   {},
                   handshake() + std::vector<Step>{{line("{\"jsonrpc\":\"2.0\",\"method\":\"x\xff\"}"), 0}},
                   {{"utf8", "FAILURE"}, {"shutdown", "SKIPPED"}}},
        SessionRow{"byte_order_mark",
                   {},
                   handshake() + std::vector<Step>{{"\xEF\xBB\xBF" + request("2", "tools/list"), 0}},
                   {{"framing", "FAILURE"}}},
        SessionRow{"content_length_header",
                   {},
                   handshake() + std::vector<Step>{{line("Content-Length: 40"), 0}},
                   {{"framing", "FAILURE"}}},
        SessionRow{"pretty_printed",
                   {},
                   handshake() + std::vector<Step>{{"{\n  \"jsonrpc\": \"2.0\"\n}\n", 0}},
                   {{"framing", "FAILURE"}}},
        SessionRow{"crlf_is_a_warning",
                   {},
                   {{with_crlf(initialize()), 2}},
                   {{"framing", "WARNING"}}},
        SessionRow{"ping_answered",
                   {"tools/call:ping"},
                   handshake() + std::vector<Step>{{call("2"), 2},
                                                   {line(R"({"jsonrpc":"2.0","id":"vantix-ping-1","result":{}})"), 0}},
                   {{"answers-ping", "SUCCESS"}, {"response-to-request", "SUCCESS"}}},
        SessionRow{"ping_unanswered",
                   {"tools/call:ping"},
                   handshake() + std::vector<Step>{{call("2"), 2}},
                   {{"answers-ping", "FAILURE"}}},
        SessionRow{"ping_answered_with_an_error",
                   {"tools/call:ping"},
                   handshake() + std::vector<Step>{{call("2"), 2},
                                                   {line(R"({"jsonrpc":"2.0","id":"vantix-ping-1","error":{"code":-32601,"message":"no"}})"), 0}},
                   {{"answers-ping", "FAILURE"}}},
        SessionRow{"dropped_call_cancelled",
                   {"tools/call:drop"},
                   handshake() + std::vector<Step>{{call("2"), 0}, {cancel("2"), 0}},
                   {{"cancel-valid", "SUCCESS"}, {"cancel-on-timeout", "SUCCESS"}}},
        SessionRow{"dropped_call_never_cancelled",
                   {"tools/call:drop"},
                   handshake() + std::vector<Step>{{call("2"), 0}},
                   {{"cancel-on-timeout", "WARNING"}}},
        SessionRow{"initialize_cancelled",
                   {},
                   handshake() + std::vector<Step>{{cancel("1"), 0}},
                   {{"cancel-valid", "FAILURE"}}},
        SessionRow{"unknown_request_cancelled",
                   {},
                   handshake() + std::vector<Step>{{cancel("77"), 0}},
                   {{"cancel-valid", "FAILURE"}}},
        SessionRow{"progress_token_reused_while_active",
                   {"tools/call:drop"},
                   handshake() + std::vector<Step>{{call("2", "echo", R"({"progressToken":"p"})"), 0},
                                                   {call("3", "echo", R"({"progressToken":"p"})"), 0},
                                                   {cancel("2"), 0}, {cancel("3"), 0}},
                   {{"progress-token-unique", "FAILURE"}}},
        SessionRow{"progress_tokens_distinct",
                   {},
                   handshake() + std::vector<Step>{{call("2", "echo", R"({"progressToken":"p"})"), 1},
                                                   {call("3", "echo", R"({"progressToken":"p"})"), 1}},
                   {{"progress-token-unique", "SUCCESS"}}},
        SessionRow{"tools_refreshed",
                   {"tools/call:list-changed"},
                   handshake() + std::vector<Step>{{call("2"), 2}, {request("3", "tools/list"), 1}},
                   {{"tools-refreshed", "SUCCESS"}}},
        SessionRow{"tools_not_refreshed",
                   {"tools/call:list-changed"},
                   handshake() + std::vector<Step>{{call("2"), 2}},
                   {{"tools-refreshed", "INFO"}}},
        SessionRow{"unknown_revision_then_closed",
                   {"initialize:version:1999-01-01"},
                   {{initialize(), 2}},
                   {{"version-disconnect", "SUCCESS"}, {"initialized-sent", "SKIPPED"}}},
        SessionRow{"unknown_revision_then_a_request",
                   {"initialize:version:1999-01-01"},
                   {{initialize(), 2}, {request("2", "tools/list"), 1}},
                   {{"version-disconnect", "WARNING"}}},
        SessionRow{"rejected_version_then_closed",
                   {"initialize:reject-version"},
                   {{initialize(), 2}},
                   {{"version-disconnect", "SUCCESS"}}},
        SessionRow{"unknown_tool",
                   {},
                   handshake() + std::vector<Step>{{call("2", "nope"), 1}},
                   {{"tool-call-valid", "FAILURE"}}},
        SessionRow{"reply_recorded_cut_past_16_mib_still_answers_its_request",
                   {"tools/call:pad:17000000"},
                   handshake() + std::vector<Step>{{call("2"), 1}},
                   {{"cancel-on-timeout", "SKIPPED"}}},
        SessionRow{"modern_good_session",
                   {"--era", "modern"},
                   {{modern("1", "server/discover"), 1},
                    {modern("2", "tools/list"), 1},
                    {modern_call("3"), 1}},
                   {{"modern-meta", "SUCCESS"},
                    {"modern-version-offered", "SUCCESS"},
                    {"discover-once", "SUCCESS"},
                    {"no-initialize-after-modern", "SUCCESS"},
                    {"initialize-first", "SKIPPED"},
                    {"initialized-sent", "SKIPPED"},
                    {"jsonrpc-envelope", "SUCCESS"},
                    {"tool-call-valid", "SUCCESS"}},
                   27},
        SessionRow{"modern_request_without_meta",
                   {"--era", "modern"},
                   {{request("1", "tools/list"), 1}},
                   {{"modern-meta", "FAILURE"}, {"initialize-first", "SKIPPED"}},
                   27},
        SessionRow{"modern_version_not_offered",
                   {"--era", "modern"},
                   {{modern("1", "server/discover"), 1}, {modern_call("2", "2025-01-01"), 1}},
                   {{"modern-version-offered", "FAILURE"}, {"modern-meta", "SUCCESS"}},
                   27},
        SessionRow{"unknown_version_retried_with_an_offered_one",
                   {"--era", "modern"},
                   {{modern_call("1", "2030-01-01"), 1}, {modern_call("2"), 1}},
                   {{"modern-version-offered", "SUCCESS"},
                    {"no-initialize-after-modern", "SUCCESS"}},
                   27},
        SessionRow{"listed_version_is_what_counts",
                   {"--era", "modern", "server/discover:supported:2030-01-01"},
                   {{modern("1", "server/discover"), 1}, {modern_call("2"), 1}},
                   {{"modern-version-offered", "FAILURE"}},
                   27},
        SessionRow{"discover_twice",
                   {"--era", "modern"},
                   {{modern("1", "server/discover"), 1}, {modern("2", "server/discover"), 1}},
                   {{"discover-once", "WARNING"}},
                   27},
        SessionRow{"dual_initialize_after_a_discover_result",
                   {"--era", "dual"},
                   {{modern("1", "server/discover"), 1}, {initialize("2"), 2}},
                   {{"no-initialize-after-modern", "FAILURE"}},
                   27},
        SessionRow{"dual_legacy_client",
                   {"--era", "dual"},
                   handshake() + std::vector<Step>{{call("2"), 1}},
                   {{"initialize-first", "SUCCESS"},
                    {"initialized-sent", "SUCCESS"},
                    {"modern-meta", "SKIPPED"},
                    {"discover-once", "SKIPPED"},
                    {"no-initialize-after-modern", "SKIPPED"}},
                   27},
        SessionRow{"dual_modern_client_keeps_the_handshake_rules_quiet",
                   {"--era", "dual"},
                   {{modern("1", "server/discover"), 1}, {modern_call("2"), 1}},
                   {{"initialize-first", "SKIPPED"},
                    {"initialized-sent", "SKIPPED"},
                    {"no-requests-before-init-reply", "SKIPPED"},
                    {"modern-meta", "SUCCESS"}},
                   27},
        SessionRow{"legacy_probe_before_initialize",
                   {},
                   std::vector<Step>{{modern("0", "server/discover"), 1}} + handshake() +
                       std::vector<Step>{{call("2"), 1}},
                   {{"initialize-first", "INFO"},
                    {"request-id-unique", "SUCCESS"},
                    {"discover-first", "SUCCESS"},
                    {"discover-names-version", "SUCCESS"},
                    {"legacy-fallback", "SUCCESS"}}},
        SessionRow{"modern_era_legacy_only_client",
                   {"--era", "modern"},
                   {{initialize(), 1}},
                   {{"modern-meta", "SKIPPED"},
                    {"no-initialize-after-modern", "SKIPPED"},
                    {"initialize-first", "SKIPPED"},
                    {"jsonrpc-envelope", "SUCCESS"}},
                   27}),
    [](const testing::TestParamInfo<SessionRow>& info) { return info.param.name; });

// --- The journal under faults ------------------------------------------------

// The file's bytes; empty while it does not exist.
std::string file_text(const std::string& path) {
  // Binary mode keeps the closing line feed as it is in the file, which the caller tests for. A
  // stream that failed to open is at its end at once, hence the empty string.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Waits (two seconds at most) until the journal holds an event `name`: a
// signal is recorded by the journal's own thread, a moment after it lands.
bool wait_for_event(const std::string& journal, const std::string& name) {
  // 200 sleeps of 10 ms make the two seconds. The whole journal is parsed anew on each turn, so
  // the time for that comes on top.
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> names = event_names(read_journal(journal));
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    usleep(10000);
  }
  return false;
}

// Only answers the question: GTEST_SKIP returns from the function it stands in, so each test that
// sends a signal has to skip for itself.
bool skip_signals() {
  return !server_launcher().empty() || faults_is_windows_program();
}

TEST(JournalFaults, SigkillLeavesEveryLineReadAndNoExit) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal}));
  ASSERT_TRUE(session.send(initialize()));
  // Reading both lines of initialize's answer before the call is sent fixes the order in the
  // journal: both write events come before the second read.
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.send(call("2")));
  ASSERT_TRUE(session.read_line());
  ::kill(session.pid(), SIGKILL);
  EXPECT_TRUE(session.finish(false).killed_by(SIGKILL));
  const std::vector<std::string> names = event_names(read_journal(journal));
  // The initialize line gives one read, two checks settled at once and two writes, one for each
  // line of output. The second read is the call. Events after it are left open here, so that
  // further checks would not break the comparison.
  const std::vector<std::string> expected_prefix = {"start", "read", "check", "check",
                                                    "write", "write", "read"};
  ASSERT_GE(names.size(), expected_prefix.size());
  EXPECT_TRUE(std::equal(expected_prefix.begin(), expected_prefix.end(), names.begin()));
  EXPECT_EQ(std::count(names.begin(), names.end(), "exit"), 0);
  // SIGKILL leaves the process no time to flush anything. The client already holds the call's
  // reply, so this asks that a write event reach the file no later than its line reaches the
  // client.
  EXPECT_EQ(names.back(), "write");
}

// The start event goes out with the first line's events when that line is
// already there; a companion left waiting for its first line has written it
// before it waits, and a SIGKILL then leaves it.
TEST(JournalFaults, SigkillWhileWaitingForTheFirstLineLeavesTheStart) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal}));
  // Two seconds at most for the file to hold a whole line.
  for (int i = 0; i < 200 && !file_text(journal).ends_with('\n'); ++i) usleep(10000);
  ::kill(session.pid(), SIGKILL);
  EXPECT_TRUE(session.finish(false).killed_by(SIGKILL));
  EXPECT_EQ(event_names(read_journal(journal)), std::vector<std::string>{"start"});
}

TEST(JournalFaults, SigtermIsRecordedWithTheOpenChecksAndEndsTheProcess) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal}));
  // The initialized notification is not sent in this test, so its check is still open when the
  // signal comes and has to be settled then.
  ASSERT_TRUE(session.send(initialize()));
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.read_line());
  ::kill(session.pid(), SIGTERM);
  // Asks for death by the signal, not for an exit with some status: after the recording SIGTERM
  // must still take effect, so that the parent sees the true cause.
  EXPECT_TRUE(session.finish(false).killed_by(SIGTERM));
  const std::vector<json::Value> events = read_journal(journal);
  const std::vector<std::string> names = event_names(events);
  const auto signal = std::find(names.begin(), names.end(), "signal");
  ASSERT_NE(signal, names.end());
  // Relies on names holding one entry for each event in the same order, so that a position in one
  // is an index into the other.
  EXPECT_EQ(json::object_get(events[signal - names.begin()], "signal")->as_string(), "SIGTERM");
  // The signal settles the open checks too: the session gets the same 23 as one that ends
  // normally.
  EXPECT_EQ(check_statuses(events).size(), 23U);
  // The client sent SIGTERM with standard input still open, which earns a warning. With the input
  // closed first, the same signal gives SUCCESS, as the test of the stalled stub shows.
  EXPECT_EQ(check_statuses(events).at("shutdown"), "WARNING");
  EXPECT_EQ(check_statuses(events).at("initialized-sent"), "FAILURE");
  EXPECT_EQ(std::count(names.begin(), names.end(), "exit"), 0);
}

// The watcher of signals is started only once the process could wait; a
// SIGTERM that comes while the first read waits for the client is recorded.
TEST(JournalFaults, SigtermBeforeAnyInputIsRecorded) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal}));
  // That the file exists shows only that the journal has been opened, not that the stub has
  // reached its first read; the fixed sleep below allows for the rest.
  for (int i = 0; i < 200 && !std::filesystem::exists(journal); ++i) usleep(10000);
  usleep(50000);  // past the start event, into the first read
  ::kill(session.pid(), SIGTERM);
  EXPECT_TRUE(session.finish(false).killed_by(SIGTERM));
  const std::vector<json::Value> events = read_journal(journal);
  const std::vector<std::string> names = event_names(events);
  EXPECT_EQ(std::count(names.begin(), names.end(), "signal"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "read"), 0);
  EXPECT_EQ(check_statuses(events).at("shutdown"), "WARNING");
}

// A client that pipelines: replies held back while its next line is already
// read leave as the same bytes, each write event after the read of its
// request, and the write events are exactly the lines on standard output.
TEST(JournalFaults, PipelinedRepliesAreTheSameBytesEachAfterItsRead) {
  std::string input = initialize("0") + kInitialized;
  for (int id = 1; id <= 3000; ++id) input += call(std::to_string(id));
  const std::string journal = journal_directory() + "/j.ndjson";
  // The run without a journal supplies the reference bytes: keeping a journal must not change what
  // the client sees.
  const Outcome plain = run_child(program_setup(faults_path(), {}), input);
  const Outcome journalled = run_child(program_setup(faults_path(), {"--journal", journal}), input);
  ASSERT_TRUE(journalled.exited_with(0)) << journalled;
  EXPECT_EQ(journalled.out, plain.out);
  std::set<std::string> ids_read;
  // Standard output rebuilt from the write events in file order. Each event holds its line without
  // the line feed, which is added back.
  std::string written;
  for (const json::Value& event : read_journal(journal)) {
    const std::string& name = json::object_get(event, "event")->as_string();
    if (name != "read" && name != "write") continue;
    const std::string& text = json::object_get(event, "line")->as_string();
    const std::optional<json::Value> message = json::parse_json_text(text);
    ASSERT_TRUE(message.has_value()) << text;
    const json::Value* id = json::object_get(*message, "id");
    // Compact JSON text keeps the number 1 apart from the string "1", and a message without an id
    // gives the empty string.
    const std::string id_text = id == nullptr ? "" : json::to_compact_string(*id);
    if (name == "read") {
      ids_read.insert(id_text);
    } else {
      written += text + "\n";
      if (id == nullptr) continue;  // a notification of the stub's
      // Events are visited in file order, so an id is in the set only if its read stands earlier
      // in the journal than this write. A reply recorded ahead of its request fails here.
      EXPECT_TRUE(ids_read.contains(id_text)) << "reply to " << id_text << " before its read";
    }
  }
  // Comparing the whole text covers both directions: a line written but not recorded, and a line
  // recorded but not written.
  EXPECT_EQ(written, journalled.out);
}

// A client that sends its probe, initialize and what follows at once: the
// lines before initialize's reply is written are told apart from those
// after it, although the probe's line was kept to be recorded later.
TEST(JournalFaults, PipelinedInitializeIsJudgedBeforeItsReplyLeaves) {
  const std::string journal = journal_directory() + "/j.ndjson";
  const std::string input = modern("0", "server/discover") + initialize("1") + kInitialized + call("2");
  ChildSetup setup = program_setup(faults_path(), {"--journal", journal});
  setup.input = InputMode::preloaded;  // all four lines there before the first read
  const Outcome outcome = run_child(setup, input);
  ASSERT_TRUE(outcome.exited_with(0)) << outcome;
  std::vector<bool> early;  // per read event: beforeInitializeReply
  for (const json::Value& event : read_journal(journal)) {
    if (json::object_get(event, "event")->as_string() != "read") continue;
    const json::Value* flag = json::object_get(event, "beforeInitializeReply");
    early.push_back(flag != nullptr && flag->as_boolean());
  }
  // The reads are the probe, initialize, the initialized notification and the call. The probe and
  // initialize itself do not count as early; the two lines after it were read while its reply had
  // not yet left, so they do. An event without the member counts as false.
  EXPECT_EQ(early, (std::vector<bool>{false, false, true, true}));
  EXPECT_EQ(check_statuses(read_journal(journal)).at("initialize-first"), "INFO");
}

// A client far ahead of the replies it reads: its lines are recorded on the
// journal's second thread while the stub answers the next ones, and the
// stub ends up waiting to write with lines read and not yet recorded. A
// SIGTERM then records every line read, once each and in order, before the
// signal; ignored, the session goes on and no line is recorded twice.
struct PipelinedSignalRow {
  std::string name;
  std::vector<std::string> faults;
  // Chooses the half of the test that runs after the signal. It must be false for a row whose
  // faults make the stub ignore SIGTERM, as the test would otherwise expect the process to die.
  bool ends_the_process = true;
};

void PrintTo(const PipelinedSignalRow& row, std::ostream* os) { *os << row.name; }

class PipelinedSignal : public testing::TestWithParam<PipelinedSignalRow> {};

// The ids of the read events after the handshake, and the position of the
// signal event among all events.
struct ReadsAndSignal {
  // The ids of tools/call requests as compact JSON text, in the order of their read events;
  // duplicates are kept, so a line recorded twice shows up.
  std::vector<std::string> ids;
  std::size_t last_read = 0;
  // Stays 0 when there is no signal event. The test's comparison then fails, as no unsigned
  // position is less than 0.
  std::size_t signal = 0;
};

// One pass over the events. last_read moves on with every read event, whatever its method, while
// ids takes tools/call alone, so the handshake lines count for the position but not for the list.
ReadsAndSignal reads_and_signal(const std::vector<json::Value>& events) {
  ReadsAndSignal found;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string& name = json::object_get(events[i], "event")->as_string();
    if (name == "signal") found.signal = i;
    if (name != "read") continue;
    found.last_read = i;
    const std::optional<json::Value> message =
        json::parse_json_text(json::object_get(events[i], "line")->as_string());
    const json::Value* method = message ? json::object_get(*message, "method") : nullptr;
    // A line that is not JSON or has no method is passed over here as well. Were a call recorded
    // damaged, its id would be missing from the list and the comparison with the expected ids
    // would fail.
    if (method == nullptr || method->as_string() != "tools/call") continue;
    found.ids.push_back(json::to_compact_string(*json::object_get(*message, "id")));
  }
  return found;
}

TEST_P(PipelinedSignal, EveryLineReadIsRecordedOnceInOrder) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const PipelinedSignalRow& row = GetParam();
  const std::string journal = journal_directory() + "/j.ndjson";
  std::vector<std::string> arguments = {"--journal", journal};
  arguments.insert(arguments.end(), row.faults.begin(), row.faults.end());
  ChildSetup setup = program_setup(faults_path(), arguments);
  // Each reply four times the length of its request, with the prefix.
  setup.env.push_back("STUB_PREFIX=" + std::string(300, 'p'));
  ServerSession session(setup);
  ASSERT_TRUE(session.send(initialize("0") + kInitialized));
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.read_line());
  // Less than the input pipe takes, in one write, so that the stub reads
  // them all at once; more replies than the output pipe takes, so that the
  // stub ends up waiting with lines read and not answered.
  constexpr int kCalls = 500;
  std::string calls;
  for (int id = 1; id <= kCalls; ++id) calls += call(std::to_string(id));
  // Each call is 97 bytes plus the digits of its id: 500 times 97 is 48500, and the ids 1 to 500
  // add 1392, so 49892 bytes in all. Longer arguments or more calls would have to stay under this
  // limit.
  ASSERT_LT(calls.size(), 60000U);
  ASSERT_TRUE(session.send(calls, calls.size()));
  // The stub can be stuck with some room left in the pipe that is too small for its next line, so
  // 4096 bytes below capacity already counts as full. The prefixes alone, 500 times 300 bytes,
  // make 150000 bytes of replies.
  const std::size_t full = session.output_pipe_capacity() - 4096;
  for (int i = 0; i < 200 && session.unread_output_bytes() < full; ++i) usleep(10000);
  // Without a full pipe the signal would find a stub that is not held up, and the test would pass
  // without reaching the case it is about.
  ASSERT_GE(session.unread_output_bytes(), full);
  usleep(200000);  // the rest of the lines read, the stub waiting to write
  ::kill(session.pid(), SIGTERM);
  // No reply to a call has been taken from the pipe up to here, so the signal has to be recorded
  // while the stub's output is still held up. Reading replies earlier would let it go on by
  // itself.
  ASSERT_TRUE(wait_for_event(journal, "signal"));

  std::vector<std::string> expected;
  for (int id = 1; id <= kCalls; ++id) expected.push_back(std::to_string(id));
  if (row.ends_the_process) {
    EXPECT_TRUE(session.finish(false).killed_by(SIGTERM));
    const std::vector<json::Value> events = read_journal(journal);
    const ReadsAndSignal found = reads_and_signal(events);
    // All read at once: the first replies written, the next waiting to be,
    // the last answered and held while the stub waits.
    EXPECT_EQ(found.ids, expected);
    // The id list alone would not show this: it is the same whether the last reads stand before or
    // after the signal.
    EXPECT_LT(found.last_read, found.signal) << "a line recorded after the signal";
    return;
  }
  // Reading the replies makes room in the pipe and sets the stub going again. The count stops at
  // 500, so the loop does not wait for a line that will not come.
  int replies = 0;
  while (replies < kCalls && session.read_line()) ++replies;
  EXPECT_EQ(replies, kCalls) << "still serving after the ignored SIGTERM";
  EXPECT_TRUE(session.finish().exited_with(0));
  const std::vector<json::Value> events = read_journal(journal);
  // The lines that the signal forced into the journal must not be recorded again once the stub
  // goes on; a second copy would make this list longer than the expected one.
  EXPECT_EQ(reads_and_signal(events).ids, expected);
  EXPECT_EQ(event_names(events).back(), "exit");
}

INSTANTIATE_TEST_SUITE_P(
    JournalFaults, PipelinedSignal,
    testing::Values(PipelinedSignalRow{"sigterm_ends_it", {}, true},
                    PipelinedSignalRow{"sigterm_ignored", {"start:ignore-sigterm"}, false}),
    [](const testing::TestParamInfo<PipelinedSignalRow>& info) { return info.param.name; });

// Input closed, then SIGKILL while the stub lingers (it could still have
// exited on a SIGTERM): no shutdown check is recorded live, and the report
// reads it back from the journal as a warning.
TEST(JournalFaults, SigkillAfterTheEndOfInputIsNoCleanShutdown) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal, "eof:linger"}));
  ASSERT_TRUE(session.send(initialize()));
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.read_line());
  session.close_input();
  // The kill has to wait for the eof event. Sent earlier, it could leave a journal that looks like
  // a process killed with its input still open, which the report words differently.
  ASSERT_TRUE(wait_for_event(journal, "eof"));
  ::kill(session.pid(), SIGKILL);
  EXPECT_TRUE(session.finish(false).killed_by(SIGKILL));
  EXPECT_FALSE(check_statuses(read_journal(journal)).contains("shutdown"));
  const Outcome report = run_child(program_setup(VANTIX_REPORT_PATH, {journal}));
  EXPECT_NE(report.out.find("WARNING"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("killed after the end of input"), std::string::npos) << report.out;
}

TEST(JournalFaults, IgnoredSigtermIsRecordedAndTheSessionGoesOn) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(
      program_setup(faults_path(), {"--journal", journal, "start:ignore-sigterm"}));
  ASSERT_TRUE(session.send(initialize()));
  // Only the first of initialize's two lines is read before the signal. The second is taken
  // afterwards, so the signal must not cost the client a line already under way.
  ASSERT_TRUE(session.read_line());
  ::kill(session.pid(), SIGTERM);
  ASSERT_TRUE(wait_for_event(journal, "signal"));
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.send(request("2", "ping")));
  ASSERT_TRUE(session.read_line()) << "still serving after SIGTERM";
  EXPECT_TRUE(session.finish().exited_with(0));
  const std::vector<std::string> names = event_names(read_journal(journal));
  // One signal gives one event, and the session still ends with an exit event, unlike one that
  // SIGTERM ended.
  EXPECT_EQ(std::count(names.begin(), names.end(), "signal"), 1);
  EXPECT_EQ(names.back(), "exit");
}

TEST(JournalFaults, StalledStubStillRecordsWhatTheClientSends) {
  if (skip_signals()) GTEST_SKIP() << "signals: not under an emulator or for a Windows program";
  const std::string journal = journal_directory() + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal, "tools/call:stall"}));
  ASSERT_TRUE(session.send(initialize() + kInitialized));
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.read_line());
  // Both lines go out together, so the cancel reaches a stub that is already stalled on the call,
  // or about to be.
  ASSERT_TRUE(session.send(call("2") + cancel("2")));
  session.close_input();
  // The eof event shows that the stalled stub went on reading to the end of its input, so the
  // cancel has been read before the signal is sent.
  ASSERT_TRUE(wait_for_event(journal, "eof"));
  ::kill(session.pid(), SIGTERM);
  EXPECT_TRUE(session.finish(false).killed_by(SIGTERM));
  const std::map<std::string, std::string> statuses = check_statuses(read_journal(journal));
  EXPECT_EQ(statuses.at("cancel-on-timeout"), "SUCCESS");
  // The input was closed before SIGTERM, so the shutdown is in order even though the process had
  // to be ended by a signal.
  EXPECT_EQ(statuses.at("shutdown"), "SUCCESS");
}

TEST(JournalFaults, SixteenProcessesOnOneJournalNeverInterleave) {
  // Windows appends each record whole through an append-only handle; Wine,
  // which runs the Windows build here, does not: records of processes
  // sharing the file were seen cut in two there, or overwritten.
  if (faults_is_windows_program()) {
    GTEST_SKIP() << "appends shared by processes are not atomic under Wine";
  }
  const std::string journal = journal_directory() + "/shared.ndjson";
  // Pointers let the vector grow without moving a session that already runs a child process.
  std::vector<std::unique_ptr<ServerSession>> sessions;
  for (int i = 0; i < 16; ++i) {
    sessions.push_back(std::make_unique<ServerSession>(
        program_setup(faults_path(), {"--journal", journal})));
  }
  std::string input = initialize() + kInitialized;
  // Ids 2 to 39 make 38 calls. With initialize and the initialized notification each process reads
  // 40 lines, the number checked at the end.
  for (int id = 2; id < 40; ++id) input += call(std::to_string(id));
  // All sixteen get their input before the first one is finished, so that they write to the file
  // at the same time. Sending and finishing in one loop would run them one after another.
  for (auto& session : sessions) ASSERT_TRUE(session->send(input));
  for (auto& session : sessions) EXPECT_TRUE(session->finish().exited_with(0));
  const std::vector<json::Value> events = read_journal(journal);  // each line one object
  // Events of different processes may alternate in the file. Sorting them by pid keeps each
  // process's own order, which the checks below rely on.
  std::map<std::uint64_t, std::vector<std::string>> per_process;
  for (const json::Value& event : events) {
    per_process[json::object_get(event, "pid")->as_unsigned()].push_back(
        json::object_get(event, "event")->as_string());
  }
  ASSERT_EQ(per_process.size(), 16U);
  for (const auto& [pid, names] : per_process) {
    EXPECT_EQ(names.front(), "start") << pid;
    EXPECT_EQ(names.back(), "exit") << pid;
    EXPECT_EQ(std::count(names.begin(), names.end(), "read"), 40) << pid;
  }
}

TEST(JournalFaults, PidInThePathAndOwnerOnlyMode) {
  const std::string directory = journal_directory();
  const Outcome outcome = run_child(
      program_setup(faults_path(), {"--journal=" + directory + "/j-%p.ndjson"}), initialize());
  ASSERT_TRUE(outcome.exited_with(0)) << outcome;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1U);
  const std::vector<json::Value> events = read_journal(files[0].string());
  ASSERT_FALSE(events.empty());
  // The pid comes from the journal's own first event, so the file name is checked against the
  // process that wrote it and not against a launcher's pid.
  const std::string pid = std::to_string(json::object_get(events.front(), "pid")->as_unsigned());
  EXPECT_EQ(files[0].filename().string(), "j-" + pid + ".ndjson");
  if (!faults_is_windows_program()) {
    struct stat status {};
    ASSERT_EQ(::stat(files[0].c_str(), &status), 0);
    // The mask drops the file type and leaves the nine permission bits: 0600 is read and write for
    // the owner and nothing for the group or others.
    EXPECT_EQ(status.st_mode & 0777U, 0600U);
  }
}

TEST(JournalFaults, PathThatCannotBeOpenedIsAUsageError) {
  const Outcome outcome = run_child(
      program_setup(faults_path(), {"--journal", "/nonexistent-vantix-dir/j.ndjson"}),
      initialize());
  // The journal is opened before any request is served: initialize is waiting on the input, yet
  // standard output stays empty and the status is 2.
  EXPECT_TRUE(outcome.exited_with(2)) << outcome;
  EXPECT_EQ(outcome.out, "");
  // One line feed means one line of message, and it has to name the path that failed.
  EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  EXPECT_NE(outcome.err.find("/nonexistent-vantix-dir/j.ndjson"), std::string::npos);
}

TEST(JournalFaults, MissingPathIsAUsageError) {
  const Outcome outcome = run_child(program_setup(faults_path(), {"--journal"}), "");
  EXPECT_TRUE(outcome.exited_with(2)) << outcome;
  EXPECT_EQ(outcome.out, "");
}

TEST(JournalFaults, FullDiskCostsOneStderrLineNotTheSession) {
  // /dev/full can be opened for writing, but each write to it fails with no space left. This
  // reaches the failure after a successful open, unlike the test with a missing directory.
  if (faults_is_windows_program() || ::access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "needs /dev/full";
  }
  const Outcome with_journal = run_child(program_setup(faults_path(), {"--journal", "/dev/full"}),
                                         initialize() + kInitialized + call("2"));
  const Outcome without = run_child(program_setup(faults_path()),
                                    initialize() + kInitialized + call("2"));
  EXPECT_TRUE(with_journal.exited_with(0)) << with_journal;
  EXPECT_EQ(with_journal.out, without.out);
  // Several events fail to be written in this session, so a single line shows that the error is
  // reported once and not again for each event.
  EXPECT_EQ(std::count(with_journal.err.begin(), with_journal.err.end(), '\n'), 1)
      << with_journal.err;
}

}  // namespace
}  // namespace vantix::test

namespace vantix::test {
namespace {

// --- The report program ------------------------------------------------------

struct ReportRow {
  std::string name;
  std::string journal;  // the file's bytes
  // Options only; the test adds the journal's path after them.
  std::vector<std::string> args;
  // In the table 0 means nothing counted as a failure, 1 means that a check did, and 2 stands for
  // an unknown option or a line that is not a journal event.
  int status;
  std::string in_output;  // a piece its standard output or error must hold
};

void PrintTo(const ReportRow& row, std::ostream* os) { *os << row.name; }

class Report : public testing::TestWithParam<ReportRow> {};

// The pid is 7, as in kStart and kExit, so that the report takes the three as one session. The
// line feed stands in a literal of its own because a raw string would hold the backslash and the n
// as two characters.
std::string check_event(std::string_view id, std::string_view status) {
  return R"({"t":1,"pid":7,"event":"check","check":{"id":")" + std::string(id) +
         R"(","status":")" + std::string(status) +
         R"(","description":"d","specReferences":[],"details":{}}})" + "\n";
}
const std::string kStart = R"({"t":0,"pid":7,"event":"start","args":[]})" "\n";
const std::string kExit = R"({"t":2,"pid":7,"event":"exit","status":0})" "\n";

TEST_P(Report, ExitStatusAndWhatItSays) {
  const ReportRow& row = GetParam();
  const std::string journal = journal_directory() + "/j.ndjson";
  {
    // The inner block closes the stream, which flushes it, before the report program opens the
    // file. Binary mode matters for the rows about cut lines: the file must hold exactly the row's
    // bytes.
    std::ofstream file(journal, std::ios::binary);
    file << row.journal;
  }
  std::vector<std::string> args = row.args;
  args.push_back(journal);
  ChildSetup setup = program_setup(VANTIX_REPORT_PATH, args);
  if (!server_launcher().empty() || faults_is_windows_program()) {
    GTEST_SKIP() << "the report program is run natively only";
  }
  const Outcome outcome = run_child(setup);
  EXPECT_TRUE(outcome.exited_with(row.status)) << outcome;
  // Both streams are searched as one text, so a row need not say whether its piece is a report
  // line or an error message.
  EXPECT_NE((outcome.out + outcome.err).find(row.in_output), std::string::npos) << outcome;
}

// The rows pair up to fix the exit status. A FAILURE gives 1, but 0 once --allow names its check;
// a WARNING gives 0, but 1 under --strict; a session without an exit event is told in words and
// still gives 0. Line numbers in messages count from 1, so a bad line right after kStart is
// reported as 2. A cut line is accepted only at the very end of the file: the same kind of
// fragment followed by a line feed is an error.
INSTANTIATE_TEST_SUITE_P(
    Journals, Report,
    testing::Values(
        ReportRow{"all_kept", kStart + check_event("utf8", "SUCCESS") + kExit, {}, 0,
                  "SUCCESS  utf8"},
        ReportRow{"a_failure", kStart + check_event("utf8", "FAILURE") + kExit, {}, 1,
                  "FAILURE  utf8"},
        ReportRow{"an_allowed_failure", kStart + check_event("utf8", "FAILURE") + kExit,
                  {"--allow", "utf8"}, 0, "(allowed)"},
        ReportRow{"a_warning", kStart + check_event("shutdown", "WARNING") + kExit, {}, 0,
                  "WARNING"},
        ReportRow{"a_warning_when_strict", kStart + check_event("shutdown", "WARNING") + kExit,
                  {"--strict"}, 1, "WARNING"},
        ReportRow{"killed_with_input_open", kStart + check_event("utf8", "SUCCESS"), {}, 0,
                  "killed while standard input was still open"},
        // A last line without a line feed: a whole event is read, a cut one
        // marks its pid's session incomplete, or, with the pid cut too,
        // every session that recorded no end.
        ReportRow{"a_whole_last_event_without_line_feed",
                  kStart + kExit.substr(0, kExit.size() - 1), {}, 0, "ended by exit 0\n"},
        ReportRow{"a_cut_last_line", kStart + R"({"t":1,"pid":7,"event":"re)", {}, 0,
                  "pid 7: no exit recorded (killed); the journal is incomplete"},
        ReportRow{"a_cut_line_of_another_pid",
                  kStart + R"({"t":1,"pid":8,"event":"start"})" "\n" + kExit + R"({"t":3,"pid":8,"ev)",
                  {}, 0, "pid 7: ended by exit 0\n"},
        ReportRow{"a_line_cut_in_its_pid",
                  kStart + R"({"t":1,"pid":8,"event":"start"})" "\n" + kExit + R"({"t":3,"pid":)",
                  {}, 0, "pid 8: no exit recorded (killed); the journal is incomplete"},
        ReportRow{"a_cut_line_before_a_line_feed", kStart + R"({"t":1,"pid":7,"ev)" "\n" + kExit, {}, 2,
                  "j.ndjson:2: not a journal event"},
        ReportRow{"a_signal_not_ignored",
                  kStart + R"({"t":1,"pid":7,"event":"signal","signal":"SIGTERM","ignored":false})" "\n",
                  {}, 0, "pid 7: ended by SIGTERM"},
        ReportRow{"corrupt_line", kStart + "not json\n" + kExit, {}, 2,
                  "j.ndjson:2: not a journal event"},
        ReportRow{"no_such_option", kStart + kExit, {"--frobnicate"}, 2, "unknown option"},
        ReportRow{"version", kStart + kExit, {"--version"}, 0,
                  "pellory_vantix_report " VANTIX_PROJECT_VERSION "\n"}),
    [](const testing::TestParamInfo<ReportRow>& info) { return info.param.name; });

// A plain TEST although a fixture of the same name exists: the rows above are registered under
// Journals/Report, so the two do not meet. Here the journal comes from a real session, not from
// handwritten lines.
TEST(Report, ReadsTheCompanionsJournalAndWritesJsonAndJunit) {
  // The report is the native build: a launcher for a foreign companion
  // (qemu, Wine) cannot start it.
  if (!server_launcher().empty() || faults_is_windows_program()) {
    GTEST_SKIP() << "the report program is run natively only";
  }
  const std::string directory = journal_directory();
  const std::string journal = directory + "/j.ndjson";
  ServerSession session(program_setup(faults_path(), {"--journal", journal}));
  ASSERT_TRUE(session.send(initialize()));
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.read_line());
  ASSERT_TRUE(session.send(kInitialized));
  ASSERT_TRUE(session.finish().exited_with(0));
  const Outcome outcome = run_child(program_setup(
      VANTIX_REPORT_PATH,
      {"--json", directory + "/checks.json", "--junit", directory + "/junit.xml", journal}));
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;  // a warning or a skip is no failure
  std::ifstream json_file(directory + "/checks.json");
  const std::string json_text((std::istreambuf_iterator<char>(json_file)), {});
  const std::optional<json::Value> checks = json::parse_json_text(json_text);
  // Fatal, because the next line uses the parsed value as an array.
  ASSERT_TRUE(checks && checks->is_array());
  EXPECT_EQ(checks->as_array().size(), 23U);
  std::ifstream junit_file(directory + "/junit.xml");
  const std::string junit((std::istreambuf_iterator<char>(junit_file)), {});
  // Of the 28 line feeds, 23 answer to the checks and five to the lines around them. The sum holds
  // only while each check takes one line, so a new check or another layout changes it.
  EXPECT_EQ(std::count(junit.begin(), junit.end(), '\n'), 23 + 5);
}

}  // namespace
}  // namespace vantix::test
