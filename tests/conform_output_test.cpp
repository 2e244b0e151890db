// The runner's table as a reader sees it, over small verdicts made by hand:
// each row says what the scenario expects and what the client did, a failed
// one shows its checks and the end of the client's standard error (bounded,
// made printable), checks nothing decided take one line, and the totals
// count every scenario once.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "printable_text.h"
#include "results_output.h"
#include "runner_checks.h"

namespace {

using namespace vantix::conform;

// Builds ScenarioVerdict values by hand, with no process started, and looks for expected text in
// what the output functions make of them. verdict_for gives a client that started and exited after
// one server launch, fail_check adds a failed check, and the named makers adjust the result for
// each situation. Nothing here derives a verdict from the run, so a maker has to keep the status,
// the lists of ids and the flags in agreement itself. The later tests call markdown_table,
// client_end_text and printable_tail directly.
ScenarioVerdict verdict_for(std::string name, Expect expect, int status) {
  ScenarioVerdict verdict;
  verdict.run.scenario.name = std::move(name);
  verdict.run.scenario.expect = expect;
  verdict.run.client.started = true;
  verdict.run.client.exited = true;
  verdict.run.client.status = status;
  verdict.run.journals = {"journal-1.ndjson"};
  return verdict;
}

// Enters the id in three places that must agree: the check itself, the failing list and the
// unexpected list. A maker whose failure is covered by the baseline has to empty the unexpected
// list afterwards.
void fail_check(ScenarioVerdict& verdict, std::string_view id, const std::string& message) {
  verdict.checks.push_back(runner_check(id, "FAILURE", message, vantix::checks::Details()));
  verdict.failing.emplace_back(id);
  verdict.unexpected.emplace_back(id);
  verdict.verdict = Verdict::failure;
}

std::string table(const std::vector<ScenarioVerdict>& verdicts) {
  std::ostringstream out;
  print_table(out, verdicts);
  return out.str();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Verdicts hold JSON values, which are moved, never copied: each case
// names the makers of its verdicts.
using VerdictMaker = ScenarioVerdict (*)();

// One rendering of the table: every string in shows must occur in it and no string in hides may.
// The blanks inside the strings count, so they also pin the column padding and the indentation.
struct TableCase {
  const char* what;
  std::vector<VerdictMaker> verdicts;
  std::vector<std::string> shows;
  std::vector<std::string> hides;
};

// Leaves the verdict at its default, which the table has to print as SUCCESS.
ScenarioVerdict passed() { return verdict_for("none", Expect::ok, 0); }

ScenarioVerdict wrong_outcome() {
  ScenarioVerdict verdict = verdict_for("tools-call-cut", Expect::error, 0);
  fail_check(verdict, kCheckClientOutcome, "exit 0 (ok) where a sound client reaches error");
  verdict.run.client.error.kept = "starting\nconnected\n";
  return verdict;
}

// The client exits 1 at once: every declared check of the server's side
// is undecided.
ScenarioVerdict never_started_server() {
  ScenarioVerdict verdict = verdict_for("none", Expect::ok, 1);
  // The launch count in the row follows the journals: with the one from verdict_for removed, the
  // row must read "0 server launches".
  verdict.run.journals.clear();
  fail_check(verdict, kCheckClientOutcome, "exit 1 (error) where a sound client reaches ok");
  for (const char* id : {"initialize-first", "shutdown", "framing", "answers-ping"}) {
    // All four share one reason, which lets the table fold them into "4 checks not decided". The
    // client-outcome failure added above has its own message and is not part of that count.
    verdict.checks.push_back(undecided_check(id, "the client never started the server"));
    verdict.failing.emplace_back(id);
    verdict.unexpected.emplace_back(id);
  }
  verdict.run.client.error.kept = "Traceback (most recent call last):\nModuleNotFoundError: No module named 'mcp'\n";
  return verdict;
}

ScenarioVerdict expected_by_baseline() {
  ScenarioVerdict verdict = verdict_for("crlf", Expect::either, 0);
  fail_check(verdict, "framing", "CR LF");
  // Undoes part of fail_check: the check stays in the failing list but is no longer unexpected, so
  // the row reads EXPECTED and the totals count it apart from passed and failed.
  verdict.unexpected.clear();
  verdict.expected = true;
  // Set so that the case can prove it is left out: standard error is shown for a wrong outcome,
  // but not under an expected failure.
  verdict.run.client.error.kept = "an expected failure's stderr\n";
  return verdict;
}

ScenarioVerdict allowed_warning() {
  ScenarioVerdict verdict = verdict_for("eof-linger", Expect::either, 1);
  // No check is added and the unexpected list stays empty. The row must read "WARNING (allowed)",
  // and this scenario is the "1 passed" in the totals of its case.
  verdict.verdict = Verdict::warning;
  return verdict;
}

ScenarioVerdict not_taking_part() {
  ScenarioVerdict verdict = verdict_for("era-modern", Expect::ok, 77);
  verdict.verdict = Verdict::skipped;
  return verdict;
}

TEST(ConformTable, SaysWhatWasExpectedAndWhatHappened) {
  const std::vector<TableCase> cases = {
      {"a pass", {passed}, {"SUCCESS   none      expected ok, got exit 0 (ok), 1 server launch\n", "1 passed, 0 failed\n"},
       {"standard error", "expected failure"}},
      {"the wrong outcome, with the client's stderr under it",
       {wrong_outcome},
       {"FAILURE   tools-call-cut  expected error, got exit 0 (ok), 1 server launch\n",
        "    FAILURE client-outcome: exit 0 (ok) where a sound client reaches error\n",
        "    the client's standard error:\n    | starting\n    | connected\n", "0 passed, 1 failed\n"},
       {}},
      {"a server never started: one line for the undecided checks",
       {never_started_server},
       {"expected ok, got exit 1 (error), 0 server launches\n",
        "    the client never started the server: 4 checks not decided\n",
        "    | ModuleNotFoundError: No module named 'mcp'\n"},
       {"initialize-first", "not decided: the client"}},
      {"a baseline's expected failure, an allowed warning and a skip",
       {expected_by_baseline, allowed_warning, not_taking_part},
       {"EXPECTED  crlf", "    FAILURE framing (expected): CR LF\n", "WARNING (allowed) eof-linger",
        "SKIPPED   era-modern  expected ok, got exit 77 (does not take part)",
        "1 passed, 0 failed, 1 skipped\n1 expected failure (listed in the baseline), 1 passed with warnings allowed\n"},
       {"an expected failure's stderr"}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScenarioVerdict> verdicts;
    // The makers run anew for each case, so no case sees verdicts changed by another.
    for (const VerdictMaker make : c.verdicts) verdicts.push_back(make());
    const std::string text = table(verdicts);
    for (const std::string& part : c.shows) EXPECT_TRUE(has(text, part)) << "missing: " << part << "\n" << text;
    for (const std::string& part : c.hides) EXPECT_FALSE(has(text, part)) << "present: " << part << "\n" << text;
  }
}

// The step summary of a GitHub Actions run ends with the same counts.
TEST(ConformTable, MarkdownSummaryEndsWithTheCounts) {
  // Filled by push_back from temporaries, because a braced list would have to copy its elements.
  std::vector<ScenarioVerdict> verdicts;
  verdicts.push_back(passed());
  verdicts.push_back(wrong_outcome());
  verdicts.push_back(not_taking_part());
  const std::string summary = markdown_table(verdicts);
  EXPECT_TRUE(summary.starts_with("| scenario | status | failing checks |\n")) << summary;
  EXPECT_TRUE(has(summary, "| `tools-call-cut` | FAILURE | `client-outcome` |\n")) << summary;
  // The counts must come last, set off from the final table row by an empty line. Each of the
  // three verdicts lands in a different count.
  EXPECT_TRUE(summary.ends_with("|\n\n1 passed, 1 failed, 1 skipped\n")) << summary;
}

// One object gathers fields step by step and earlier ones are never reset, so the order of the
// steps tests precedence: started outranks a start error, a signal outranks the exit status, and a
// timeout outranks both.
TEST(ConformTable, ClientEndsInWords) {
  vantix::platform::ClientEnd end;
  EXPECT_EQ(client_end_text(end), "not started");
  end.start_error = "no such file";
  EXPECT_EQ(client_end_text(end), "not started (no such file)");
  end.started = true;
  end.exited = true;
  end.status = 3;
  EXPECT_EQ(client_end_text(end), "exit 3 (error)");
  end.signal = "SIGSEGV";
  EXPECT_EQ(client_end_text(end), "killed by SIGSEGV");
  end.timed_out = true;
  EXPECT_EQ(client_end_text(end), "still running at the bound");
}

// What a hostile client writes reaches the reader's terminal as text, and
// no more of it than the bounds let through.
TEST(ConformTable, StderrTailIsBoundedAndPrintable) {
  // Pairs raw client output with the lines expected from its tail. cut must be true exactly when a
  // bound left something out, not when bytes were merely escaped or empty lines dropped.
  struct TailCase {
    std::string text;
    std::vector<std::string> lines;
    bool cut;
  };
  std::string many;
  for (int i = 1; i <= 15; ++i) many += "line " + std::to_string(i) + "\n";
  // Longer than the 2048-byte bound on its own. Followed by "last", its remainder is dropped as a
  // partial line; standing alone, its final 2048 characters are kept, so the tail is not empty.
  const std::string long_line(5000, 'x');
  const std::vector<TailCase> cases = {
      {"", {}, false},
      {"\n\n", {}, false},
      {"one", {"one"}, false},
      {"a\r\nb\r\n", {"a", "b"}, false},
      {many, {"line 6", "line 7", "line 8", "line 9", "line 10", "line 11", "line 12", "line 13", "line 14", "line 15"},
       true},
      {"\x1b[2J\x1b]0;title\x07ok\n", {"\\x1b[2J\\x1b]0;title\\x07ok"}, false},
      {std::string("nul\0del\x7f\tt", 10), {"nul\\x00del\\x7f\tt"}, false},
      {"\xff\xfe caf\xC3\xA9 \xC2\x9B" "c1\n", {"\\xff\\xfe caf\xC3\xA9 \\xc2\\x9bc1"}, false},
      {long_line + "\nlast\n", {"last"}, true},
      {long_line, {std::string(2048, 'x')}, true},
  };
  for (const TailCase& c : cases) {
    const TextTail tail = printable_tail(c.text, {.lines = 10, .bytes = 2048});
    // The message quotes only the first 40 characters, which keeps the 5000-character cases from
    // flooding the test log.
    EXPECT_EQ(tail.lines, c.lines) << c.text.substr(0, 40);
    EXPECT_EQ(tail.cut, c.cut) << c.text.substr(0, 40);
  }
}

}  // namespace
