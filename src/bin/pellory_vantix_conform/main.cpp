// pellory_vantix_conform: runs an MCP client program through the catalogue
// of scenarios (the companion's faults and eras) and says what it got
// wrong. Status 0 when every scenario passed, 1 for a failure or a stale
// baseline entry, 2 for a usage or harness error.
#include <iostream>

#include "options.h"
#include "runner.h"

int main(int argc, char** argv) {
  using namespace vantix::conform;
  try {
    auto read = read_options(argc, argv);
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
    return run_conformance(options, argc > 0 ? argv[0] : nullptr);
  } catch (const std::exception& error) {
    std::cerr << "pellory_vantix_conform: " << error.what() << "\n";
    return kExitUsage;
  }
}
