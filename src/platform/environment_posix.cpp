/*
 * Wraps getenv without copying; a variable set to nothing gives an empty view, not nullopt.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace vantix::platform {

std::optional<std::string_view> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace vantix::platform
