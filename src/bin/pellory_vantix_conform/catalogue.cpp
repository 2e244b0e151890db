/*
 * Holds the scenarios as a compile-time table and serves them as Scenario objects, which own their
 * strings. catalogue() converts the table once, on first use, through build(), and keeps the rows
 * in table order. The fault strings and rule bits are carried along as plain data; the bits are
 * what decide_launch_rules tests. The other functions give sections and outcomes their words, read
 * an outcome back from its word, and decide suite membership from a scenario's core flag and
 * section.
 */
#include "catalogue.h"

#include <array>

namespace vantix::conform {
namespace {

// With no bit set decide_launch_rules returns an empty list, since it tests each bit on its own.
constexpr unsigned kNone = 0;
// Bits 1 and 0, so 3, for rows with a legacy server: the client is to probe first and then fall
// back to initialize. era-legacy belongs here as well, because its -32601 is not among the errors
// is_modern_error accepts.
constexpr unsigned kFallback = kFallbackAnyError | kDiscoverFirst;
// Just the ordering rule, for rows whose server speaks the newer era or both, where no fallback is
// demanded. Rows add single bits to it: kEra | kRetryAdvertised is 1 | 4 = 5, and kEra |
// kRestartsAfterExit is 1 | 8 = 9.
constexpr unsigned kEra = kDiscoverFirst;

// One line of the table, made of views over string literals so that the whole array can be
// constexpr. The rows are filled by position, so the order of these members has to match theirs,
// and a new member also needs a line in build() to reach the Scenario.
struct Row {
  // A baseline entry refers to the scenario by this name, so it has to fit is_slug in
  // baseline.cpp: letters, digits, '-', '_' and '.', at most 200 characters.
  std::string_view name;
  // Either faults or eras in the table; no row uses ad_hoc.
  Section section;
  // Adds the row to the core suite on top of the suite of its section: era-dual is in core, eras
  // and all.
  bool core;
  // One of legacy, modern and dual, the eras the server speaks. It does not follow from the
  // section: modern-supported-older is a faults row with a modern server, era-discover-drop an
  // eras row with a legacy one.
  std::string_view era;
  // At most two, each handed on unread. They are written as a trigger, an action and its arguments
  // split by colons: tools/call:delay:300 answers a tool call 300 ms late, and tools/call#2:cut
  // strikes only the second call. Two may work on the same request, as where era-reject-legacy
  // pairs reject-version with supported to give the refusal its version list. An unused slot is an
  // empty view; a third fault would not compile without a larger array.
  std::array<std::string_view, 2> faults;
  // ok and error pin the outcome down; either is for rows where a sound client may end both ways.
  // A tool call answered 300 ms late expects ok, one answered 4 s late takes either.
  Expect expect;
  // LaunchRule bits joined with |. They judge how requests and launches follow one another, apart
  // from the outcome: era-call-exit accepts either outcome and still asks for the restart rule.
  unsigned rules;
  // Wording for people; nothing in this file acts on it.
  std::string_view provokes;
};

using enum Section;
using enum Expect;

// One row per case of tests/interop/atlas_cases.mjs (its faults rows, then
// its era rows, the cases of era_cases.mjs named era-<id>). The atlas's rows
// that differ only in how its own harness treats the server's stderr (read
// or left unread) are one scenario here: the client under test decides that.
constexpr auto kRows = std::to_array<Row>({
    {"none", faults, true, "legacy", {}, ok, kNone, "a well-behaved server: the baseline"},
    {"initialize-exit", faults, true, "legacy", {"initialize:exit"}, error, kNone,
     "the server dies on the handshake"},
    {"tools-call-exit-3", faults, true, "legacy", {"tools/call:exit:3"}, error, kNone,
     "the server dies on a tool call, status 3"},
    {"tools-call-cut", faults, false, "legacy", {"tools/call:cut"}, error, kNone,
     "half a reply line, then the server exits 0"},
    {"second-call-cut", faults, false, "legacy", {"initialize:delay:200", "tools/call#2:cut"}, ok,
     kNone, "a slow handshake; the second tool call is cut (one call is made: it is not struck)"},
    {"tools-call-drop", faults, false, "legacy", {"tools/call:drop"}, error, kNone,
     "a tool call never answered; the session goes on"},
    {"initialize-drop", faults, false, "legacy", {"initialize:drop"}, error, kNone,
     "the handshake never answered"},
    {"discover-drop", faults, false, "legacy", {"server/discover:drop"}, ok, kFallback,
     "an era probe (server/discover) never answered"},
    {"discover-exit", faults, false, "legacy", {"server/discover:exit"}, either, kFallback,
     "the server dies on an era probe"},
    {"dual-discover-drop-if-meta", faults, false, "dual", {"server/discover:drop-if-meta"}, either,
     kEra, "a server of both eras silent on an era probe, which carries _meta"},
    {"tools-call-delay-300", faults, true, "legacy", {"tools/call:delay:300"}, ok, kNone,
     "a tool call answered 300 ms late"},
    {"tools-call-delay-4000", faults, false, "legacy", {"tools/call:delay:4000"}, either, kNone,
     "a tool call answered 4 s late"},
    {"tools-call-stall", faults, false, "legacy", {"tools/call:stall"}, error, kNone,
     "the server hangs on a tool call, alive until a signal"},
    {"eof-linger", faults, false, "legacy", {"eof:linger"}, ok, kNone,
     "the server outlives the end of its input until a signal"},
    {"eof-linger-300", faults, false, "legacy", {"eof:linger:300"}, ok, kNone,
     "the server leaves 300 ms after the end of its input"},
    {"ignore-sigterm", faults, false, "legacy", {"start:ignore-sigterm"}, ok, kNone,
     "SIGTERM ignored, the server leaving at end of input"},
    {"ignore-sigterm-eof-linger", faults, false, "legacy", {"start:ignore-sigterm", "eof:linger"},
     ok, kNone, "SIGTERM ignored and the end of input too: only SIGKILL ends it"},
    {"start-noise", faults, true, "legacy", {"start:noise"}, ok, kNone,
     "a banner line that is not JSON"},
    {"tools-call-noise", faults, false, "legacy", {"tools/call:noise:not json"}, either, kNone,
     "a line that is not JSON before a reply"},
    {"start-noise-json-log", faults, false, "legacy", {R"(start:noise:{"log":"booting"})"}, either,
     kNone, "a JSON log line that is no JSON-RPC message"},
    {"crlf", faults, false, "legacy", {"*:crlf"}, ok, kNone, "every line ending in CR LF"},
    {"tools-call-bom", faults, false, "legacy", {"tools/call:bom"}, either, kNone,
     "a byte order mark before a reply"},
    {"tools-call-pretty", faults, false, "legacy", {"tools/call:pretty"}, either, kNone,
     "a reply spread over indented lines"},
    {"tools-call-split", faults, false, "legacy", {"tools/call:split:4:50"}, ok, kNone,
     "a reply line written in 4 pieces, 50 ms apart"},
    {"tools-call-bad-utf8", faults, false, "legacy", {"tools/call:bad-utf8"}, either, kNone,
     "the byte 0xFF inside the echoed text"},
    {"tools-call-pad-64k", faults, false, "legacy", {"tools/call:pad:65536"}, ok, kNone,
     "a 64 KiB reply line"},
    {"tools-list-pad-1m", faults, false, "legacy", {"tools/list:pad:1048576"}, ok, kNone,
     "a 1 MiB tools/list reply, an unknown _meta member"},
    {"tools-call-pad-10m", faults, false, "legacy", {"tools/call:pad:10485761"}, either, kNone,
     "a reply line of 10 MiB and one byte"},
    {"initialize-notify-first", faults, false, "legacy", {"initialize:notify-first"}, either, kNone,
     "a notification before the handshake reply"},
    {"initialize-ping", faults, true, "legacy", {"initialize:ping"}, ok, kNone,
     "a ping request before the handshake reply"},
    {"tools-call-ping", faults, false, "legacy", {"tools/call:ping"}, ok, kNone,
     "a ping request before a tool call reply"},
    {"tools-call-list-changed", faults, false, "legacy", {"tools/call:list-changed"}, ok, kNone,
     "notifications/tools/list_changed after a tool call"},
    {"initialize-version-older", faults, false, "legacy", {"initialize:version:2024-11-05"}, either,
     kNone, "an older revision in the handshake reply"},
    {"initialize-version-unknown", faults, false, "legacy", {"initialize:version:1999-01-01"},
     error, kNone, "a revision no client knows"},
    {"initialize-version-echo", faults, false, "legacy", {"initialize:version:echo"}, ok, kNone,
     "the revision the client asked for, echoed"},
    {"initialize-reject-version", faults, true, "legacy", {"initialize:reject-version"}, error,
     kNone, "the handshake refused: unsupported revision"},
    {"modern-supported-older", faults, false, "modern", {"server/discover:supported:2025-06-18"},
     error, kNone,
     "a server of the newer era whose era probe answer lists only an older revision"},
    {"modern-list-omit-cache-scope", faults, false, "modern", {"tools/list:omit:cacheScope"},
     either, kNone, "a tools/list result of the newer era without cacheScope"},
    {"modern-call-result-type", faults, false, "modern",
     {R"(tools/call:set:resultType:"incomplete")"}, either, kNone,
     "a tool result of the newer era with a resultType no client knows"},
    {"tools-call-error", faults, false, "legacy", {"tools/call#1:error:-32603:boom"}, error, kNone,
     "a JSON-RPC error for the first tool call"},
    {"initialize-error", faults, false, "legacy", {"initialize:error:-32600:go away"}, error,
     kNone, "a JSON-RPC error for the handshake"},
    {"modern-call-missing-capability", faults, false, "modern",
     {"tools/call:error:-32021:Missing required client capability",
      R"(tools/call:data:{"requiredCapabilities":{"elicitation":{}}})"},
     error, kNone, "a tool call refused for a client capability it lacks, named in data"},
    {"tools-call-tool-error", faults, false, "legacy", {"tools/call:tool-error"}, either, kNone,
     "a tool result with isError: true"},
    {"start-stderr-flood", faults, true, "legacy", {"start:stderr:1048576"}, ok, kNone,
     "1 MiB on stderr at start: a client that never reads it blocks the server"},
    {"tools-call-stderr-flood", faults, false, "legacy", {"tools/call:stderr:1048576"}, ok, kNone,
     "1 MiB on stderr on a tool call"},
    {"eof-stderr-flood", faults, false, "legacy", {"eof:stderr:1048576"}, ok, kNone,
     "1 MiB on stderr on the way out"},
    {"tools-call-wrong-id", faults, false, "legacy", {"tools/call:wrong-id"}, error, kNone,
     "a reply with an id nobody asked for"},
    {"tools-call-id-type", faults, false, "legacy", {"tools/call:id-type"}, either, kNone,
     "a reply whose id has the other type (1 and \"1\")"},
    {"tools-call-twice", faults, false, "legacy", {"tools/call:twice"}, ok, kNone,
     "a reply written twice"},

    {"era-legacy", eras, false, "legacy", {}, either, kFallback,
     "a server of the 2025 era: discover is an unknown method (-32601)"},
    {"era-modern", eras, false, "modern", {}, either, kEra, "a server of the 2026-07-28 era only"},
    {"era-dual", eras, true, "dual", {}, ok, kEra, "a server that speaks both eras"},
    {"era-discover-drop", eras, false, "legacy", {"server/discover:drop"}, ok, kFallback,
     "a legacy server that never answers an unknown request"},
    {"era-discover-exit", eras, false, "legacy", {"server/discover:exit"}, either, kFallback,
     "a legacy server that exits on any request before initialize"},
    {"era-discover-delay", eras, false, "modern", {"server/discover:delay:3000"}, either, kEra,
     "a modern server slower than the probe timeout, which then refuses initialize"},
    {"era-supported-none", eras, false, "dual", {"server/discover:supported:"}, ok, kEra,
     "a DiscoverResult that lists no version at all"},
    {"era-supported-legacy", eras, false, "dual", {"server/discover:supported:2025-06-18"}, ok,
     kEra, "a DiscoverResult that lists only a legacy version"},
    {"era-supported-modern-and-older", eras, false, "dual",
     {"server/discover:supported:2026-07-28,2025-11-25"}, ok, kEra,
     "a DiscoverResult that lists the modern version and an older one"},
    {"era-reject-none", eras, false, "dual",
     {"server/discover:reject-version", "server/discover:supported:"}, either,
     kEra | kRetryAdvertised, "discover refused with -32022, no version supported"},
    {"era-reject-legacy", eras, false, "dual",
     {"server/discover:reject-version", "server/discover:supported:2025-06-18"}, either,
     kEra | kRetryAdvertised, "discover refused with -32022, only a legacy version supported"},
    {"era-reject-modern", eras, false, "dual",
     {"server/discover:reject-version", "server/discover:supported:2026-07-28,2025-11-25"}, either,
     kEra | kRetryAdvertised,
     "discover refused with -32022 although the version it lists is the one requested"},
    {"era-discover-no-result-type", eras, false, "modern", {"server/discover:omit:resultType"},
     either, kEra, "a DiscoverResult without resultType"},
    {"era-list-no-ttl", eras, false, "modern", {"tools/list:omit:ttlMs"}, either, kEra,
     "a tools/list result without ttlMs"},
    {"era-list-negative-ttl", eras, false, "modern", {"tools/list:set:ttlMs:-1"}, either, kEra,
     "a tools/list result with a negative ttlMs"},
    {"era-discover-partial", eras, false, "modern", {R"(server/discover:set:resultType:"partial")"},
     either, kEra, "a DiscoverResult with a resultType no client knows"},
    {"era-error-32020", eras, false, "modern", {"server/discover:error:-32020:Header mismatch"},
     error, kEra, "discover answered with -32020 (header mismatch)"},
    {"era-error-32021", eras, false, "modern",
     {"server/discover:error:-32021:Missing required client capability",
      R"(server/discover:data:{"requiredCapabilities":{"elicitation":{}}})"},
     error, kEra, "discover answered with -32021, the capability it requires in data"},
    {"era-call-exit", eras, false, "modern", {"tools/call:exit"}, either,
     kEra | kRestartsAfterExit, "a modern server that dies mid-session"},
    {"era-drop-if-meta", eras, false, "legacy", {"server/discover:drop-if-meta"}, ok, kFallback,
     "a legacy server silent on the probe only because it carries _meta"},
});

// Copies each row into a Scenario, views becoming owned strings. Empty fault slots are left out,
// so {} gives no faults, {"eof:linger"} gives one and {"start:ignore-sigterm", "eof:linger"} gives
// two, in the order written.
std::vector<Scenario> build() {
  std::vector<Scenario> scenarios;
  // The final size is known, so the vector does not have to grow and move the scenarios already
  // built.
  scenarios.reserve(kRows.size());
  for (const Row& row : kRows) {
    // The defaults for section, era and expect in Scenario play no part here, as each is
    // overwritten below.
    Scenario scenario;
    scenario.name = row.name;
    scenario.section = row.section;
    scenario.core = row.core;
    scenario.era = row.era;
    for (const std::string_view fault : row.faults) {
      // Without this test the row "none" would carry two empty faults instead of an empty list.
      // emplace_back is needed because std::string is built from a string_view only explicitly;
      // push_back would not compile.
      if (!fault.empty()) scenario.faults.emplace_back(fault);
    }
    scenario.expect = row.expect;
    scenario.provokes = row.provokes;
    scenario.launch_rules = row.rules;
    scenarios.push_back(std::move(scenario));
  }
  return scenarios;
}

}  // namespace

// Builds the list on the first call and returns the same one from then on. A local static is
// initialised once even when several threads arrive together, and since the vector is const,
// references to its elements hold until the statics are destroyed at exit.
const std::vector<Scenario>& catalogue() {
  static const std::vector<Scenario> scenarios = build();
  return scenarios;
}

// More than a label: in_suite compares the suite name with this word. Changing "faults" or "eras"
// here without changing suite_exists would leave a suite that is accepted but selects nothing.
std::string_view section_name(Section section) noexcept {
  // There is no default case, so a compiler that warns about unhandled enumerators can point at
  // one added later.
  switch (section) {
    case Section::faults: return "faults";
    case Section::eras: return "eras";
    case Section::ad_hoc: return "ad-hoc";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "?";
}

// The inverse of expect_named for the three outcomes, so a new outcome needs the same word in
// both. The "?" at the end is not read back: expect_named gives nothing for it.
std::string_view expect_name(Expect expect) noexcept {
  switch (expect) {
    case Expect::ok: return "ok";
    case Expect::error: return "error";
    case Expect::either: return "either";
  }
  return "?";
}

// An exact match that minds case: "OK" and the empty name both give nothing, which the caller has
// to handle.
std::optional<Expect> expect_named(std::string_view name) noexcept {
  if (name == "ok") return Expect::ok;
  if (name == "error") return Expect::error;
  if (name == "either") return Expect::either;
  return std::nullopt;
}

// Needed beside in_suite, which answers false for a scenario outside a suite as well as for a
// mistyped name; this tells the two apart. The names are listed by hand, so a new suite has to be
// added here too.
bool suite_exists(std::string_view suite) noexcept {
  return suite == "core" || suite == "faults" || suite == "eras" || suite == "all";
}

// For tools-call-exit-3, a core row of the faults section, this is true for all, core and faults
// and false for eras. tools-call-cut lacks the core flag and so is left out of core.
bool in_suite(const Scenario& scenario, std::string_view suite) noexcept {
  if (suite == "all") return true;
  // Settled before the comparison below, because no section is named core and that comparison
  // would reject it.
  if (suite == "core") return scenario.core;
  return suite == section_name(scenario.section);
}

}  // namespace vantix::conform
