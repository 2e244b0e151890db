// Round trip of the reader and the compact writer on arbitrary bytes.
//
// Any text the reader accepts is written compactly; that output must be a
// single line of valid UTF-8 that the reader accepts again, giving the same
// value: same kinds, number representations, string bytes, element and
// member order. Written again, it must give the same bytes.
//
// Floats are the one exception to exact equality: the reader's fast decimal
// conversion is not correctly rounded outside its exact range, so the
// shortest digits written for a double may read back as a neighbouring
// double (2.7715077941825975e-163 reads back as the double written
// 2.7715077941825978e-163). Such floats must stay within a few units in the
// last place and keep their sign; when every float came back exactly, the
// second written text must equal the first byte for byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "json/object.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace {

using vantix::json::Array;
using vantix::json::Kind;
using vantix::json::Member;
using vantix::json::NumberKind;
using vantix::json::Value;

constexpr std::uint64_t kMaxUlpsApart = 4;

void require(bool property) {
  if (!property) __builtin_trap();
}

// Distance in units in the last place between two finite doubles of the same
// sign (their bit patterns are then ordered like their values).
std::uint64_t ulps_apart(double a, double b) {
  std::uint64_t bits_a;
  std::uint64_t bits_b;
  std::memcpy(&bits_a, &a, sizeof a);
  std::memcpy(&bits_b, &b, sizeof b);
  return bits_a > bits_b ? bits_a - bits_b : bits_b - bits_a;
}

class ValueComparison {
 public:
  // True when `b` is `a` read back from its written form.
  bool same(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
      case Kind::null:
        return true;
      case Kind::boolean:
        return a.as_boolean() == b.as_boolean();
      case Kind::number:
        return same_number(a, b);
      case Kind::string:
        return a.as_string() == b.as_string();
      case Kind::array:
        return same_elements(a.as_array(), b.as_array());
      case Kind::object:
        return same_members(a.as_object().members(), b.as_object().members());
    }
    return false;
  }

  bool floats_exact() const { return floats_exact_; }

 private:
  bool same_number(const Value& a, const Value& b) {
    if (a.number_kind() != b.number_kind()) return false;
    switch (a.number_kind()) {
      case NumberKind::unsigned_integer:
        return a.as_unsigned() == b.as_unsigned();
      case NumberKind::negative_integer:
        return a.as_negative() == b.as_negative();
      case NumberKind::floating:
        return same_float(a.as_double(), b.as_double());
    }
    return false;
  }

  bool same_float(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    if (std::signbit(a) != std::signbit(b)) return false;
    const std::uint64_t apart = ulps_apart(a, b);
    if (apart != 0) floats_exact_ = false;
    return apart <= kMaxUlpsApart;
  }

  bool same_elements(const Array& a, const Array& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }

  template <typename Members>
  bool same_members(const Members& a, const Members& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].key != b[i].key || !same(a[i].value, b[i].value)) return false;
    }
    return true;
  }

  bool floats_exact_ = true;
};

// A written line holds no raw control character (so no line feed or
// carriage return) and is valid UTF-8.
bool is_one_clean_line(std::string_view written) {
  for (char c : written) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return vantix::json::is_valid_utf8(written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Value> first = vantix::json::parse_json_text(text);
  if (!first) return 0;

  const std::string written = vantix::json::to_compact_string(*first);
  require(is_one_clean_line(written));
  require(vantix::json::to_compact_string(vantix::json::copy_value(*first)) == written);

  const std::optional<Value> second = vantix::json::parse_json_text(written);
  require(second.has_value());
  ValueComparison comparison;
  require(comparison.same(*first, *second));
  if (comparison.floats_exact()) {
    require(vantix::json::to_compact_string(*second) == written);
  }
  return 0;
}
