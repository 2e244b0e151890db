// UTF-8 and UTF-16 for the Win32 calls of the conformance runner.
#pragma once

#include <string>
#include <string_view>

namespace vantix::platform {

std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view wide);

}  // namespace vantix::platform
