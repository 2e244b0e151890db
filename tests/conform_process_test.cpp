// The conformance runner run as a program against small clients that each
// get one thing wrong (tests/conform/faulty_client.py): the checks it
// decides, the statuses, the outputs' shape, and that nothing it started
// is left running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "json/object.h"
#include "json/reader.h"

namespace {

using namespace vantix;
using vantix::test::Outcome;

const std::string kClient = std::string(VANTIX_SOURCE_DIR) + "/tests/conform/faulty_client.py";
const std::string kFairClient = std::string(VANTIX_SOURCE_DIR) + "/tests/conform/fair_client.py";

// Whether the process runs: a zombie (ended, its parent gone and nobody
// collecting it) does not.
bool running(int pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool python_found() { return std::system("python3 -c '' >/dev/null 2>&1") == 0; }

class ConformProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!python_found()) GTEST_SKIP() << "python3 not found";
    // The runner hands each client a script that starts the companion
    // directly, which no emulator can follow: under one (arm64 under qemu,
    // Windows under Wine) the runner is checked by .ci/arm64 and .ci/windows.
    if (!test::server_launcher().empty()) {
      GTEST_SKIP() << "the runner's launcher scripts cannot run the companion under an emulator";
    }
    char pattern[] = "/tmp/conform_test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  Outcome conform(std::vector<std::string> args) {
    test::ChildSetup setup = test::program_setup(VANTIX_CONFORM_PATH, std::move(args));
    setup.env.push_back(std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    setup.env.push_back("TMPDIR=" + dir_);
    for (const std::string& extra : env_) setup.env.push_back(extra);
    return test::run_child(setup);
  }

  // The checks.json of a scenario written under -o, id -> status.
  std::map<std::string, std::string> statuses(const std::string& out, const std::string& scenario) {
    std::ifstream file(out + "/" + scenario + "/checks.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto parsed = json::parse_json_text(text.str());
    std::map<std::string, std::string> result;
    if (!parsed || !parsed->is_array()) {
      ADD_FAILURE() << "checks.json is not a JSON array: " << text.str().substr(0, 200);
      return result;
    }
    for (const json::Value& check : parsed->as_array()) {
      for (const std::string_view key : {"id", "name", "description", "status", "timestamp", "specReferences", "details"}) {
        EXPECT_NE(json::object_get(check, key), nullptr) << "a check without " << key;
      }
      result[json::object_get(check, "id")->as_string()] = json::object_get(check, "status")->as_string();
    }
    return result;
  }

  std::string dir_;
  std::vector<std::string> env_;
};

struct FaultyCase {
  const char* mode;
  const char* scenario;
  std::vector<std::string> options;
  int status;          // the runner's exit status
  const char* row;     // the row's status in the table
  std::vector<std::pair<const char*, const char*>> checks;  // id, status
};

// A client that does everything right passes; each of the others breaks
// exactly the checks its row names.
TEST_F(ConformProcess, EachFaultyClientFailsItsOwnChecks) {
  const std::vector<FaultyCase> cases = {
      {"sound", "none", {}, 0, "SUCCESS",
       {{"client-outcome", "SUCCESS"}, {"client-bounded", "SUCCESS"}, {"server-reaped", "SUCCESS"},
        {"initialized-sent", "SUCCESS"}, {"shutdown", "SUCCESS"}}},
      {"sound", "initialize-exit", {}, 0, "SUCCESS", {{"client-outcome", "SUCCESS"}}},
      {"no-initialized", "none", {}, 1, "FAILURE", {{"initialized-sent", "FAILURE"}, {"client-outcome", "SUCCESS"}}},
      {"kill-server", "none", {}, 1, "WARNING", {{"shutdown", "WARNING"}, {"server-reaped", "SUCCESS"}}},
      {"kill-server", "none", {"--allow-warnings"}, 0, "WARNING (allowed)", {{"shutdown", "WARNING"}}},
      // What the runner's own signal caused at the bound is not the client's
      // (shutdown: SUCCESS or SKIPPED, as the end of input or the signal
      // reaches the server first).
      {"no-timeout", "tools-call-stall", {"--timeout", "3000"}, 1, "ERROR",
       {{"client-bounded", "FAILURE"}, {"client-outcome", "FAILURE"}, {"cancel-on-timeout", "SKIPPED"}}},
      {"leave-server", "eof-linger", {}, 1, "FAILURE", {{"server-reaped", "FAILURE"}, {"client-outcome", "SUCCESS"}}},
      {"never-start", "none", {}, 1, "FAILURE",
       {{"client-outcome", "SUCCESS"}, {"initialize-first", "FAILURE"}, {"shutdown", "FAILURE"}}},
      {"grandchild", "none", {}, 1, "FAILURE", {{"client-bounded", "FAILURE"}, {"server-reaped", "SUCCESS"}}},
      {"exit-77", "none", {}, 1, "SKIPPED", {{"client-outcome", "SKIPPED"}}},
  };
  for (const FaultyCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " on " + c.scenario);
    const std::string out = dir_ + "/out-" + c.mode + "-" + c.scenario;
    std::vector<std::string> args = {"--scenario", c.scenario, "-o", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--", "python3", kClient, c.mode});
    const Outcome outcome = conform(args);
    EXPECT_TRUE(outcome.exited_with(c.status)) << outcome;
    EXPECT_TRUE(outcome.out.starts_with(c.row)) << outcome.out;
    const auto got = statuses(out, c.scenario);
    for (const auto& [id, status] : c.checks) {
      EXPECT_EQ(got.contains(id) ? got.at(id) : "(absent)", status) << id;
    }
    // Nothing the client started is left: every launch's server has ended.
    for (const auto& entry : std::filesystem::directory_iterator(out + "/" + c.scenario)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("journal-")) continue;
      const int pid = std::stoi(name.substr(8));
      EXPECT_FALSE(running(pid)) << "server " << pid << " still running";
    }
  }
}

struct FairCase {
  const char* mode;
  const char* scenario;
  std::vector<std::pair<const char*, const char*>> checks;  // id, status
};

// A client that makes a sound choice where MCP leaves one passes, whichever
// it makes (tests/conform/fair_client.py names each).
TEST_F(ConformProcess, EverySoundChoicePasses) {
  const std::vector<FairCase> cases = {
      // The hint names a revision the scenario's server speaks.
      {"hinted", "none", {{"initialized-sent", "SUCCESS"}}},
      {"hinted", "initialize-ping", {{"initialized-sent", "SUCCESS"}}},
      // Leaving on a revision it does not speak is the version rules' to judge.
      {"only-0618", "initialize-version-older",
       {{"initialized-sent", "SKIPPED"}, {"shutdown", "SUCCESS"}, {"version-disconnect", "SUCCESS"}}},
      // A reply the client took was an answer, whatever its shape.
      {"lenient", "tools-call-id-type", {{"cancel-on-timeout", "SKIPPED"}}},
      {"lenient", "tools-call-bom", {{"cancel-on-timeout", "SKIPPED"}}},
      {"lenient", "tools-call-pretty", {{"cancel-on-timeout", "SKIPPED"}}},
      // The fallback to initialize, in place or on a second process.
      {"dual-here", "era-supported-none", {{"no-initialize-after-modern", "SUCCESS"}}},
      {"dual-fresh", "era-supported-none", {{"no-initialize-after-modern", "SUCCESS"}}},
      {"dual-here", "era-supported-legacy", {{"no-initialize-after-modern", "SUCCESS"}}},
      {"dual-fresh", "era-supported-legacy", {{"no-initialize-after-modern", "SUCCESS"}}},
      {"dual-here", "era-dual", {{"no-initialize-after-modern", "SUCCESS"}}},
  };
  for (const FairCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " on " + c.scenario);
    const std::string out = dir_ + "/fair-" + c.mode + "-" + c.scenario;
    const Outcome outcome = conform({"--scenario", c.scenario, "-o", out, "--", "python3", kFairClient, c.mode});
    EXPECT_TRUE(outcome.exited_with(0)) << outcome;
    EXPECT_TRUE(outcome.out.starts_with("SUCCESS")) << outcome.out;
    const auto got = statuses(out, c.scenario);
    for (const auto& [id, status] : c.checks) {
      EXPECT_EQ(got.contains(id) ? got.at(id) : "(absent)", status) << id;
    }
  }
}

#if defined(__linux__)
// A client that exits once its server has exited leaves a zombie in its
// group until someone collects it. Here that someone is this test, made the
// subreaper of whatever the runner's clients leave, which collects nothing
// until the runner is done: the group holds only a zombie all along, and
// the client is not blamed for it.
TEST_F(ConformProcess, AZombieLeftInTheGroupIsNothingRunning) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string out = dir_ + "/zombie";
  const Outcome outcome = conform({"--scenario", "none", "-o", out, "--", "python3", kFairClient, "zombie"});
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  const auto got = statuses(out, "none");
  EXPECT_EQ(got.at("client-bounded"), "SUCCESS");
  EXPECT_EQ(got.at("server-reaped"), "SUCCESS");
}
#endif

// A second run into the same -o folder leaves its own journals only, and
// whatever else is there untouched.
TEST_F(ConformProcess, ASecondRunReplacesTheJournalsOfTheFirst) {
  const std::string out = dir_ + "/again";
  ASSERT_TRUE(conform({"--scenario", "none", "-o", out, "--", "python3", kClient, "sound"}).exited_with(0));
  std::ofstream(out + "/none/journal-1.ndjson") << "{}\n";
  std::ofstream(out + "/none/notes.txt") << "mine\n";
  ASSERT_TRUE(conform({"--scenario", "none", "-o", out, "--", "python3", kClient, "sound"}).exited_with(0));
  std::vector<std::string> journals;
  for (const auto& entry : std::filesystem::directory_iterator(out + "/none")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("journal-")) journals.push_back(name);
  }
  EXPECT_EQ(journals.size(), 1U) << "one launch in the second run";
  EXPECT_TRUE(std::filesystem::exists(out + "/none/notes.txt"));
}

TEST_F(ConformProcess, WritesTheClientOutputBoundedAndMarked) {
  const std::string out = dir_ + "/out";
  const Outcome outcome = conform({"--scenario", "none", "-o", out, "--", "python3", kClient, "flood"});
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  std::ifstream file(out + "/none/client-stdout.txt", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_LT(text.str().size(), 5U << 20U);
  EXPECT_NE(text.str().find("more bytes not kept; 20971520 in all"), std::string::npos);
}

// The JUnit file as a parser reads it: a testcase per scenario, each with
// the element its verdict and the baseline give it.
TEST_F(ConformProcess, JUnitAndBaselineTellExpectedUnexpectedAndStale) {
  const std::string baseline = dir_ + "/baseline.yml";
  std::ofstream(baseline) << "# known failures\nclient:\n"
                             "  - none:initialized-sent   # the client skips it\n"
                             "  - initialize-exit          # stale: it passes\n";
  const std::string junit = dir_ + "/junit.xml";
  const Outcome outcome =
      conform({"--scenario", "none", "--scenario", "initialize-exit", "--scenario", "start-noise",
               "--junit", junit, "--expected-failures", baseline, "--", "python3", kClient, "no-initialized"});
  EXPECT_TRUE(outcome.exited_with(1)) << outcome;
  EXPECT_NE(outcome.out.find("EXPECTED  none"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("STALE     initialize-exit"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("FAILURE   start-noise"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("\n0 passed, 2 failed\n1 expected failure (listed in the baseline)"), std::string::npos)
      << outcome.out;
  // The progress lines, written as each scenario ends, say what the table says.
  for (const char* line : {"none: EXPECTED\n", "initialize-exit: STALE\n", "start-noise: FAILURE\n"}) {
    EXPECT_NE(outcome.err.find(std::string("pellory_vantix_conform: ") + line), std::string::npos) << outcome.err;
  }
  const Outcome parsed = test::run_child(test::program_setup(
      "/usr/bin/env",
      {"python3", "-c",
       "import sys, xml.etree.ElementTree as E\n"
       "for case in E.parse(sys.argv[1]).getroot().iter('testcase'):\n"
       "    kids = [k.tag + ':' + k.get('type', '') for k in case if k.tag not in ('system-out', 'system-err')]\n"
       "    print(case.get('name'), ','.join(kids), len(case.findall('system-out')), len(case.findall('system-err')))\n",
       junit}));
  EXPECT_EQ(parsed.out,
            "none skipped:expected-failure 1 1\n"
            "initialize-exit failure: 1 1\n"
            "start-noise failure: 1 1\n")
      << parsed;
}

// A client that never starts the server: one line says so in place of a
// line per undecided check, and its standard error follows, made printable.
TEST_F(ConformProcess, NeverStartedServerTakesOneLineAndShowsTheClientsStderr) {
  const Outcome outcome = conform({"--scenario", "none", "--", "python3", kClient, "never-start"});
  EXPECT_TRUE(outcome.exited_with(1)) << outcome;
  EXPECT_NE(outcome.out.find("expected ok, got exit 0 (ok), 0 server launches\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("    the client never started the server: "), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find("not decided: the client never started the server"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("    | faulty_client: no server for me \\x1b[2J\n"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos) << outcome.out;
  EXPECT_TRUE(outcome.out.ends_with("\n0 passed, 1 failed\n")) << outcome.out;
}

TEST_F(ConformProcess, RefusesWhatItCannotRun) {
  const std::string baseline = dir_ + "/bad.yml";
  std::ofstream(baseline) << "client:\n  - none\nserver:\n";
  struct Refusal {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Refusal> refusals = {
      {{"--expected-failures", baseline, "--", "true"}, "bad.yml:3: expected 'client:'"},
      {{"--scenario", "no-such", "--", "true"}, "no scenario named 'no-such'"},
      {{"--suite", "most", "--", "true"}, "unknown suite 'most'"},
      {{"--scenario", "none"}, "no client given"},
      {{"--companion", "/nonexistent/faults", "--", "true"}, "is not there"},
      {{"--command", "python3 'unclosed"}, "a single quote is not closed"},
      {{"--era", "dual", "--", "true"}, "give --faults too"},
      {{"--scenario", "none", "--", "/nonexistent/client"}, "cannot start the client"},
  };
  for (const Refusal& refusal : refusals) {
    const Outcome outcome = conform(refusal.args);
    EXPECT_TRUE(outcome.exited_with(2)) << refusal.says << ": " << outcome;
    EXPECT_NE(outcome.err.find(refusal.says) == std::string::npos ? outcome.out.find(refusal.says)
                                                                   : std::string::size_type{0},
              std::string::npos)
        << refusal.says << ": " << outcome;
  }
}

// A runner ended by a signal (Ctrl-C, a cancelled CI job) ends the clients
// it started, in groups of their own, and the servers they started, before
// it ends by that signal.
TEST_F(ConformProcess, EndedBySignalLeavesNoClientRunning) {
  const std::string pids_file = dir_ + "/pids";
  test::ChildSetup setup = test::program_setup(
      VANTIX_CONFORM_PATH, {"--scenario", "none", "--", "python3", kClient, "linger"});
  setup.env.push_back(std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  setup.env.push_back("TMPDIR=" + dir_);
  setup.env.push_back("FAULTY_CLIENT_PIDS=" + pids_file);
  const test::SpawnedChild runner = test::spawn_child(setup);
  int client = 0;
  int server = 0;
  const auto started = std::chrono::steady_clock::now();
  while (client == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10)) {
    std::ifstream pids(pids_file);
    pids >> client >> server;
    if (client == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(runner.pid, SIGTERM);
  Outcome outcome;
  test::wait_for_child(runner.pid, std::chrono::steady_clock::now() + std::chrono::seconds(5), outcome);
  ASSERT_NE(client, 0) << "the client never wrote its pids";
  EXPECT_TRUE(outcome.killed_by(SIGTERM)) << outcome;
  for (const int pid : {client, server}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(running(pid)) << "process " << pid << " outlived the runner";
  }
}

// The ad-hoc scenario: the companion's own faults, its era and expectation,
// and --command split without a shell.
TEST_F(ConformProcess, AdHocScenarioFromFaults) {
  const std::string out = dir_ + "/out";
  const Outcome outcome = conform({"--faults", "'tools/call:error:-32603:no luck'", "--expect", "error", "-o", out,
                                   "--command", "python3 '" + kClient + "' sound"});
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_TRUE(outcome.out.starts_with("SUCCESS   ad-hoc")) << outcome.out;
  std::ifstream server(out + "/ad-hoc/server");
  std::stringstream text;
  text << server.rdbuf();
  EXPECT_NE(text.str().find("'tools/call:error:-32603:no luck'"), std::string::npos) << text.str();
}

}  // namespace
