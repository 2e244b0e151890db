// W1: how fast a fresh server answers initialize, how fast it ends once its
// input closes, and how much memory it took on the way.
#include <chrono>

#include "messages.h"
#include "workloads.h"

namespace vantix::bench {

RunResult run_startup(const ServerProgram& server, const Settings& settings) {
  RunResult result;
  Clock::time_point spawned = Clock::now();
  ServerSession session(server, server.argv, settings.timeout_seconds);
  if (!session.started()) {
    result.error = session.error();
    return result;
  }
  if (!session.send(kInitializeRequest)) {
    result.error = "could not write initialize";
    return result;
  }
  auto response = session.await_response(1);
  result.reply_ms = std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
  if (!response) {
    result.error = "no initialize response";
    return result;
  }
  result.ok =
      server.is_floor || (response->find(R"("protocolVersion")") != std::string_view::npos &&
                          response->find(R"("error")") == std::string_view::npos);
  if (!result.ok) result.error = "initialize response without a protocol version";
  if (!server.is_floor) session.send(kInitializedNotification);
  record_end(session.finish(settings.exit_timeout_seconds), result);
  return result;
}

}  // namespace vantix::bench
