#include "json/number_reader.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vantix::json {
namespace {

constexpr std::uint64_t kMaxUnsigned = std::numeric_limits<std::uint64_t>::max();
constexpr std::int32_t kMaxExponent = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinExponent = std::numeric_limits<std::int32_t>::min();

// kPowersOfTen[i] is the double nearest to 10^i (the compiler rounds each
// literal correctly).
constexpr double kPowersOfTen[309] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23,
    1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31,
    1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39,
    1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47,
    1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55,
    1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63,
    1e64, 1e65, 1e66, 1e67, 1e68, 1e69, 1e70, 1e71,
    1e72, 1e73, 1e74, 1e75, 1e76, 1e77, 1e78, 1e79,
    1e80, 1e81, 1e82, 1e83, 1e84, 1e85, 1e86, 1e87,
    1e88, 1e89, 1e90, 1e91, 1e92, 1e93, 1e94, 1e95,
    1e96, 1e97, 1e98, 1e99, 1e100, 1e101, 1e102, 1e103,
    1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111,
    1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119,
    1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127,
    1e128, 1e129, 1e130, 1e131, 1e132, 1e133, 1e134, 1e135,
    1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142, 1e143,
    1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151,
    1e152, 1e153, 1e154, 1e155, 1e156, 1e157, 1e158, 1e159,
    1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167,
    1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175,
    1e176, 1e177, 1e178, 1e179, 1e180, 1e181, 1e182, 1e183,
    1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191,
    1e192, 1e193, 1e194, 1e195, 1e196, 1e197, 1e198, 1e199,
    1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207,
    1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215,
    1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223,
    1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231,
    1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238, 1e239,
    1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247,
    1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254, 1e255,
    1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263,
    1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271,
    1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279,
    1e280, 1e281, 1e282, 1e283, 1e284, 1e285, 1e286, 1e287,
    1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295,
    1e296, 1e297, 1e298, 1e299, 1e300, 1e301, 1e302, 1e303,
    1e304, 1e305, 1e306, 1e307, 1e308,
};

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// True when value * 10 + digit stays within 64 bits; then applies it.
bool accumulate_digit(std::uint64_t& value, unsigned digit) noexcept {
  if (value > (kMaxUnsigned - digit) / 10) return false;
  value = value * 10 + digit;
  return true;
}

// What one pass over a number text gathers: the significand with its decimal
// exponent (digits that do not fit 64 bits are dropped, not rounded), and the
// shape of the text, which decides the representation.
struct DecimalParts {
  bool negative = false;
  bool integral = true;        // no fraction and no exponent in the text
  bool digits_dropped = false;  // an integer digit did not fit 64 bits
  bool exponent_overflow = false;
  bool negative_exponent = false;
  std::uint64_t significand = 0;
  std::int64_t decimal_exponent = 0;  // from dropped and fraction digits
  std::int32_t written_exponent = 0;  // the digits after "e"
};

// Grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
// Returns the length of the number text, or 0 when it is malformed.
std::size_t scan_number(const char* const begin, const char* const end, DecimalParts& parts) {
  const char* p = begin;
  if (p != end && *p == '-') {
    parts.negative = true;
    ++p;
  }
  if (p == end || !is_digit(*p)) return 0;
  if (*p == '0') {
    ++p;
    if (p != end && is_digit(*p)) return 0;  // leading zero
  } else {
    // Nineteen decimal digits always fit 64 bits: no test needed for those.
    const char* const unchecked_end = end - p > 19 ? p + 19 : end;
    for (; p != unchecked_end && is_digit(*p); ++p) {
      parts.significand = parts.significand * 10 + static_cast<unsigned>(*p - '0');
    }
    for (; p != end && is_digit(*p); ++p) {
      if (!parts.digits_dropped &&
          accumulate_digit(parts.significand, static_cast<unsigned>(*p - '0'))) {
        continue;
      }
      parts.digits_dropped = true;  // this and every later integer digit scale by ten
      ++parts.decimal_exponent;
    }
  }
  if (p != end && *p == '.') {
    ++p;
    if (p == end || !is_digit(*p)) return 0;
    parts.integral = false;
    bool dropping = false;  // the fraction is tested afresh
    for (; p != end && is_digit(*p); ++p) {
      if (!dropping && accumulate_digit(parts.significand, static_cast<unsigned>(*p - '0'))) {
        --parts.decimal_exponent;
      } else {
        dropping = true;
      }
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    parts.integral = false;
    if (p != end && (*p == '+' || *p == '-')) {
      parts.negative_exponent = *p == '-';
      ++p;
    }
    if (p == end || !is_digit(*p)) return 0;
    for (; p != end && is_digit(*p); ++p) {
      const int digit = *p - '0';
      if (parts.exponent_overflow || parts.written_exponent > (kMaxExponent - digit) / 10) {
        parts.exponent_overflow = true;  // the remaining digits are skipped
        continue;
      }
      parts.written_exponent = parts.written_exponent * 10 + digit;
    }
  }
  return static_cast<std::size_t>(p - begin);
}

// An integer without fraction or exponent, when it fits its representation.
bool exact_integer(const DecimalParts& parts, Value& out) noexcept {
  if (!parts.integral || parts.digits_dropped) return false;
  if (!parts.negative) {
    out = Value::unsigned_integer(parts.significand);
    return true;
  }
  constexpr std::uint64_t kMaxNegativeMagnitude = std::uint64_t{1} << 63;
  if (parts.significand == 0 || parts.significand > kMaxNegativeMagnitude) return false;
  // Two's complement negation, exact also for -2^63.
  out = Value::negative_integer(static_cast<std::int64_t>(~parts.significand + 1));
  return true;
}

// The fast decimal-to-double method: the 64-bit significand converted to the
// nearest double, then scaled by the table. False when out of range.
bool decimal_to_double(const DecimalParts& parts, double& result) noexcept {
  const double zero = parts.negative ? -0.0 : 0.0;
  if (parts.exponent_overflow) {
    if (parts.significand != 0 && !parts.negative_exponent) return false;
    result = zero;
    return true;
  }
  std::int64_t exponent = parts.decimal_exponent;
  exponent += parts.negative_exponent ? -std::int64_t{parts.written_exponent}
                                      : std::int64_t{parts.written_exponent};
  if (exponent > kMaxExponent) exponent = kMaxExponent;
  if (exponent < kMinExponent) exponent = kMinExponent;

  double x = static_cast<double>(parts.significand);
  while (exponent > 308 || exponent < -308) {
    if (x == 0.0) {
      result = zero;
      return true;
    }
    if (exponent > 0) return false;
    x /= kPowersOfTen[308];
    exponent += 308;
  }
  if (exponent >= 0) {
    x *= kPowersOfTen[exponent];
    if (std::isinf(x)) return false;
  } else {
    x /= kPowersOfTen[-exponent];
  }
  result = parts.negative ? -x : x;
  return true;
}

}  // namespace

std::size_t read_number(std::string_view text, Value& out) noexcept {
  DecimalParts parts;
  const std::size_t length = scan_number(text.data(), text.data() + text.size(), parts);
  if (length == 0) return 0;
  if (exact_integer(parts, out)) return length;
  double x = 0.0;
  if (!decimal_to_double(parts, x)) return 0;
  out = Value::floating(x);
  return length;
}

}  // namespace vantix::json
