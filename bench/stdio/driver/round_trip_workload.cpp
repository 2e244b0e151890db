// W3: one call at a time, each written only after the previous reply came
// back. Driver and server share one CPU: unpinned, a round trip costs either a
// cross-CPU wake-up or none depending on where the scheduler happens to put
// the two, and runs would differ by that instead of by the server.
#include <sched.h>

#include <chrono>

#include "messages.h"
#include "workloads.h"

namespace vantix::bench {
namespace {

// Pins the calling thread, and so the server it starts, to one CPU for the
// lifetime of the object.
class CpuPin {
 public:
  explicit CpuPin(int cpu) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(cpu, &only);
    pinned_ = sched_setaffinity(0, sizeof only, &only) == 0;
  }
  ~CpuPin() { sched_setaffinity(0, sizeof saved_, &saved_); }
  CpuPin(const CpuPin&) = delete;
  CpuPin& operator=(const CpuPin&) = delete;
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
};

}  // namespace

RunResult run_round_trips(const ServerProgram& server, const Settings& settings) {
  RunResult result;
  CpuPin pin(settings.round_trip_cpu);
  if (!pin.pinned()) {
    result.error = "cannot pin to CPU " + std::to_string(settings.round_trip_cpu);
    return result;
  }
  ServerSession session(server, server.argv, settings.timeout_seconds);
  if (!session.started()) {
    result.error = session.error();
    return result;
  }
  if (!session.handshake()) {
    result.error = "handshake failed";
    return result;
  }
  long total = settings.warm_round_trips + settings.round_trips;
  result.round_trip_ns.reserve(static_cast<size_t>(settings.round_trips));
  long long server_cpu_before = 0;
  Clock::duration driver_cpu_before{};
  long good = 0;
  for (long i = 0; i < total; ++i) {
    if (i == settings.warm_round_trips) {
      server_cpu_before = cpu_time_ns(session.pid());
      driver_cpu_before = driver_cpu_time();
    }
    long id = i + 2;
    std::string call = tools_call_request(id, kShortText, server.modern);
    Clock::time_point sent = Clock::now();
    if (!session.send(call)) break;
    auto reply = session.await_response(id);
    Clock::time_point answered = Clock::now();
    if (!reply) break;
    if (i < settings.warm_round_trips) continue;
    result.round_trip_ns.push_back(
        static_cast<uint32_t>(std::chrono::nanoseconds(answered - sent).count()));
    good += echoes_text(*reply, kShortText) ? 1 : 0;
  }
  long long server_cpu_after = cpu_time_ns(session.pid());
  result.driver_cpu_ns = std::chrono::nanoseconds(driver_cpu_time() - driver_cpu_before).count();
  if (server_cpu_before >= 0 && server_cpu_after >= 0) {
    result.server_cpu_ns = server_cpu_after - server_cpu_before;
  }
  long done = static_cast<long>(result.round_trip_ns.size());
  if (done < settings.round_trips) {
    result.error = "server stopped after " + std::to_string(done) + " round trips";
  } else if (good < done) {
    result.error = std::to_string(done - good) + " replies without the echoed text";
  } else {
    result.ok = true;
  }
  record_end(session.finish(settings.exit_timeout_seconds), result);
  return result;
}

}  // namespace vantix::bench
