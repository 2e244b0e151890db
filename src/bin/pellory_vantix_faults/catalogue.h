// The text of --help: usage, the grammar of a fault, and the catalogue.
#pragma once

#include <string_view>

namespace vantix::faults {

// Printed once, the catalogue of actions from their rows.
std::string_view help_text();

}  // namespace vantix::faults
