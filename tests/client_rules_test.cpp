// Every client rule on its own: a table of scripted sessions per rule (the
// client's lines, the stub's lines, faults, the end), each naming the status
// the rule must end with, run through the checks in process. The journal's
// process tests prove the same checks live.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/client_checks.h"
#include "checks/details.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "stub/era.h"
#include "stub/request_meta.h"

namespace vantix::checks {
namespace {

// One event of a scripted session.
struct Event {
  // The last four kinds end a session in run(). `eof` and `cut_input` both report the end of the
  // input, the first as closed by the client and the second as not; `stub_end` is the stub
  // leaving, `signal` a signal reaching it.
  enum class Kind { client, server, fault, eof, cut_input, stub_end, signal };
  Kind kind = Kind::client;
  std::string text;  // the line, the fault's action or the signal's name
  bool crlf = false;
  bool early = false;        // sent before the initialize reply
  std::uint64_t message = 0;  // the message a fault struck
  // With the default, events fall at 1, 2, 3 ms and so on, which lets a test name the exact time
  // of a decision.
  double pause = 1;          // milliseconds before the event
};

Event event(Event::Kind kind, std::string text = {}) {
  Event made;
  made.kind = kind;
  made.text = std::move(text);
  return made;
}
Event client(std::string text) { return event(Event::Kind::client, std::move(text)); }
// Sets the flag that the line's bytes came before the reply to initialize. The place in the script
// stays as written, so a row has to put the line ahead of the reply itself.
Event early(std::string text) {
  Event made = client(std::move(text));
  made.early = true;
  return made;
}
// Sets the flag alone; the text carries no carriage return, as the checks are told of the line end
// apart from the line.
Event crlf(std::string text) {
  Event made = client(std::move(text));
  made.crlf = true;
  return made;
}
// The pause replaces the default of 1 ms. A line given 6000 arrives 6000 ms after the event before
// it, with no real waiting.
Event late(std::string text, double pause) {
  Event made = client(std::move(text));
  made.pause = pause;
  return made;
}
Event server(std::string text) { return event(Event::Kind::server, std::move(text)); }
Event fault(std::string action, std::uint64_t message) {
  Event made = event(Event::Kind::fault, std::move(action));
  made.message = message;
  return made;
}
Event eof() { return event(Event::Kind::eof); }
Event cut_input() { return event(Event::Kind::cut_input); }
Event stub_end() { return event(Event::Kind::stub_end); }
Event signal(std::string name) { return event(Event::Kind::signal, std::move(name)); }

// Messages, as clients and the stub write them.
std::string request(std::string_view id, std::string_view method, std::string_view params = "") {
  // The id and params are pasted in as raw JSON. `2` makes a number and `"a"` with its quotes a
  // string, while `null` or `2.5` let a row send an id the rules refuse. Empty params leave the
  // member out altogether.
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" + std::string(method) +
         "\"" + (params.empty() ? "" : R"(,"params":)" + std::string(params)) + "}";
}
// Like request() but without an id member, which is what makes the message a notification.
std::string notification(std::string_view method, std::string_view params = "") {
  return R"({"jsonrpc":"2.0","method":")" + std::string(method) + "\"" +
         (params.empty() ? "" : R"(,"params":)" + std::string(params)) + "}";
}
// The client info is raw JSON too, so a row can send an object with a member missing or something
// that is no object at all. The revision asked for is fixed at 2025-06-18; rows that need another
// build the request by hand.
std::string initialize(std::string_view id = "1",
                       std::string_view info = R"({"name":"t","version":"1"})") {
  return request(id, "initialize",
                 R"({"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":)" +
                     std::string(info) + "}");
}
const std::string kInitialized = notification("notifications/initialized");
// Gives the `_meta` object with the two members a modern request carries here: the revision and
// the client's capabilities, left empty.
std::string meta(std::string_view version = "2026-07-28") {
  return R"({"io.modelcontextprotocol/protocolVersion":")" + std::string(version) +
         R"(","io.modelcontextprotocol/clientCapabilities":{}})";
}
std::string modern(std::string_view id, std::string_view method,
                   std::string_view version = "2026-07-28") {
  return request(id, method, R"({"_meta":)" + meta(version) + "}");
}
// `extra` is pasted inside params right after the arguments, so it has to start with a comma:
// `,"_meta":{...}` adds a member beside `name` and `arguments`. The other defaults make the call
// that tool-call-valid accepts.
std::string call(std::string_view id, std::string_view arguments = R"({"text":"hi"})",
                 std::string_view name = "echo", std::string_view extra = "") {
  return request(id, "tools/call",
                 R"({"name":")" + std::string(name) + R"(","arguments":)" +
                     std::string(arguments) + std::string(extra) + "}");
}
// A tool call that carries `_meta`, added through the `extra` argument of call(). Its arguments
// stay the valid ones, so the version is what a row varies.
std::string modern_call(std::string_view id, std::string_view version = "2026-07-28") {
  return call(id, R"({"text":"hi"})", "echo", R"(,"_meta":)" + meta(version));
}
// The id is raw JSON here as well, so `2` and `"2"` give replies whose ids differ in type. The
// cancel rules are tested on exactly that difference.
std::string result(std::string_view id, std::string_view value = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":)" + std::string(value) +
         "}";
}
// The code is raw JSON and the message is fixed. `data` is left out when empty; rows about error
// -32022 use it to carry the list of supported revisions.
std::string error(std::string_view id, std::string_view code, std::string_view data = "") {
  return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"error":{"code":)" +
         std::string(code) + R"(,"message":"no")" +
         (data.empty() ? "" : R"(,"data":)" + std::string(data)) + "}}";
}
// By default answers with the revision that initialize() asks for. A row passes 2024-11-05 for an
// older revision or 1999-01-01 for one the client cannot speak. The tools capability is the only
// one declared.
std::string initialize_result(std::string_view id = "1", std::string_view version = "2025-06-18") {
  return result(id, R"({"protocolVersion":")" + std::string(version) +
                        R"(","capabilities":{"tools":{}},"serverInfo":{"name":"s","version":"1"}})");
}
// The versions are a raw JSON array, so `[]` stands for a result that offers nothing.
std::string discover_result(std::string_view id, std::string_view versions = R"(["2026-07-28"])") {
  return result(id, R"({"supportedVersions":)" + std::string(versions) + "}");
}
// Adds the quotes itself, unlike request(): the ping for `s1` is answered with an id written as
// `"s1"`, quotes included.
std::string server_ping(std::string_view id) { return request('"' + std::string(id) + '"', "ping"); }

// The legacy handshake: initialize, its reply, initialized.
std::vector<Event> handshake() {
  return {client(initialize()), server(initialize_result()), client(kInitialized)};
}
// Joins two scripts. An operator cannot take a bare braced list as its operand, which is why the
// rows spell out `std::vector<Event>{...}` around single events.
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of a rule's table. The status is compared with the text status_name() gives. The era
// comes before the evidence, so a row that wants evidence has to name its era too, even the
// default one.
struct Case {
  std::string name;
  std::vector<Event> script;
  std::string status;  // what the rule ends with
  stub::Era era = stub::Era::legacy;
  std::string evidence = "";  // found in the details or the message, when given
};

// Runs a script through the checks, ends it as the script says (or by the
// client closing the input, then the process exiting), and returns every
// decided check.
std::vector<CheckResult> run(const std::vector<Event>& script, stub::Era era) {
  // Each script gets fresh checks, so no ids, probes or revisions carry over from one row to the
  // next. The era is set before the first line is read.
  ClientChecks checks;
  checks.set_era(era);
  std::vector<CheckResult> decided;
  // Moves out whatever has been decided since the last call. Running it after each event keeps the
  // results in the order in which they were decided.
  const auto take = [&] {
    for (CheckResult& result : checks.take_decided()) decided.push_back(std::move(result));
  };
  double t = 0;
  bool ended = false;
  for (const Event& step : script) {
    const Event& event = step;
    // Time moves before the event is delivered, so the first event falls at 1 ms, not 0, unless it
    // sets its own pause.
    t += event.pause;
    switch (event.kind) {
      case Event::Kind::client:
        // Whether the line is valid UTF-8 is worked out from its bytes, not scripted: a row only
        // has to put a bad byte in the text. Lines are handed over as terminated in every script.
        checks.client_line({.text = event.text,
                            .crlf = event.crlf,
                            .unterminated = false,
                            .valid_utf8 = json::is_valid_utf8(event.text),
                            .before_initialize_reply = event.early},
                           t);
        break;
      case Event::Kind::server:
        checks.server_line(event.text, t);
        break;
      case Event::Kind::fault:
        checks.fault_struck(event.text, event.message, t);
        break;
      case Event::Kind::eof:
        // True says the client closed its input. The other end of input below passes false, for
        // input that stopped without the client closing it.
        checks.input_ended(true, t);
        ended = true;
        break;
      case Event::Kind::cut_input:
        checks.input_ended(false, t);
        ended = true;
        break;
      case Event::Kind::stub_end:
        checks.stub_ended_session(t);
        ended = true;
        break;
      case Event::Kind::signal:
        checks.signal_arrived(event.text, false, t);
        ended = true;
        break;
    }
    take();
  }
  // A script that names no end is taken as a client that closes its input 1 ms after its last
  // event. Most rows rely on this, and so an unanswered call or a missing message is judged as the
  // client's doing, not the stub's.
  if (!ended) checks.input_ended(true, ++t);
  // The stub's end is reported even when the script has already ended the session, twice when it
  // used `stub_end`. That must decide nothing a second time, or the count in check_table() would
  // be too high.
  checks.stub_ended_session(++t);
  take();
  return decided;
}

// Runs each row and looks at one rule alone. The other rules may end in any state, which is why
// many scripts leave out the handshake: initialize-first may fail there without touching the row.
void check_table(std::string_view rule_id, const std::vector<Case>& table) {
  for (const Case& row : table) {
    SCOPED_TRACE(std::string(rule_id) + " / " + row.name);
    const std::vector<CheckResult> decided = run(row.script, row.era);
    // The count guards the rest of the catalogue in each row: a rule left undecided or decided
    // twice shows up here, even if it is not the rule under test.
    EXPECT_EQ(decided.size(), rule_count(row.era)) << "every rule of the era, once";
    std::optional<CheckResult> found;
    for (const CheckResult& result : decided) {
      if (rule(result.rule).id == rule_id) found = result;
    }
    // A fatal check, because the next line reads the result. It leaves the function, so the later
    // rows of this table are not run; a wrong status or missing evidence lets them go on.
    ASSERT_TRUE(found.has_value()) << "not decided";
    EXPECT_EQ(status_name(found->status), row.status)
        << found->details << " " << found->error_message;
    if (!row.evidence.empty()) {
      // Evidence may sit in the details or in the error message, so the two are joined with a
      // space and searched as one text.
      EXPECT_NE((found->details + " " + found->error_message).find(row.evidence),
                std::string::npos)
          << found->details << " " << found->error_message;
    }
  }
}

// --- The catalogue -----------------------------------------------------------

// Event and check times: milliseconds to the microsecond, rounded half away
// from zero, trailing zeros dropped; what is not a time reads as 0.
TEST(Details, MillisecondsText) {
  // 0.0004 ms is under half a microsecond and gives 0, while 0.0005 is half and gives 0.001.
  // 9.9995 carries over to 10 and loses its zeros. The row for 1e20 expects 1000000000000000, a
  // ceiling and not the value; negative numbers, NaN and infinity give 0.
  const std::vector<std::pair<double, std::string>> table = {
      {0, "0"},
      {1.5, "1.5"},
      {12.3456, "12.346"},
      {0.0004, "0"},
      {0.0005, "0.001"},
      {2.0004999, "2"},
      {9.9995, "10"},
      {0.1, "0.1"},
      {1234567.000001, "1234567"},
      {1e20, "1000000000000000"},
      {-3, "0"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [t, text] : table) EXPECT_EQ(checks::milliseconds_text(t), text) << t;
}

TEST(Catalogue, EveryRuleHasItsIdDescriptionAndReference) {
  // Inserting into a set reports whether the id was new, so two rules that share an id fail at the
  // second one.
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    const Rule& each = rule(static_cast<RuleId>(i));
    EXPECT_TRUE(ids.insert(each.id).second) << each.id;
    EXPECT_FALSE(each.description.empty()) << each.id;
    EXPECT_FALSE(each.reference_id.empty()) << each.id;
    EXPECT_TRUE(rule_url(static_cast<RuleId>(i)).starts_with("https://")) << each.id;
    // The second citation's id and its URL must be both present or both absent. The printed page
    // tests only the id before it builds the link.
    EXPECT_EQ(each.also.id.empty(), also_url(static_cast<RuleId>(i)).empty()) << each.id;
    // Holds the list to the order of the enumerators: position i must be the rule that RuleId i
    // looks up.
    EXPECT_EQ(rules()[i].id, each.id);
  }
  // The loop above proves that the table agrees with itself, not that an enumerator means the
  // right rule. These three pin names to ids at chosen places, so an entry that slips by one is
  // noticed.
  EXPECT_EQ(rule(RuleId::initialize_first).id, "initialize-first");
  EXPECT_EQ(rule(RuleId::shutdown).id, "shutdown");
  EXPECT_EQ(rule(RuleId::legacy_fallback).id, "legacy-fallback");
  // A legacy session decides a smaller set, while modern and dual sessions decide the whole
  // catalogue. check_table() measures each row against these counts.
  EXPECT_EQ(rule_count(stub::Era::legacy), kLegacyRuleCount);
  EXPECT_EQ(rule_count(stub::Era::modern), kRuleCount);
  EXPECT_EQ(rule_count(stub::Era::dual), kRuleCount);
}

// Reads a file below the source directory that the build passes in. One that cannot be opened
// comes back empty, which the caller has to test for.
std::string source_file(const std::string& path) {
  std::ifstream file(std::string(VANTIX_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The manual and the npm types list the rules the catalogue has, so they
// cannot drift apart.
TEST(Catalogue, TheManualAndTheTypesNameEveryRule) {
  const std::string manual = source_file("man/pellory_vantix_faults.1");
  const std::string types = source_file("npm/pellory-vantix/index.d.ts");
  // Stops here if a file was not found. Otherwise the loop below would report each rule as missing
  // and hide the real cause.
  ASSERT_FALSE(manual.empty());
  ASSERT_FALSE(types.empty());
  for (const Rule& each : rules()) {
    // The newline after the id and the quotes around it in the types make the match exact. An id
    // that merely begins another rule's id would otherwise be found inside the longer one.
    EXPECT_NE(manual.find(".It Sy " + std::string(each.id) + "\n"), std::string::npos) << each.id;
    EXPECT_NE(types.find("'" + std::string(each.id) + "'"), std::string::npos) << each.id;
  }
  // The manual also gives the two counts in prose, so adding a rule means changing those sentences
  // as well as the list.
  EXPECT_NE(manual.find("(" + std::to_string(kRuleCount) + " in all)"), std::string::npos);
  EXPECT_NE(manual.find(std::to_string(kLegacyRuleCount) + " checks in every session"),
            std::string::npos);
}

// --- The legacy handshake ----------------------------------------------------

TEST(Rule, InitializeFirst) {
  check_table("initialize-first",
              {{"initialize first", handshake(), "SUCCESS"},
               {"a ping first", std::vector<Event>{client(request("0", "ping"))} + handshake(),
                "SUCCESS"},
               {"a probe first: INFO, the probe's line kept",
                std::vector<Event>{client(modern("0", "server/discover")),
                                   server(error("0", "-32601"))} +
                    handshake(),
                "INFO", stub::Era::legacy, R"({"line":2,"probeLine":1})"},
               {"a probe and a ping, then initialize: the message names both lines",
                std::vector<Event>{client(modern("0", "server/discover")),
                                   server(error("0", "-32601")), client(request("p", "ping"))} +
                    handshake(),
                "INFO", stub::Era::legacy,
                "server/discover first (line 1), as the 2026-07-28 stdio backward-compatibility "
                "text recommends, then sent initialize (line 3)"},
               {"a probe given up on and cancelled, then initialize: INFO",
                std::vector<Event>{client(modern("0", "server/discover")),
                                   client(notification("notifications/cancelled",
                                                       R"({"requestId":"0"})"))} +
                    handshake(),
                "INFO", stub::Era::legacy, R"({"line":3,"probeLine":1})"},
               {"a probe given up on and cancelled, then nothing",
                {client(modern("0", "server/discover")),
                 client(notification("notifications/cancelled", R"({"requestId":"0"})"))},
                "SKIPPED"},
               {"a cancellation with no probe before it",
                {client(notification("notifications/cancelled", R"({"requestId":"0"})"))},
                "FAILURE"},
               {"a probe, then tools/list",
                {client(modern("0", "server/discover")), server(error("0", "-32601")),
                 client(request("1", "tools/list"))},
                "FAILURE", stub::Era::legacy, R"("probeLine":1)"},
               {"tools/list first", {client(request("1", "tools/list"))}, "FAILURE"},
               {"a response first", {client(result("7"))}, "FAILURE"},
               {"nothing sent", {}, "SKIPPED"},
               {"only a probe", {client(modern("0", "server/discover"))}, "SKIPPED"},
               {"modern era", handshake(), "SKIPPED", stub::Era::modern}});
}

TEST(Rule, InitializeParams) {
  // A single initialize is enough, as the rule reads nothing else. A value of the wrong type is
  // reported in the same words as a missing one. Two rows fix how members are found: a name inside
  // `about` does not count for clientInfo, and of two clientInfo members the second is used. There
  // the first lacks a version, so reading it would give FAILURE.
  check_table("initialize-params",
              {{"complete", handshake(), "SUCCESS"},
               {"clientInfo without version",
                {client(initialize("1", R"({"name":"t"})"))},
                "FAILURE", stub::Era::legacy, "clientInfo.version"},
               {"no params", {client(request("1", "initialize"))}, "FAILURE"},
               {"params an array", {client(request("1", "initialize", "[]"))}, "FAILURE",
                stub::Era::legacy, "params is missing or not an object"},
               {"protocolVersion a number",
                {client(request("1", "initialize",
                                R"({"protocolVersion":20250618,"capabilities":{},)"
                                R"("clientInfo":{"name":"t","version":"1"}})"))},
                "FAILURE", stub::Era::legacy, "protocolVersion is missing"},
               {"capabilities a string",
                {client(request("1", "initialize",
                                R"({"protocolVersion":"2025-06-18","capabilities":"all",)"
                                R"("clientInfo":{"name":"t","version":"1"}})"))},
                "FAILURE", stub::Era::legacy, "capabilities is missing"},
               {"clientInfo a string", {client(initialize("1", R"("t 1")"))}, "FAILURE",
                stub::Era::legacy, "clientInfo is missing"},
               {"clientInfo.name a number", {client(initialize("1", R"({"name":7,"version":"1"})"))},
                "FAILURE", stub::Era::legacy, "clientInfo.name"},
               {"a name nested deeper is not clientInfo's",
                {client(initialize("1", R"({"about":{"name":"t"},"version":"1"})"))}, "FAILURE",
                stub::Era::legacy, "clientInfo.name"},
               {"a repeated clientInfo: the last one counts",
                {client(request("1", "initialize",
                                R"({"protocolVersion":"2025-06-18","capabilities":{},)"
                                R"("clientInfo":{"name":"t"},"clientInfo":{"name":"t","version":"1"}})"))},
                "SUCCESS"},
               {"no initialize", {client(request("1", "ping"))}, "SKIPPED"}});
}

TEST(Rule, InitializedSent) {
  // The reply alone does not settle this rule. After 2024-11-05 the client may leave without
  // sending initialized, which gives SKIPPED, but a call on the same revision gives FAILURE. When
  // the revision is the one it asked for, leaving without the notification is a FAILURE. A failed
  // initialize, or a revision the client cannot speak, leaves nothing to confirm.
  check_table(
      "initialized-sent",
      {{"before the first call", handshake() + std::vector<Event>{client(call("2"))}, "SUCCESS"},
       {"a call first",
        {client(initialize()), server(initialize_result()), client(call("2"))},
        "FAILURE"},
       {"never", {client(initialize()), server(initialize_result())}, "FAILURE"},
       {"initialize failed", {client(initialize()), server(error("1", "-32603"))}, "SKIPPED"},
       {"a revision the client cannot speak",
        {client(initialize()), server(initialize_result("1", "1999-01-01"))},
        "SKIPPED"},
       {"an older revision, and the client leaves on it",
        {client(initialize()), server(initialize_result("1", "2024-11-05"))},
        "SKIPPED",
        stub::Era::legacy,
        "the client ended the session on the answered revision 2024-11-05 (it asked for 2025-06-18)"},
       {"an older revision, and a call without initialized",
        {client(initialize()), server(initialize_result("1", "2024-11-05")), client(call("2"))},
        "FAILURE"}});
}

TEST(Rule, NoRequestsBeforeInitReply) {
  // The rule needs a gap between initialize and its reply. A delay fault on message 1 opens one,
  // and a request scripted before the reply then gives WARNING. The early-bytes row has no fault
  // and relies on the flag that the bytes came first. A plain handshake gives the client no time
  // to go wrong, so it is SKIPPED rather than a success.
  check_table("no-requests-before-init-reply",
              {{"waits for the delayed reply",
                {client(initialize()), fault("delay", 1), server(initialize_result()),
                 client(kInitialized), client(request("2", "tools/list"))},
                "SUCCESS"},
               {"sends before the delayed reply",
                {client(initialize()), fault("delay", 1), client(request("2", "tools/list")),
                 server(initialize_result())},
                "WARNING"},
               {"early bytes",
                {client(initialize()), early(request("2", "tools/list")),
                 server(initialize_result())},
                "WARNING"},
               {"no time given", handshake(), "SKIPPED"}});
}

TEST(Rule, OnlyNegotiatedCapabilities) {
  // The scripted reply to initialize declares tools and nothing else. That makes resources/list a
  // FAILURE here, while a tools/call is within what was agreed.
  check_table("only-negotiated-capabilities",
              {{"tools only", handshake() + std::vector<Event>{client(call("2"))}, "SUCCESS"},
               {"resources/list",
                handshake() + std::vector<Event>{client(request("2", "resources/list"))},
                "FAILURE"}});
}

// --- Messages ----------------------------------------------------------------

TEST(Rule, JsonrpcEnvelope) {
  // The rows with a response first have the stub send a ping with the same id, so the message
  // answers a real request and its shape is what is wrong. A null or fractional id is a FAILURE
  // although both are valid JSON. An error needs its code, and a response may not hold a result
  // and an error together.
  check_table(
      "jsonrpc-envelope",
      {{"well formed", handshake(), "SUCCESS"},
       {"jsonrpc 1.0", {client(R"({"jsonrpc":"1.0","id":1,"method":"ping"})")}, "FAILURE"},
       {"null id", {client(request("null", "ping"))}, "FAILURE", stub::Era::legacy, "null"},
       {"fractional id", {client(request("2.5", "ping"))}, "FAILURE", stub::Era::legacy,
        "a fraction"},
       {"method a number", {client(R"({"jsonrpc":"2.0","id":1,"method":5})")}, "FAILURE"},
       {"a string line", {client(R"("hello")")}, "FAILURE", stub::Era::legacy, "a string"},
       {"neither method nor id", {client(R"({"jsonrpc":"2.0"})")}, "FAILURE"},
       {"result and error",
        {server(server_ping("s1")),
         client(R"({"jsonrpc":"2.0","id":"s1","result":{},"error":{"code":1,"message":"x"}})")},
        "FAILURE"},
       {"error without a code",
        {server(server_ping("s1")),
         client(R"({"jsonrpc":"2.0","id":"s1","error":{"message":"x"}})")},
        "FAILURE"}});
}

TEST(Rule, RequestIdUnique) {
  check_table("request-id-unique",
              {{"distinct ids",
                handshake() + std::vector<Event>{client(call("2")), client(call("3"))},
                "SUCCESS"},
               {"an id again",
                handshake() + std::vector<Event>{client(call("2")), client(call("2"))},
                "FAILURE"},
               {"the probe's id again",
                {client(modern("1", "server/discover")), server(error("1", "-32601")),
                 client(initialize("1"))},
                "FAILURE"},
               {"the same string, escaped",
                {client(request(R"("a")", "ping")), client(request(R"("\u0061")", "ping"))},
                "FAILURE"}});
}

TEST(Rule, NotificationWithoutId) {
  // Uses request() with a notification's method name, which gives a message that has an id where
  // none belongs.
  check_table("notification-without-id",
              {{"without", handshake(), "SUCCESS"},
               {"with an id",
                handshake() + std::vector<Event>{client(request("2", "notifications/initialized"))},
                "FAILURE"}});
}

TEST(Rule, ResponseToRequest) {
  // An answer uses up the stub's request: the first result for `s1` is a SUCCESS and the second
  // finds nothing open. In the modern row the result carries id 1, the client's own request. The
  // stub asked nothing there, so having a known id does not help.
  check_table(
      "response-to-request",
      {{"answers a ping",
        handshake() + std::vector<Event>{server(server_ping("s1")), client(result(R"("s1")"))},
        "SUCCESS"},
       {"answers nothing", handshake() + std::vector<Event>{client(result("99"))}, "FAILURE"},
       {"answers a ping twice",
        handshake() + std::vector<Event>{server(server_ping("s1")), client(result(R"("s1")")),
                                         client(result(R"("s1")"))},
        "FAILURE"},
       {"a response in the modern era",
        {client(modern("1", "server/discover")), client(result("1"))},
        "FAILURE",
        stub::Era::modern}});
}

TEST(Rule, NoBatch) {
  // An array is refused for being an array, even with a single valid request inside.
  check_table("no-batch", {{"objects", handshake(), "SUCCESS"},
                           {"an array", {client("[" + request("1", "ping") + "]")}, "FAILURE"}});
}

TEST(Rule, Utf8) {
  // The byte 0xFF occurs nowhere in valid UTF-8, so it fails whatever stands around it. The script
  // ends with the input cut off, not closed by the client.
  check_table("utf8", {{"valid", handshake(), "SUCCESS"},
                       {"a stray byte", {client("{\"a\":\"\xFF\"}"), cut_input()}, "FAILURE"}});
}

TEST(Rule, Framing) {
  // The status depends on the kind of slip. A CR LF line end and a line of blanks give WARNING,
  // while a byte order mark, a Content-Length header or an unfinished message gives FAILURE.
  check_table(
      "framing",
      {{"one text a line", handshake(), "SUCCESS"},
       {"CR LF", {crlf(initialize())}, "WARNING"},
       {"blank line", {client("  ")}, "WARNING"},
       {"byte order mark", {client("\xEF\xBB\xBF" + request("1", "ping"))}, "FAILURE"},
       {"Content-Length", {client("Content-Length: 12")}, "FAILURE"},
       {"half a message", {client(R"({"jsonrpc":"2.0",)")}, "FAILURE"}});
}

// --- Utilities ---------------------------------------------------------------

TEST(Rule, AnswersPing) {
  // The answer has to be an empty result: `{"a":1}` and an error both give FAILURE. Time counts as
  // well. The handshake takes 1 to 3 ms and the ping goes out at 4, so the late answer arrives at
  // 6004, 6000 ms after it, and is a FAILURE; the normal one comes 1 ms after the ping.
  check_table(
      "answers-ping",
      {{"answered", handshake() + std::vector<Event>{server(server_ping("s1")),
                                                     client(result(R"("s1")"))},
        "SUCCESS"},
       {"answered with an error",
        handshake() + std::vector<Event>{server(server_ping("s1")),
                                         client(error(R"("s1")", "-1"))},
        "FAILURE"},
       {"answered with a result",
        handshake() + std::vector<Event>{server(server_ping("s1")),
                                         client(result(R"("s1")", R"({"a":1})"))},
        "FAILURE"},
       {"answered late",
        handshake() + std::vector<Event>{server(server_ping("s1")),
                                         late(result(R"("s1")"), 6000)},
        "FAILURE"},
       {"never answered", handshake() + std::vector<Event>{server(server_ping("s1"))}, "FAILURE"},
       {"no ping", handshake(), "SKIPPED"}});
}

TEST(Rule, CancelValid) {
  // A cancellation has to name a request that was sent, is not initialize and is still open. One
  // for a request already answered gives WARNING, not FAILURE. A reply whose id has the other
  // type, or one behind a byte order mark, does not close the request for this rule, so cancelling
  // after it is a SUCCESS; cancel-on-timeout counts the same replies as answers.
  check_table(
      "cancel-valid",
      {{"an unanswered request",
        handshake() + std::vector<Event>{client(call("2")), client(notification(
                                             "notifications/cancelled", R"({"requestId":2})"))},
        "SUCCESS"},
       {"initialize",
        {client(initialize()),
         client(notification("notifications/cancelled", R"({"requestId":1})"))},
        "FAILURE"},
       {"never sent",
        handshake() + std::vector<Event>{client(
                          notification("notifications/cancelled", R"({"requestId":9})"))},
        "FAILURE"},
       {"no requestId",
        handshake() + std::vector<Event>{client(notification("notifications/cancelled", "{}"))},
        "FAILURE"},
       {"already answered",
        handshake() + std::vector<Event>{client(call("2")), server(result("2")),
                                         client(notification("notifications/cancelled",
                                                             R"({"requestId":2})"))},
        "WARNING"},
       // A reply a sound client may refuse as its answer: cancelling is right.
       {"answered with the id's other type",
        handshake() + std::vector<Event>{client(call("2")), server(result(R"("2")")),
                                         client(notification("notifications/cancelled", R"({"requestId":2})"))},
        "SUCCESS"},
       {"answered behind a byte order mark",
        handshake() + std::vector<Event>{client(call("2")), server("\xEF\xBB\xBF" + result("2")),
                                         client(notification("notifications/cancelled", R"({"requestId":2})"))},
        "SUCCESS"},
       {"nothing cancelled", handshake(), "SKIPPED"}});
}

TEST(Rule, CancelOnTimeout) {
  // What matters is who ended the session while a call was open. The client closing its input or
  // sending a signal gives WARNING; the stub leaving gives SKIPPED, as the client had no chance to
  // cancel. Replies are matched loosely here: by id regardless of type, behind a byte order mark,
  // or put together from several lines. The five indented lines count as one reply to id 2, but
  // the same lines with id 7 leave the call open.
  check_table(
      "cancel-on-timeout",
      {{"cancelled",
        handshake() + std::vector<Event>{client(call("2")), client(notification(
                                             "notifications/cancelled", R"({"requestId":2})"))},
        "SUCCESS"},
       {"never cancelled", handshake() + std::vector<Event>{client(call("2"))}, "WARNING"},
       {"never cancelled, then killed by the client",
        handshake() + std::vector<Event>{client(call("2")), signal("SIGTERM")}, "WARNING"},
       {"open when the stub exits (an exit fault)",
        handshake() + std::vector<Event>{client(call("2")), stub_end()}, "SKIPPED"},
       {"everything answered",
        handshake() + std::vector<Event>{client(call("2")), server(result("2"))}, "SKIPPED"},
       // However the stub shaped the reply, it wrote one in full: answered.
       {"a reply whose id is a string",
        handshake() + std::vector<Event>{client(call("2")), server(result(R"("2")"))}, "SKIPPED"},
       {"a reply whose id is a number, the request's a string",
        handshake() + std::vector<Event>{client(call(R"("2")")), server(result("2"))}, "SKIPPED"},
       {"a reply behind a byte order mark",
        handshake() + std::vector<Event>{client(call("2")), server("\xEF\xBB\xBF" + result("2"))},
        "SKIPPED"},
       {"a reply spread over indented lines",
        handshake() + std::vector<Event>{client(call("2")), server("{"), server(R"(  "jsonrpc": "2.0",)"),
                                         server(R"(  "id": 2,)"), server(R"(  "result": {})"), server("}")},
        "SKIPPED"},
       {"a reply behind a byte order mark, not taken, cancelled",
        handshake() + std::vector<Event>{client(call("2")), server("\xEF\xBB\xBF" + result("2")),
                                         client(notification("notifications/cancelled", R"({"requestId":2})"))},
        "SUCCESS"},
       {"indented lines of another id",
        handshake() + std::vector<Event>{client(call("2")), server("{"), server(R"(  "jsonrpc": "2.0",)"),
                                         server(R"(  "id": 7,)"), server(R"(  "result": {})"), server("}")},
        "WARNING"},
       {"a reply with an id nobody asked for",
        handshake() + std::vector<Event>{client(call("2")), server(result(R"("vantix-wrong-id")"))},
        "WARNING", stub::Era::legacy, "got no reply carrying its id"}});
}

TEST(Rule, ProgressTokenUnique) {
  // A token has to be unique among open requests, not over the session: the same `a` fails while
  // call 2 is unanswered and is accepted once call 2 has its result. The boolean row fails for its
  // type, with no second request needed.
  const std::string with_token_a = call("2", R"({"text":"hi"})", "echo",
                                        R"(,"_meta":{"progressToken":"a"})");
  check_table(
      "progress-token-unique",
      {{"one token", handshake() + std::vector<Event>{client(with_token_a)}, "SUCCESS"},
       {"a token of an unanswered request",
        handshake() + std::vector<Event>{client(with_token_a),
                                         client(call("3", R"({"text":"hi"})", "echo",
                                                     R"(,"_meta":{"progressToken":"a"})"))},
        "FAILURE"},
       {"the token again once answered",
        handshake() + std::vector<Event>{client(with_token_a), server(result("2")),
                                         client(call("3", R"({"text":"hi"})", "echo",
                                                     R"(,"_meta":{"progressToken":"a"})"))},
        "SUCCESS"},
       {"a boolean token",
        handshake() + std::vector<Event>{client(call("2", R"({"text":"hi"})", "echo",
                                                     R"(,"_meta":{"progressToken":true})"))},
        "FAILURE"},
       {"no token", handshake(), "SKIPPED"}});
}

// --- Tools, versions, the end ------------------------------------------------

TEST(Rule, ToolsRefreshed) {
  // Not reading the list again is INFO, so this rule reports a finding and the tested script
  // breaks nothing. Without a list_changed notification there is nothing to react to.
  check_table(
      "tools-refreshed",
      {{"reads the list again",
        handshake() + std::vector<Event>{server(notification("notifications/tools/list_changed")),
                                         client(request("2", "tools/list"))},
        "SUCCESS"},
       {"does not",
        handshake() + std::vector<Event>{server(notification("notifications/tools/list_changed"))},
        "INFO"},
       {"no change", handshake(), "SKIPPED"}});
}

TEST(Rule, VersionDisconnect) {
  // The base script has no end of its own, so run() closes the input and the first row succeeds.
  // Adding a call, the stub's end or a signal turns it into WARNING, since the client did not
  // leave by closing. For an older revision such as 2024-11-05 leaving is also a SUCCESS, but
  // going on is SKIPPED: the client may accept that revision.
  const std::vector<Event> unsupported = {client(initialize()),
                                          server(initialize_result("1", "1999-01-01"))};
  check_table("version-disconnect",
              {{"closes", unsupported, "SUCCESS"},
               {"goes on", unsupported + std::vector<Event>{client(call("2"))}, "WARNING"},
               {"stays", unsupported + std::vector<Event>{stub_end()}, "WARNING"},
               {"leaves by a signal", unsupported + std::vector<Event>{signal("SIGTERM")}, "WARNING",
                stub::Era::legacy, "without closing the input first"},
               {"a revision it speaks", handshake(), "SKIPPED"},
               {"an older revision, and the client leaves on it",
                {client(initialize()), server(initialize_result("1", "2024-11-05"))}, "SUCCESS"},
               {"an older revision, and the client goes on",
                {client(initialize()), server(initialize_result("1", "2024-11-05")), client(kInitialized)},
                "SKIPPED"}});
}

TEST(Rule, ToolCallValid) {
  // The default call is the valid one, a tool named `echo` with a string `text`. Each FAILURE row
  // changes one part of it: the name, the type of the text, the type of the arguments, or the
  // whole params object, left empty.
  check_table(
      "tool-call-valid",
      {{"echo with text", handshake() + std::vector<Event>{client(call("2"))}, "SUCCESS"},
       {"another tool",
        handshake() + std::vector<Event>{client(call("2", R"({"text":"hi"})", "nope"))},
        "FAILURE"},
       {"text a number", handshake() + std::vector<Event>{client(call("2", R"({"text":1})"))},
        "FAILURE"},
       {"arguments a string", handshake() + std::vector<Event>{client(call("2", R"("x")"))},
        "FAILURE"},
       {"no name", handshake() + std::vector<Event>{client(request("2", "tools/call", "{}"))},
        "FAILURE"},
       {"no call", handshake(), "SKIPPED"}});
}

TEST(Rule, Shutdown) {
  // A signal without the input closed first is a WARNING only when the client was in a working
  // session. After 2024-11-05 with nothing more sent, the client is taken to have left on that
  // answer and the rule is SKIPPED; one initialized line before the signal shows it went on, and
  // the WARNING returns. Ends caused by the stub are SKIPPED too, as they say nothing about the
  // client.
  check_table("shutdown", {{"closes the input", handshake(), "SUCCESS"},
                           {"closes, said outright", handshake() + std::vector<Event>{eof()},
                            "SUCCESS"},
                           {"a signal first", handshake() + std::vector<Event>{signal("SIGTERM")},
                            "WARNING"},
                           {"the stub ends it", handshake() + std::vector<Event>{stub_end()},
                            "SKIPPED"},
                           {"input cut by the stub", {client("\xFF"), cut_input()}, "SKIPPED"},
                           {"a signal after an older revision it left on",
                            {client(initialize()), server(initialize_result("1", "2024-11-05")),
                             signal("SIGTERM")},
                            "SKIPPED", stub::Era::legacy, "ended the session on the answered revision"},
                           {"a signal after a revision it cannot speak",
                            {client(initialize()), server(initialize_result("1", "1999-01-01")),
                             signal("SIGTERM")},
                            "SKIPPED"},
                           {"a signal after an older revision it went on with",
                            {client(initialize()), server(initialize_result("1", "2024-11-05")),
                             client(kInitialized), signal("SIGTERM")},
                            "WARNING"}});
}

// --- The modern era ----------------------------------------------------------

const std::vector<Event> kModernClient = {client(modern("1", "server/discover")),
                                          server(discover_result("1")), client(modern_call("2"))};

TEST(Rule, ModernMeta) {
  // Initialize is never counted as a request that lacks `_meta`. A client that sends nothing but
  // initialize is taken as legacy-only and SKIPPED, with the revision it asked for in the reason.
  // One modern request, before or after initialize, puts the rule to the test again. A tools/list
  // with neither `_meta` nor an initialize has no such excuse and is a FAILURE.
  check_table(
      "modern-meta",
      {{"every request", kModernClient, "SUCCESS", stub::Era::modern},
       {"a request without _meta",
        {client(modern("1", "server/discover")), client(request("2", "tools/list"))},
        "FAILURE",
        stub::Era::modern},
       {"a legacy-only client", {client(initialize()), server(error("1", "-32022"))}, "SKIPPED",
        stub::Era::modern, "the client speaks only the legacy era (its initialize asked for 2025-06-18)"},
       {"a legacy-only client that asks for 2025-11-25",
        {client(request("1", "initialize",
                        R"({"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}})")),
         server(error("1", "-32022"))},
        "SKIPPED",
        stub::Era::modern,
        "(its initialize asked for 2025-11-25)"},
       {"no initialize and no _meta", {client(request("1", "tools/list"))}, "FAILURE",
        stub::Era::modern},
       {"initialize (the legacy handshake, not a modern request), then modern",
        {client(initialize()), client(modern_call("2"))}, "SUCCESS", stub::Era::modern},
       {"a probe, then a fallback initialize",
        {client(modern("0", "server/discover")), server(discover_result("0")),
         client(initialize())},
        "SUCCESS",
        stub::Era::modern},

       {"a legacy client in the dual era", handshake(), "SKIPPED", stub::Era::dual}});
}

TEST(Rule, ModernVersionOffered) {
  // The offer can reach the client in two ways: as `supportedVersions` in a discover result, or as
  // `supported` in the data of error -32022. In the second case the client repeats 2030-01-01
  // after being told that 2026-07-28 is what the stub supports.
  check_table(
      "modern-version-offered",
      {{"an offered version", kModernClient, "SUCCESS", stub::Era::modern},
       {"one not offered",
        {client(modern("1", "server/discover")), server(discover_result("1")),
         client(modern_call("2", "2025-01-01"))},
        "FAILURE",
        stub::Era::modern},
       {"listed by -32022",
        {client(modern_call("1", "2030-01-01")),
         server(error("1", "-32022", R"({"supported":["2026-07-28"]})")),
         client(modern_call("2", "2030-01-01"))},
        "FAILURE",
        stub::Era::modern},
       {"a legacy-only client", {client(initialize())}, "SKIPPED", stub::Era::modern}});
}

TEST(Rule, DiscoverOnce) {
  // A second probe is a WARNING once the first has a result. Probing is optional: a modern client
  // that goes straight to its call is SKIPPED, not failed.
  check_table("discover-once",
              {{"once", kModernClient, "SUCCESS", stub::Era::modern},
               {"again after a result",
                kModernClient + std::vector<Event>{client(modern("3", "server/discover"))},
                "WARNING", stub::Era::modern},
               {"none", {client(modern_call("1"))}, "SKIPPED", stub::Era::modern}});
}

TEST(Rule, NoInitializeAfterModern) {
  // The outcome follows from what the stub listed. A discover result with 2026-07-28 makes a later
  // initialize a FAILURE; the same revision listed by error -32022 makes it a WARNING. An empty
  // list, or one with just 2025-06-18, leaves the legacy handshake as the way on and gives
  // SUCCESS. A client that never spoke modern is SKIPPED, even when it retries initialize after
  // the error.
  check_table(
      "no-initialize-after-modern",
      {{"stays modern", kModernClient, "SUCCESS", stub::Era::modern},
       {"initialize after a discover result",
        {client(modern("1", "server/discover")), server(discover_result("1")),
         client(initialize("2"))},
        "FAILURE",
        stub::Era::dual},
       // A result that lists no modern revision: initialize, on this process
       // as on another, is how a dual-era client goes on.
       {"initialize after a discover result that lists no version",
        {client(modern("1", "server/discover")), server(discover_result("1", "[]")),
         client(initialize("2"))},
        "SUCCESS",
        stub::Era::dual},
       {"initialize after a discover result that lists only 2025-06-18",
        {client(modern("1", "server/discover")), server(discover_result("1", R"(["2025-06-18"])")),
         client(initialize("2"))},
        "SUCCESS",
        stub::Era::dual},
       {"initialize after -32022 that lists only 2025-06-18, asking for it",
        {client(modern("1", "server/discover")),
         server(error("1", "-32022", R"({"supported":["2025-06-18"]})")), client(initialize("2"))},
        "SUCCESS",
        stub::Era::dual},
       {"initialize after -32022 that lists the modern revision",
        {client(modern("1", "server/discover")),
         server(error("1", "-32022", R"({"supported":["2026-07-28"]})")), client(initialize("2"))},
        "WARNING",
        stub::Era::dual,
        "after error -32022"},
       {"a legacy-only client retrying initialize",
        {client(initialize()), server(error("1", "-32022", R"({"supported":["2026-07-28"]})")),
         client(initialize("2"))},
        "SKIPPED",
        stub::Era::modern,
        "the client speaks only the legacy era (its initialize asked for 2025-06-18)"},
       {"no modern answer", {client(modern_call("1"))}, "SKIPPED", stub::Era::modern}});
}

// --- The probe of a client that speaks both eras -----------------------------

TEST(Rule, DiscoverFirst) {
  check_table(
      "discover-first",
      {{"before anything", kModernClient, "SUCCESS", stub::Era::modern},
       {"before initialize, legacy era",
        std::vector<Event>{client(modern("0", "server/discover")), server(error("0", "-32601"))} +
            handshake(),
        "SUCCESS"},
       {"after initialize",
        handshake() + std::vector<Event>{client(modern("2", "server/discover"))}, "FAILURE",
        stub::Era::legacy, R"("earlierRequestLine":1)"},
       {"no probe", handshake(), "SKIPPED"}});
}

TEST(Rule, DiscoverNamesVersion) {
  // A revision has to be there and has to be a string: the number 2026 fails like a missing
  // `_meta`. Both failing rows run in the legacy era, so the probe is judged even where the stub
  // does not speak modern.
  check_table(
      "discover-names-version",
      {{"names one", kModernClient, "SUCCESS", stub::Era::modern},
       {"no _meta, legacy era", {client(request("0", "server/discover"))}, "FAILURE"},
       {"a number",
        {client(request("0", "server/discover",
                        R"({"_meta":{"io.modelcontextprotocol/protocolVersion":2026}})"))},
        "FAILURE"},
       {"no probe", handshake(), "SKIPPED"}});
}

TEST(Rule, LegacyFallback) {
  // Error -32601, method not found, is how the legacy stub turns the probe down, and from then on
  // the client owes an initialize. A ping in between is allowed, another request is a FAILURE. A
  // session that ends first is SKIPPED whoever ended it.
  const std::vector<Event> probe = {client(modern("0", "server/discover")),
                                    server(error("0", "-32601"))};
  check_table(
      "legacy-fallback",
      {{"falls back", probe + handshake(), "SUCCESS"},
       {"a ping, then initialize",
        probe + std::vector<Event>{client(request("p", "ping"))} + handshake(), "SUCCESS"},
       {"tools/list instead", probe + std::vector<Event>{client(request("1", "tools/list"))},
        "FAILURE"},
       {"closes (it may fall back in another process)", probe, "SKIPPED"},
       {"the stub ends it", probe + std::vector<Event>{stub_end()}, "SKIPPED"},
       {"a modern answer", kModernClient, "SKIPPED", stub::Era::modern},
       {"no probe", handshake(), "SKIPPED"}});
}

// --- The dispatcher ----------------------------------------------------------

// The journal hands the stub the checks' reading of a line instead of
// reading it again: it must be exactly the stub's own, or nothing.
void expect_the_stubs_reading(std::string_view text) {
  // The trace shows at most the first 120 bytes, which keeps a failure on a very long line
  // readable.
  SCOPED_TRACE(std::string(text.substr(0, 120)));
  // The checks may treat a line differently in each era, so each gets its own fresh object and the
  // line is always the first it sees.
  for (const stub::Era era : {stub::Era::legacy, stub::Era::modern, stub::Era::dual}) {
    ClientChecks checks;
    checks.set_era(era);
    stub::MetaRequest shared;
    const bool read = checks.client_line({.text = text, .valid_utf8 = json::is_valid_utf8(text)}, 1, &shared);
    const std::optional<stub::MetaRequest> own = stub::read_request_with_meta(text);
    // False is a valid answer for any line: it tells the caller to read the line itself, and then
    // there is nothing to compare. When the answer is true, each field below has to match.
    if (!read) continue;  // the stub reads the line itself
    // Fatal, because the comparisons below read the stub's own result. It also states the rule
    // that the checks may not accept a line the stub's reader turns down.
    ASSERT_TRUE(own.has_value()) << "the checks read a line the stub cannot";
    EXPECT_EQ(shared.request.id, own->request.id);
    // Comparing the pointers proves more than equal text: both ids have to view the same bytes of
    // the line, not a copy. Whoever takes the reading must therefore keep the line alive as long
    // as the id is used.
    EXPECT_EQ(shared.request.id.data(), own->request.id.data()) << "a view into the line";
    EXPECT_EQ(shared.request.method, own->request.method);
    EXPECT_EQ(shared.request.argument_text, own->request.argument_text);
    EXPECT_EQ(shared.meta.protocol_version, own->meta.protocol_version);
    EXPECT_EQ(shared.meta.protocol_version_content, own->meta.protocol_version_content);
    EXPECT_EQ(shared.meta.client_capabilities, own->meta.client_capabilities);
  }
}

TEST(Dispatcher, HandsTheStubTheSameReadingOfALine) {
  // A bare member, not a whole object as the function meta() returns, so that it can be pasted
  // after the arguments. Inside this test the name hides that function.
  const std::string meta =
      R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
      R"("io.modelcontextprotocol/clientCapabilities":{}})";
  // The lines are chosen for places where two readers could part: escapes in the text, a text that
  // is a number, a version that is a number, repeated methods and texts, an escaped method name, a
  // null id, a message without an id or without a method, an array, a plain string, an unfinished
  // object and an empty line.
  for (const std::string& line : std::vector<std::string>{
           initialize(),
           call("2"),
           call("\"x\"", R"({"text":"a\u00e9\n\"q\""})"),
           call("3", R"({"text":7})"),
           R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"},)" + meta + "}}",
           R"({"jsonrpc":"2.0","id":5,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":7}}})",
           R"({"id":6,"method":"x","method":"y","params":{"arguments":{"text":"a","text":"b"}}})",
           R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
           R"({"jsonrpc":"2.0","id":1,"result":{}})",
           R"({"jsonrpc":"2.0","id":null,"method":"\u0070ing"})",
           R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
           R"("just a string")",
           R"({"unterminated":)",
           "",
       }) {
    expect_the_stubs_reading(line);
  }
}

TEST(Dispatcher, HandsTheStubTheSameReadingOnTheJsonCorpus) {
  const std::filesystem::path corpus =
      std::filesystem::path(VANTIX_SOURCE_DIR) / "../shared/testdata/JSONTestSuite/test_parsing";
  // The corpus lies outside the source directory and may be absent from a checkout. The test then
  // reports itself as skipped instead of failing.
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "JSONTestSuite corpus not found at " << corpus;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find('\n') != std::string::npos) continue;  // one line is what the loop hands over
    expect_the_stubs_reading(text);
  }
}

TEST(Dispatcher, AHeldModernFailureIsDecidedWhenTheClientSpeaksModern) {
  const std::vector<CheckResult> decided =
      run({client(request("1", "tools/list")), client(modern_call("2")), client(modern_call("3"))},
          stub::Era::modern);
  for (const CheckResult& result : decided) {
    if (result.rule != RuleId::modern_meta) continue;
    EXPECT_EQ(result.status, Status::failure);
    EXPECT_EQ(result.t, 2) << "decided when the client spoke modern";
    EXPECT_NE(result.details.find(R"("line":1)"), std::string::npos) << result.details;
  }
}

TEST(Dispatcher, TheLegacyOnlyReasonIsExact) {
  for (const CheckResult& result : run({client(initialize())}, stub::Era::modern)) {
    if (result.rule != RuleId::modern_meta) continue;
    // The details are parsed and the whole reason is compared. The tables only search for a piece
    // of text, which would miss words added before or after it.
    const std::optional<json::Value> details = json::parse_json_text(result.details);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(json::object_get(*details, "reason")->as_string(),
              "the client speaks only the legacy era (its initialize asked for 2025-06-18)");
  }
}

TEST(Dispatcher, BoundsHoldPastTheRememberedIds) {
  // Sends ten calls more than the limit on unanswered requests and answers none. Ids start at 10,
  // clear of the handshake's id 1, so each call is a new request.
  std::vector<Event> script = handshake();
  for (std::size_t i = 0; i < kMaxUnanswered + 10; ++i) {
    script.push_back(client(call(std::to_string(i + 10))));
  }
  const std::vector<CheckResult> decided = run(script, stub::Era::legacy);
  // Going past the limit may cost the checks some memory of old ids, but the session still has to
  // end with one decision for each legacy rule.
  EXPECT_EQ(decided.size(), kLegacyRuleCount);
}

}  // namespace
}  // namespace vantix::checks
