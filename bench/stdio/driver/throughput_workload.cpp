// W2: many short calls written back to back by one thread while the main
// thread reads the replies, so the pipe is never empty and the server's cost
// per request is what limits the rate.
#include <chrono>
#include <thread>

#include "messages.h"
#include "workloads.h"

namespace vantix::bench {
namespace {

// Builds the whole input in advance, so that formatting the calls falls outside the timed span.
// Ids start at 2 because the handshake uses 1.
std::string pipelined_calls(long count, bool modern) {
  std::string calls;
  calls.reserve(static_cast<size_t>(count) * 256);
  for (long id = 2; id < count + 2; ++id) calls += tools_call_request(id, kShortText, modern);
  return calls;
}

}  // namespace

RunResult run_throughput(const ServerProgram& server, const Settings& settings) {
  RunResult result;
  ServerSession session(server, server.argv, settings.timeout_seconds);
  if (!session.started()) {
    result.error = session.error();
    return result;
  }
  std::string calls = pipelined_calls(settings.requests, server.modern);
  if (!session.handshake()) {
    result.error = "handshake failed";
    return result;
  }
  long long server_cpu_before = cpu_time_ns(session.pid());
  Clock::duration driver_cpu_before = driver_cpu_time();
  Clock::time_point start = Clock::now();
  bool written = false;
  // The thread holds references to `written` and `calls`, so nothing may return between here and
  // the join. Writing and reading at once keeps both sides from blocking on full pipes.
  std::thread writer([&] { written = write_all(session.input_fd(), calls); });
  session.reader().set_nap(settings.reader_nap);
  long replies = 0, good = 0;
  long long id_sum = 0;
  while (replies < settings.requests) {
    auto line = session.reader().next_line();
    if (!line) break;
    // Notifications from a real server do not count as replies.
    if (!server.is_floor && !is_response(*line)) continue;
    ++replies;
    good += echoes_text(*line, kShortText) ? 1 : 0;
    // A reply without an id adds -1, which upsets the sum.
    id_sum += response_id(*line).value_or(-1);
  }
  Clock::time_point stop = Clock::now();
  long long server_cpu_after = cpu_time_ns(session.pid());
  // `written` may be read only after the join, and the driver's CPU time below then includes the
  // writer's full share.
  writer.join();
  // The nap is cleared because finish() times the exit while it drains the output.
  session.reader().set_nap({});
  result.driver_cpu_ns = std::chrono::nanoseconds(driver_cpu_time() - driver_cpu_before).count();
  result.elapsed_s = std::chrono::duration<double>(stop - start).count();
  if (server_cpu_before >= 0 && server_cpu_after >= 0) {
    result.server_cpu_ns = server_cpu_after - server_cpu_before;
  }
  // Comparing sums allows replies in any order: three requests have ids 2, 3 and 4, and 3 × 6 / 2
  // = 9.
  long long n = settings.requests, expected_id_sum = n * (n + 3) / 2;  // ids 2..n+1
  if (replies < settings.requests) {
    result.error = written ? "server stopped before the last reply" : "server stopped reading";
  } else if (good < replies) {
    result.error = std::to_string(replies - good) + " replies without the echoed text";
  } else if (!server.is_floor && id_sum != expected_id_sum) {
    result.error = "reply ids do not match the requests";
  } else {
    result.ok = true;
  }
  record_end(session.finish(settings.exit_timeout_seconds), result);
  return result;
}

}  // namespace vantix::bench
