// W4: one call whose text is many MiB with escapes throughout, written by one
// thread while the main thread waits for the one reply line: what reading,
// unescaping, escaping and writing a long line costs in time and memory.
#include <chrono>
#include <thread>

#include "messages.h"
#include "workloads.h"

namespace vantix::bench {

RunResult run_big_line(const ServerProgram& server, const Settings& settings) {
  RunResult result;
  ServerSession session(server, server.big_line_argv, settings.timeout_seconds);
  if (!session.started()) {
    result.error = session.error();
    return result;
  }
  std::string escaped = escaped_big_text(settings.big_text_bytes);
  std::string call = tools_call_request(2, escaped, server.modern);
  result.line_bytes = call.size();
  if (!session.handshake()) {
    result.error = "handshake failed";
    return result;
  }
  session.reader().reserve(call.size() + (size_t{1} << 20));
  long long server_cpu_before = cpu_time_ns(session.pid());
  Clock::time_point start = Clock::now();
  bool written = false;
  std::thread writer([&] { written = write_all(session.input_fd(), call); });
  auto reply = session.await_response(2);
  Clock::time_point stop = Clock::now();
  long long server_cpu_after = cpu_time_ns(session.pid());
  writer.join();
  result.elapsed_s = std::chrono::duration<double>(stop - start).count();
  if (server_cpu_before >= 0 && server_cpu_after >= 0) {
    result.server_cpu_ns = server_cpu_after - server_cpu_before;
  }
  if (!reply) {
    result.error = written ? "no reply to the big line" : "server stopped reading the big line";
  } else if (!echoes_text(*reply, escaped)) {
    result.error = "reply does not carry the whole text";
  } else {
    result.ok = true;
  }
  record_end(session.finish(settings.exit_timeout_seconds), result);
  return result;
}

}  // namespace vantix::bench
