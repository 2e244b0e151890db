// The text of --help: usage, the grammar of a fault, and the catalogue.
#pragma once

#include <string_view>

namespace vantix::faults {

std::string_view help_text() noexcept;

}  // namespace vantix::faults
