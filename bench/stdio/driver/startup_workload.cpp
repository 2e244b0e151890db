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
  // The modern era opens with server/discover, the legacy era with initialize.
  const std::string_view opening = server.modern ? kDiscoverRequest : kInitializeRequest;
  const std::string_view expected = server.modern ? R"("supportedVersions")" : R"("protocolVersion")";
  if (!session.send(opening)) {
    result.error = "could not write the opening request";
    return result;
  }
  auto response = session.await_response(1);
  result.reply_ms = std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
  if (!response) {
    result.error = "no response to the opening request";
    return result;
  }
  result.ok = server.is_floor || (response->find(expected) != std::string_view::npos &&
                                  response->find(R"("error")") == std::string_view::npos);
  if (!result.ok) result.error = "opening response without " + std::string(expected);
  if (!server.is_floor && !server.modern) session.send(kInitializedNotification);
  record_end(session.finish(settings.exit_timeout_seconds), result);
  return result;
}

}  // namespace vantix::bench
