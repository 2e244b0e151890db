// Looking up the environment, as UTF-8 on every platform.
#pragma once

#include <optional>
#include <string_view>

namespace vantix::platform {

// The value of the environment variable `name` (ASCII), looked up now;
// nothing when it is unset.
//
// Where the environment holds bytes (POSIX), the value comes as it is,
// whatever its bytes. Where it holds UTF-16 (Windows), the value comes
// converted to UTF-8, and a value that is not valid UTF-16 (a lone surrogate)
// gives nothing, as if unset.
//
// The view stays valid until the next call or until the environment changes.
// Not safe to call from two threads at once.
std::optional<std::string_view> environment_value(const char* name);

}  // namespace vantix::platform
