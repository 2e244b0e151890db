/*
 * Collects the argv pointers into a vector without copying their text.
 */
#include "platform/arguments.h"

namespace vantix::platform {

std::vector<const char*> program_arguments(int argc, char** argv) {
  std::vector<const char*> arguments;
  // A null entry ends the list before argc.
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) arguments.push_back(argv[i]);
  return arguments;
}

}  // namespace vantix::platform
