// pellory_vantix_conform: runs an MCP client program through the catalogue
// of scenarios (the companion's faults and eras) and says what it got
// wrong. Status 0 when every scenario passed, 1 for a failure or a stale
// baseline entry, 2 for a usage or harness error.
#include <iostream>

#include "options.h"
#include "platform/arguments.h"
#include "platform/client_process.h"
#include "runner.h"

int main(int argc, char** argv) {
  using namespace vantix::conform;
  try {
    // UTF-8 on every platform (Windows gives main() the ANSI code page).
    const std::vector<const char*> arguments = vantix::platform::program_arguments(argc, argv);
    auto read = read_options(static_cast<int>(arguments.size()), arguments.data());
    if (auto* error = std::get_if<UsageError>(&read)) {
      std::cerr << "pellory_vantix_conform: " << error->why << "\n" << usage_text();
      return kExitUsage;
    }
    const Options& options = std::get<Options>(read);
    if (options.help) {
      std::cout << usage_text();
      return kExitPassed;
    }
    if (options.version) {
      std::cout << "pellory_vantix_conform " << PROJECT_VERSION << "\n";
      return kExitPassed;
    }
    if (options.list) return list_catalogue(options);
    vantix::platform::end_clients_when_interrupted();
    return run_conformance(options, arguments.empty() ? nullptr : arguments.front());
  } catch (const std::exception& error) {
    std::cerr << "pellory_vantix_conform: " << error.what() << "\n";
    return kExitUsage;
  }
}
