/*
 * Answers questions about another process from the text files under /proc, opened afresh on each
 * call, so a result is a snapshot that may already be out of date; the wait for sleep polls the
 * state reader.
 */
#include "proc_status.h"

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vantix::test {

std::optional<long> status_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string label = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a field from matching a longer name. stol skips the blanks and stops at the
    // unit, so "VmRSS:   1234 kB" gives 1234.
    if (line.rfind(label, 0) == 0) return std::stol(line.substr(label.size()));
  }
  return std::nullopt;
}

std::optional<long> resident_kib(pid_t pid) { return status_kib(pid, "VmRSS"); }

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The command name in parentheses may hold blanks; the state follows it.
  const std::size_t close = text.rfind(')');
  // In "7 (a b) S 1" the last ')' is at 6 and the state at 8.
  if (close == std::string::npos || close + 2 >= text.size()) return '?';
  return text[close + 2];
}

bool wait_until_sleeping(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (process_state(pid) == 'S') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace vantix::test
