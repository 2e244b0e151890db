/*
 * Starts a server with pipes on its standard input and output, ends it, and reads its memory and
 * CPU figures from /proc. start_child makes the child the leader of its own process group, so
 * reap_child and kill_child can reach wrappers and their children through the negated pid. The
 * ChildProcess owns both pipe ends until close_child_input or reap_child closes them and stores
 * -1. Readings by pid have to be taken before reap_child, which gives the pid back to the system.
 */
#include "child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace vantix::bench {
namespace {

// Storing -1 makes a second close harmless, so reap_child can follow close_child_input without
// closing a descriptor number that has since been reused.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads the first integer of a small /proc file that follows `label`, or -1.
long long read_proc_number(const char* path, const char* label) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long long value = -1;
  char line[256];
  size_t label_length = std::strlen(label);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, label, label_length) == 0) {
      // The conversion skips the blanks after the label and stops at the unit: "VmHWM:   5120 kB"
      // gives 5120. Without a number, the value stays -1.
      std::sscanf(line + label_length, "%lld", &value);
      break;
    }
  }
  std::fclose(file);
  return value;
}

}  // namespace

ChildProcess start_child(const std::vector<std::string>& argv, std::string& error) {
  ChildProcess child;
  int input[2], output[2];
  // Close-on-exec keeps the original pipe ends out of the server. If it inherited the write end of
  // its own input, it would never see end of input. The copies made by dup2 below lack the flag
  // and survive the exec.
  if (pipe2(input, O_CLOEXEC) != 0) {
    error = "pipe: " + std::string(std::strerror(errno));
    return child;
  }
  if (pipe2(output, O_CLOEXEC) != 0) {
    error = "pipe: " + std::string(std::strerror(errno));
    close(input[0]);
    close(input[1]);
    return child;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The driver ignores SIGPIPE; the server starts with the default, as it
  // would under any client.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Group 0 means a new group whose id is the child's own pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> raw_argv;
  for (const std::string& arg : argv) raw_argv.push_back(const_cast<char*>(arg.c_str()));
  raw_argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so the message below is built from `failure` and
  // not from errno.
  int failure = posix_spawnp(&pid, raw_argv[0], &actions, &attributes, raw_argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The driver drops the child's ends; while it held output[1], reading output[0] could never
  // reach end of file.
  close(input[0]);
  close(output[1]);
  if (failure != 0) {
    error = "cannot start " + argv[0] + ": " + std::strerror(failure);
    close(input[1]);
    close(output[0]);
    return child;
  }
  child.pid = pid;
  child.input_fd = input[1];
  child.output_fd = output[0];
  return child;
}

void close_child_input(ChildProcess& child) { close_fd(child.input_fd); }

ChildExit reap_child(ChildProcess& child) {
  ChildExit ending;
  // Wait for the end without reaping, so that the process group still exists
  // for the kill of what a wrapper may have left behind.
  siginfo_t info;
  while (waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  // The child is not reaped yet, so its pid cannot have been reused and the negated pid still
  // names this group.
  kill(-child.pid, SIGKILL);
  while (wait4(child.pid, &ending.status, 0, &ending.usage) < 0 && errno == EINTR) {
  }
  close_fd(child.input_fd);
  close_fd(child.output_fd);
  child.pid = -1;
  return ending;
}

void kill_child(const ChildProcess& child) {
  // With pid -1 the second kill below would signal every process the driver is permitted to
  // signal.
  if (child.pid <= 0) return;
  kill(-child.pid, SIGKILL);
  kill(child.pid, SIGKILL);
}

long peak_rss_kib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  return static_cast<long>(read_proc_number(path, "VmHWM:"));
}

long long cpu_time_ns(pid_t pid) {
  char directory[64];
  std::snprintf(directory, sizeof directory, "/proc/%d/task", static_cast<int>(pid));
  DIR* tasks = opendir(directory);
  if (tasks == nullptr) return -1;
  long long total = 0;
  while (dirent* task = readdir(tasks)) {
    // Skips the "." and ".." entries; the others are thread ids.
    if (task->d_name[0] == '.') continue;
    std::string path = std::string(directory) + "/" + task->d_name + "/schedstat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) continue;  // the thread has just ended
    long long on_cpu = 0;
    if (std::fscanf(file, "%lld", &on_cpu) == 1) total += on_cpu;
    std::fclose(file);
  }
  closedir(tasks);
  return total;
}

}  // namespace vantix::bench
