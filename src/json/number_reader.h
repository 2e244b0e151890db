// Decimal number text to a JSON number value.
//
// Integers without fraction or exponent stay integers when they fit 64 bits.
// Everything else becomes a double by a fast method that is exact for short
// inputs but deliberately not always correctly rounded: the significand is
// accumulated into 64 bits (later digits dropped), converted to double, and
// scaled by a table of powers of ten. Callers rely on its exact results
// (1e-23 reads as 1.0000000000000001e-23, 3e23 as 2.9999999999999997e+23), so
// it must not be replaced by a correctly rounded conversion.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/value.h"

namespace vantix::json {

// Reads the number that starts at text[0] into `out` and returns the length
// of its text. Returns 0, leaving `out` alone, for a malformed number or one
// out of range (it would overflow a double).
std::size_t read_number(std::string_view text, Value& out) noexcept;

}  // namespace vantix::json
