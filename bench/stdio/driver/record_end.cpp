/*
 * Turns the readings taken at the end of a session into the units of a run's result, and fails the
 * run if the server was killed or did not exit with status 0.
 */
#include <sys/wait.h>

#include <chrono>

#include "workloads.h"

namespace vantix::bench {
namespace {

double seconds(const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; }

}  // namespace

// Overwrites an earlier error but does not set `ok` to true, so a workload must judge its replies
// before calling this.
void record_end(const SessionEnd& end, RunResult& result) {
  result.peak_rss_kib = end.peak_rss_kib;
  result.exit_ms = std::chrono::duration<double, std::milli>(end.exit_time).count();
  double user = seconds(end.exit.usage.ru_utime), system = seconds(end.exit.usage.ru_stime);
  result.server_life_cpu_ms = (user + system) * 1e3;
  result.server_sys_share = user + system > 0 ? system / (user + system) : 0;
  result.page_faults = end.exit.usage.ru_minflt + end.exit.usage.ru_majflt;
  if (end.killed) {
    result.ok = false;
    result.error = "did not exit after its input closed";
  } else if (!WIFEXITED(end.exit.status) || WEXITSTATUS(end.exit.status) != 0) {
    result.ok = false;
    result.error = "ended with status " + std::to_string(end.exit.status);
  }
}

}  // namespace vantix::bench
