// ChildSetup: how a test wants the server process started.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantix::test {

// What the child finds on descriptor 0 when it starts.
enum class InputMode {
  pipe,               // a pipe the test writes into while the child runs
  preloaded,          // a pipe filled with the whole input (at most one pipe
                      // buffer) and closed before the child starts; the bytes
                      // left unread when it ends are counted
  closed,             // no descriptor 0 at all
  nonblocking_empty,  // an O_NONBLOCK pipe whose writer stays open and silent
};

// What the child finds on descriptor 1 when it starts.
enum class OutputMode {
  pipe,         // a pipe the test reads
  closed,       // no descriptor 1 at all
  reader_gone,  // a pipe whose read end is closed before the child writes
};

struct ChildSetup {
  std::string program;  // the file to execute
  // Passed to execve as it is: argv[0] first. An empty vector starts the
  // program with no arguments at all, not even a program path.
  std::vector<std::string> argv;
  // The child's whole environment, as "NAME=value" entries.
  std::vector<std::string> env;
  InputMode input = InputMode::pipe;
  OutputMode output = OutputMode::pipe;
  bool close_error = false;  // no descriptor 2; otherwise a pipe the test reads
  // Signals the child starts with ignored; every other one starts with its
  // default disposition and unblocked, whatever the test process does.
  std::vector<int> ignored_signals;
  // RLIMIT_AS for the child, in bytes.
  std::optional<std::uint64_t> address_space_limit;
};

// Path of the server under test: VANTIX_SERVER_UNDER_TEST when set, else
// the one this build made.
std::string server_path();

// Path of the faults companion under test: VANTIX_FAULTS_UNDER_TEST when
// set, else the one this build made.
std::string faults_path();

// The program the server under test is started through: VANTIX_SERVER_LAUNCHER
// when set, else empty (the server is started directly). A launcher is an
// emulator run as `launcher server args...`: qemu-aarch64 for an arm64
// build, a script that runs Wine for a Windows build. It must be an absolute
// path (no PATH search).
std::string server_launcher();

// Whether the server under test is a Windows program (its path ends in .exe).
bool server_is_windows_program();

// The same for the faults companion under test.
bool faults_is_windows_program();

// The server with these arguments after its program path, and an environment
// that holds only the sanitizer options of the test process (if any). Under a
// launcher, the launcher is the program and the server its first argument.
ChildSetup server_setup(std::vector<std::string> args = {});
// The same for any program, the faults companion for instance.
ChildSetup program_setup(const std::string& program, std::vector<std::string> args = {});

// The programs that must answer a run with these arguments byte for byte
// alike: the server, and the faults companion when every argument is one of
// the two flags they share (the companion rejects every other argument).
std::vector<std::string> programs_answering_alike(const std::vector<std::string>& args);

// The sanitizer option variables of the test process, as "NAME=value", so a
// sanitized server runs with the options its developer chose.
std::vector<std::string> sanitizer_environment();

// Adds `option` to ASAN_OPTIONS in `env`, creating the entry when missing.
void add_asan_option(std::vector<std::string>& env, const std::string& option);

}  // namespace vantix::test
