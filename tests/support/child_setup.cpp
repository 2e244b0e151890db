/*
 * Turns a test's choice of program and arguments into a ChildSetup. The paths come from
 * environment variables, read anew on each call, with compiled-in paths as the fallback.
 * server_setup hands the server path to program_setup, which puts a launcher in front if one is
 * configured and passes on only the sanitizer variables.
 */
#include "child_setup.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vantix::test {

std::string server_path() {
  // Lets the same tests check another build of the server, an installed one
  // for instance.
  const char* other = std::getenv("VANTIX_SERVER_UNDER_TEST");
  // An empty variable counts as unset, so the compiled-in path is used then too.
  return other != nullptr && *other != '\0' ? other : VANTIX_SERVER_PATH;
}

std::string faults_path() {
  const char* other = std::getenv("VANTIX_FAULTS_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : VANTIX_FAULTS_PATH;
}

std::vector<std::string> programs_answering_alike(const std::vector<std::string>& args) {
  std::vector<std::string> programs = {server_path()};
  // all_of is true for an empty list, so a run without arguments goes to both programs.
  const bool shared_flags_only = std::all_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "--fail" || arg == "--exit-after-list";
  });
  if (shared_flags_only) programs.push_back(faults_path());
  return programs;
}

std::string server_launcher() {
  const char* launcher = std::getenv("VANTIX_SERVER_LAUNCHER");
  return launcher != nullptr ? launcher : "";
}

bool server_is_windows_program() { return server_path().ends_with(".exe"); }

bool faults_is_windows_program() { return faults_path().ends_with(".exe"); }

std::vector<std::string> sanitizer_environment() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

ChildSetup server_setup(std::vector<std::string> args) {
  return program_setup(server_path(), std::move(args));
}

ChildSetup program_setup(const std::string& program, std::vector<std::string> args) {
  ChildSetup setup;
  const std::string launcher = server_launcher();
  setup.program = launcher.empty() ? program : launcher;
  // With launcher L, program P and argument a, argv becomes L, P, a; without a launcher it is P,
  // a.
  if (!launcher.empty()) setup.argv.push_back(launcher);
  setup.argv.push_back(program);
  for (std::string& arg : args) setup.argv.push_back(std::move(arg));
  setup.env = sanitizer_environment();
  return setup;
}

void add_asan_option(std::vector<std::string>& env, const std::string& option) {
  const std::string name = "ASAN_OPTIONS=";
  for (std::string& entry : env) {
    if (entry.compare(0, name.size(), name) == 0) {
      // Options are joined with a colon: adding b=2 to ASAN_OPTIONS=a=1 gives
      // ASAN_OPTIONS=a=1:b=2, while an entry with no value gets no leading colon.
      entry += (entry.size() == name.size() ? "" : ":") + option;
      return;
    }
  }
  env.push_back(name + option);
}

}  // namespace vantix::test
