// The built server under adverse conditions: reads and writes that come back
// short, interrupted or failed (through the preloaded fault library), signals
// from the parent, a long session, and too little memory for a line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "elf_inspection.h"
#include "expected_lines.h"
#include "proc_status.h"
#include "same_bytes.h"
#include "server_session.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANTIX_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTIX_TEST_UNDER_ASAN 1
#endif
#endif

namespace vantix::test {
namespace {

std::string with_lf(std::string_view text) { return std::string(text) + "\n"; }

// Text whose JSON form is the same on the way in and out: raw non-ASCII and
// the escapes the writer itself produces.
std::string text_json_of_at_least(std::size_t bytes) {
  const std::string unit = "caf\xC3\xA9 \\\"q\\\" \\\\ \\n\\t\xF0\x9F\x98\x80 ";
  std::string text = "\"";
  while (text.size() < bytes) text += unit;
  return text + "\"";
}

// A session touching every path of the loop, and the exact output expected.
struct Session {
  std::string input;
  std::string expected;
};

Session full_session() {
  Session s;
  s.input += with_lf(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  s.expected += initialize_reply("1");
  s.input += with_lf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  s.input += "  \t\n\r\n\xE3\x80\x80\n";              // blank lines
  s.input += "{not json\n[1,2]\n\xEF\xBB\xBF{}\n";    // lines that are not one JSON text
  s.input += request_line("2", "tools/list") + "\r";  // ends in "\r\n"
  s.input += "\n";
  s.expected += success_line("2", kToolsListResult);
  for (int i = 0; i < 20; ++i) {
    const std::string id = std::to_string(100 + i);
    const std::string text = text_json_of_at_least(static_cast<std::size_t>(i * i * 97));
    s.input += tools_call_line(id, text);
    s.expected += success_line(id, echo_result(text));
  }
  const std::string big = text_json_of_at_least(1u << 20);
  s.input += tools_call_line("\"big\"", big);
  s.expected += success_line("\"big\"", echo_result(big));
  s.input += request_line("3", "resources/list");
  s.expected += not_found_line("3");
  s.input +=
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"arguments":{"text":"end"}}})";
  s.expected += success_line("4", echo_result(R"("end")"));
  return s;
}

// --- The fault library -----------------------------------------------------

struct FaultReport {
  bool present = false;
  std::uint64_t bytes_read = 0;
  bool end_of_input = false;
  std::uint64_t failed_writes = 0;
};

class FaultInjection : public testing::Test {
 protected:
  void SetUp() override {
    if (server_is_windows_program()) {
      GTEST_SKIP() << "the server is a Windows program: LD_PRELOAD is the ELF dynamic "
                      "loader's, so faults cannot be injected";
    }
    if (!server_launcher().empty()) {
      GTEST_SKIP() << "the server runs under " << server_launcher()
                   << ": LD_PRELOAD would reach the launcher, not the server";
    }
    if (!has_program_interpreter(server_path())) {
      GTEST_SKIP() << "the server is linked statically (release preset): LD_PRELOAD cannot "
                      "reach it, so faults cannot be injected";
    }
    report_path_ = testing::TempDir() + "vantix_faults_" + std::to_string(::getpid()) + ".txt";
    std::remove(report_path_.c_str());
  }
  void TearDown() override { std::remove(report_path_.c_str()); }

  // The server with the fault library preloaded and `faults` selected. Under
  // AddressSanitizer the library precedes the ASan runtime, which ASan would
  // otherwise refuse.
  ChildSetup faulted(const std::string& faults) const {
    ChildSetup setup = server_setup();
    setup.env.push_back(std::string("LD_PRELOAD=") + VANTIX_FAULT_LIBRARY);
    setup.env.push_back("VANTIX_FAULTS=" + faults);
    setup.env.push_back("VANTIX_FAULTS_REPORT=" + report_path_);
    add_asan_option(setup.env, "verify_asan_link_order=0");
    return setup;
  }

  FaultReport report() const {
    FaultReport result;
    std::ifstream file(report_path_);
    std::string line;
    if (!std::getline(file, line)) return result;
    int end_of_input = 0;
    result.present =
        std::sscanf(line.c_str(), "bytes_read=%" SCNu64 " end_of_input=%d failed_writes=%" SCNu64,
                    &result.bytes_read, &end_of_input, &result.failed_writes) == 3;
    result.end_of_input = end_of_input == 1;
    return result;
  }

  std::string report_path_;
};

// The output must not depend on how the kernel splits reads and writes, nor
// on interruptions.
class TransparentFault : public FaultInjection, public testing::WithParamInterface<std::string> {};

TEST_P(TransparentFault, OutputIsByteIdenticalToAnUnfaultedRun) {
  const Session session = full_session();
  const Outcome plain = run_child(server_setup(), session.input);
  ASSERT_TRUE(plain.exited_with(0)) << plain;
  ASSERT_TRUE(same_bytes(plain.out, session.expected)) << "the un-faulted run already differs";

  const Outcome faulted = run_child(this->faulted(GetParam()), session.input);
  EXPECT_TRUE(faulted.exited_with(0)) << faulted;
  EXPECT_TRUE(same_bytes(faulted.out, plain.out));
  EXPECT_EQ(faulted.err, "");
  const FaultReport counts = report();
  ASSERT_TRUE(counts.present) << "the fault library did not run in the server";
  EXPECT_EQ(counts.bytes_read, session.input.size());
  EXPECT_TRUE(counts.end_of_input);
}

INSTANTIATE_TEST_SUITE_P(Modes, TransparentFault,
                         testing::Values("one_byte_reads", "short_writes", "eintr",
                                         "one_byte_reads,short_writes,eintr"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) c = c == ',' ? '_' : c;
                           return name;
                         });

// Every write fails: the replies are lost, but the loop reads on to the end
// of input, ends with status 0 and says nothing.
class FailingWrites : public FaultInjection, public testing::WithParamInterface<std::string> {};

TEST_P(FailingWrites, LoopGoesOnToTheEndOfInput) {
  const Session session = full_session();
  const Outcome outcome = run_child(faulted(GetParam()), session.input);
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const FaultReport counts = report();
  ASSERT_TRUE(counts.present) << "the fault library did not run in the server";
  EXPECT_EQ(counts.bytes_read, session.input.size());
  EXPECT_TRUE(counts.end_of_input);
  EXPECT_GT(counts.failed_writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, FailingWrites, testing::Values("epipe_writes", "eagain_writes"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// A read that fails ends the loop like the end of input: complete lines read
// before it are answered, a line read only in part is not.
struct ReadErrorRow {
  std::string name;
  std::string input;
  std::size_t fail_at;  // bytes delivered before reads fail
  std::string expected;
};

void PrintTo(const ReadErrorRow& row, std::ostream* os) { *os << row.name; }

class ReadError : public FaultInjection, public testing::WithParamInterface<ReadErrorRow> {};

TEST_P(ReadError, EndsTheLoopWithStatusZero) {
  const ReadErrorRow& row = GetParam();
  const Outcome outcome =
      run_child(faulted("read_error_at=" + std::to_string(row.fail_at)), row.input);
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.out, row.expected);
  EXPECT_EQ(outcome.err, "");
}

const std::string kPing1 = request_line("1", "ping");
const std::string kPing2 = request_line("2", "ping");
const std::string kPing3 = request_line("3", "ping");

INSTANTIATE_TEST_SUITE_P(
    Positions, ReadError,
    testing::Values(ReadErrorRow{"at_once", kPing1, 0, ""},
                    ReadErrorRow{"inside_second_line", kPing1 + kPing2 + kPing3,
                                 kPing1.size() + kPing2.size() / 2, not_found_line("1")},
                    ReadErrorRow{"after_second_line", kPing1 + kPing2 + kPing3,
                                 kPing1.size() + kPing2.size(),
                                 not_found_line("1") + not_found_line("2")},
                    ReadErrorRow{"after_last_line_without_lf",
                                 kPing1 + R"({"id":2,"method":"ping"})", kPing1.size() + 24,
                                 not_found_line("1")}),
    [](const testing::TestParamInfo<ReadErrorRow>& info) { return info.param.name; });

// --- Signals from the parent -----------------------------------------------

// Interrupt and termination keep their default disposition: the server ends
// by the signal, not with a status.
class Signals : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (server_is_windows_program()) {
      GTEST_SKIP() << "a Windows program has no POSIX signals (Wine turns SIGINT into a "
                      "console control event)";
    }
  }
};

std::string signal_name(const testing::TestParamInfo<int>& info) {
  return info.param == SIGINT ? "SIGINT" : "SIGTERM";
}

TEST_P(Signals, EndServerWaitingForInput) {
  ServerSession session(server_setup());
  ASSERT_TRUE(session.send(request_line("1", "initialize")));
  ASSERT_EQ(session.read_line(), success_line("1", kInitializeResult));
  ASSERT_EQ(session.read_line(), std::string(kStubLine));
  ASSERT_TRUE(wait_until_sleeping(session.pid()));
  ASSERT_EQ(::kill(session.pid(), GetParam()), 0);
  const Outcome outcome = session.finish(/*close_input_first=*/false);
  EXPECT_TRUE(outcome.killed_by(GetParam())) << outcome;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

// The test reads nothing while the server writes an 8 MiB reply, so the
// server blocks in write once the pipe is full; the signal ends it there.
TEST_P(Signals, EndServerBlockedWritingALargeReply) {
  ServerSession session(server_setup());
  ASSERT_TRUE(session.send(tools_call_line("1", text_json_of_at_least(8u << 20))));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The pipe holds at most its capacity of the 8 MiB, so a server asleep with
  // the pipe that full is blocked in write (pages are filled whole, so the
  // pipe may stop a little short of its capacity).
  const std::size_t nearly_full = session.output_pipe_capacity() / 2;
  while ((session.unread_output_bytes() < nearly_full || process_state(session.pid()) != 'S') &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(session.unread_output_bytes(), nearly_full) << "the pipe never filled";
  ASSERT_EQ(::kill(session.pid(), GetParam()), 0);
  const Outcome outcome = session.finish(/*close_input_first=*/false);
  EXPECT_TRUE(outcome.killed_by(GetParam())) << outcome;
  EXPECT_EQ(outcome.err, "");
}

// A signal its parent chose to ignore stays ignored: the server serves on.
TEST_P(Signals, IgnoredByTheParentStaysIgnored) {
  ChildSetup setup = server_setup();
  setup.ignored_signals = {GetParam()};
  ServerSession session(setup);
  ASSERT_TRUE(session.send(request_line("1", "initialize")));
  ASSERT_EQ(session.read_line(), success_line("1", kInitializeResult));
  ASSERT_EQ(session.read_line(), std::string(kStubLine));
  ASSERT_TRUE(wait_until_sleeping(session.pid()));
  ASSERT_EQ(::kill(session.pid(), GetParam()), 0);
  ASSERT_TRUE(session.send(tools_call_line("2", R"("still here")")));
  EXPECT_EQ(session.read_line(), success_line("2", echo_result(R"("still here")")));
  const Outcome outcome = session.finish();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, Signals, testing::Values(SIGINT, SIGTERM),
                         signal_name);

// --- A long session --------------------------------------------------------

// One request of the soak and its exact reply. Text lengths run through every
// value below 4096 once per 4096 requests, and every 16th request is another
// method, so the warm-up has seen every size the rest of the session brings.
Session soak_exchange(std::uint64_t i) {
  const std::string id = std::to_string(i);
  switch (i % 16) {
    case 0:
      return {request_line(id, "initialize"), initialize_reply(id)};
    case 1:
      return {request_line(id, "tools/list"), success_line(id, kToolsListResult)};
    case 2:
      return {request_line(id, "ping"), not_found_line(id)};
    default: {
      const std::string text =
          "\"" +
          std::string(static_cast<std::size_t>(i * 7919 % 4096), static_cast<char>('a' + i % 26)) +
          "\"";
      return {tools_call_line(id, text), success_line(id, echo_result(text))};
    }
  }
}

std::uint64_t soak_requests() {
  const char* configured = std::getenv("VANTIX_SOAK_REQUESTS");
  return configured != nullptr ? std::strtoull(configured, nullptr, 10) : 20000;
}

// Runs requests [from, to) in windows small enough that neither pipe fills
// while the other is not being read; false at the first wrong reply.
bool run_soak_requests(ServerSession& session, std::uint64_t from, std::uint64_t to) {
  constexpr std::size_t kWindowBytes = 24 * 1024;
  std::uint64_t next = from;
  while (next < to) {
    std::string requests, replies;
    while (next < to && requests.size() < kWindowBytes && replies.size() < kWindowBytes) {
      Session exchange = soak_exchange(next++);
      requests += exchange.input;
      replies += exchange.expected;
    }
    if (!session.send(requests)) {
      ADD_FAILURE() << "the server stopped reading before request " << next;
      return false;
    }
    std::string got;
    while (got.size() < replies.size()) {
      std::optional<std::string> line = session.read_line();
      if (!line) break;
      got += *line;
    }
    if (!same_bytes(got, replies)) {
      ADD_FAILURE() << "wrong replies in the window ending before request " << next << ": "
                    << same_bytes(got, replies).message();
      return false;
    }
  }
  return true;
}

TEST(Soak, ResidentMemoryStaysFlatAndEveryReplyIsExact) {
  const std::uint64_t total = soak_requests();
  const std::uint64_t warm_up = std::min<std::uint64_t>(total, 8192);
  constexpr long kSlackKib = 1024;
  const auto start = std::chrono::steady_clock::now();
  ChildSetup setup = server_setup();
  // AddressSanitizer holds freed blocks back in a quarantine of up to 256 MiB,
  // which would look like growth; without it freed memory is reused at once.
  add_asan_option(setup.env, "quarantine_size_mb=0");
  ServerSession session(setup);
  ASSERT_TRUE(run_soak_requests(session, 0, warm_up));
  const std::optional<long> rss_warm = resident_kib(session.pid());
  ASSERT_TRUE(run_soak_requests(session, warm_up, total));
  const std::optional<long> rss_end = resident_kib(session.pid());
  const std::optional<long> rss_peak = status_kib(session.pid(), "VmHWM");
  const Outcome outcome = session.finish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.err, "");
  ASSERT_TRUE(rss_warm && rss_end);
  std::cout << "soak: " << total << " requests, VmRSS after " << warm_up
            << " requests: " << *rss_warm << " KiB, at end: " << *rss_end
            << " KiB, peak (VmHWM): " << rss_peak.value_or(-1) << " KiB, " << seconds << " s\n";
  RecordProperty("requests", std::to_string(total));
  RecordProperty("rss_warm_kib", std::to_string(*rss_warm));
  RecordProperty("rss_end_kib", std::to_string(*rss_end));
  EXPECT_LE(*rss_end, *rss_warm + kSlackKib) << "resident memory grew over the session";
}

// --- A line too large for the memory the process may have ------------------

// Under a 64 MiB address-space limit the server cannot hold a line of
// hundreds of megabytes, and a line of some tens of megabytes it can read but
// perhaps not handle. Either way it must not abort or leave half a reply: a
// line it cannot hold or handle ends the loop like a failed read, after
// everything before it was answered; a line it can handle is answered whole.
struct MemoryRow {
  std::string name;
  std::size_t text_mib;
  bool must_end_the_loop;
};

void PrintTo(const MemoryRow& row, std::ostream* os) { *os << row.name; }

class MemoryLimit : public testing::TestWithParam<MemoryRow> {};

TEST_P(MemoryLimit, LineTooLargeEndsTheLoopCleanly) {
#ifdef VANTIX_TEST_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  if (!server_launcher().empty()) {
    GTEST_SKIP() << "the server runs under " << server_launcher()
                 << ": the address-space limit would bound the emulator too, which needs "
                    "more than the limit for itself";
  }
  const MemoryRow& row = GetParam();
  ChildSetup setup = server_setup();
  setup.address_space_limit = 64u << 20;
  const std::string before = request_line("1", "initialize") + tools_call_line("2", R"("small")");
  const std::string after = request_line("4", "tools/list");
  const std::string answered_before =
      initialize_reply("1") + success_line("2", echo_result(R"("small")"));
  const std::string chunk(1u << 20, 'x');
  RepeatedFeed input(
      before + R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"arguments":{"text":")",
      chunk, row.text_mib, "\"}}}\n" + after);
  const Outcome outcome = run_child(setup, input);
  EXPECT_TRUE(outcome.exited_with(0)) << outcome;
  EXPECT_EQ(outcome.err, "");
  if (row.must_end_the_loop || outcome.out.size() <= answered_before.size()) {
    EXPECT_TRUE(same_bytes(outcome.out, answered_before));
  } else {  // handled after all: then in full, and the loop went on
    std::string text_json = "\"";
    for (std::size_t i = 0; i < row.text_mib; ++i) text_json += chunk;
    text_json += "\"";
    EXPECT_TRUE(same_bytes(outcome.out, answered_before +
                                            success_line("3", echo_result(text_json)) +
                                            success_line("4", kToolsListResult)));
  }
  if (row.must_end_the_loop) {
    EXPECT_LT(outcome.input_accepted, input.total_bytes()) << "the whole line was read";
  }
}

INSTANTIATE_TEST_SUITE_P(AddressSpace64Mib, MemoryLimit,
                         testing::Values(MemoryRow{"line_of_200_mib", 200, true},
                                         MemoryRow{"line_of_28_mib", 28, false}),
                         [](const testing::TestParamInfo<MemoryRow>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace vantix::test
