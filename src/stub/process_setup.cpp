#include "stub/process_setup.h"

#include <cstdlib>

#include "platform/process.h"

namespace vantix::stub {

// Status when the standard streams cannot be made safe to use (EX_OSERR).
constexpr int kStatusCannotStart = 71;

void prepare_process() noexcept {
  if (!platform::prepare_standard_streams()) std::_Exit(kStatusCannotStart);
}

void exit_process(json::ByteSink& output, int status) {
  output.flush();
  std::exit(status);
}

}  // namespace vantix::stub
