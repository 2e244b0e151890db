/*
 * Builds the ChildSpec for running the server, whose path is fixed at compile time. server_spec
 * puts that path in argv[0], then the arguments, and copies only the sanitizer variables into the
 * environment; add_asan_option can extend that list afterwards.
 */
#include "child_spec.h"

#include <cstdlib>
#include <utility>

namespace vantix::test {

std::string server_path() { return VANTIX_SERVER_PATH; }

std::vector<std::string> sanitizer_environment() {
  std::vector<std::string> env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // An unset variable is left out, while one set to nothing is kept as a bare "NAME=".
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

ChildSpec server_spec(std::vector<std::string> args) {
  ChildSpec spec;
  spec.program = server_path();
  spec.argv.push_back(spec.program);
  for (std::string& arg : args) spec.argv.push_back(std::move(arg));
  spec.env = sanitizer_environment();
  return spec;
}

void add_asan_option(std::vector<std::string>& env, const std::string& option) {
  const std::string name = "ASAN_OPTIONS=";
  for (std::string& entry : env) {
    if (entry.compare(0, name.size(), name) == 0) {
      entry += (entry.size() == name.size() ? "" : ":") + option;
      return;
    }
  }
  env.push_back(name + option);
}

}  // namespace vantix::test
