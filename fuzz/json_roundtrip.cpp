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
//
// Locating members must agree with the reader: it rejects exactly what the
// reader rejects, and on an accepted text the span it finds for a member path
// (here the chains of first and of last members, three names deep, and "id")
// reads back to the value the pointer lookup selects (and a string's content
// is decoded), or both find nothing.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/member_locator.h"
#include "json/object.h"
#include "json/pointer.h"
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

// A path of up to three member names, starting in `value` and taking the
// first (or last) member at each level, as names and as a JSON Pointer.
struct MemberChain {
  std::vector<std::string_view> names;
  std::string pointer;
};

MemberChain member_chain(const Value& value, bool take_last) {
  MemberChain chain;
  const Value* level = &value;
  while (chain.names.size() < 3 && level->is_object() && !level->as_object().empty()) {
    const auto& members = level->as_object().members();
    const vantix::json::Member& member = take_last ? members.back() : members.front();
    chain.names.push_back(member.key);
    chain.pointer += '/';
    for (const char c : member.key) {
      chain.pointer += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    }
    level = &member.value;
  }
  return chain;
}

void require_located_like_the_pointer(std::string_view text, const Value& document,
                                      const MemberChain& chain) {
  if (chain.names.empty()) return;
  const std::array<vantix::json::MemberPath, 1> paths = {chain.names};
  std::array<vantix::json::LocatedMember, 1> found;
  require(vantix::json::locate_members(text, paths, found));
  const Value* selected = vantix::json::json_pointer_get(document, chain.pointer);
  if (selected == nullptr) {
    require(found[0].source.empty() && found[0].content.empty());
    return;
  }
  const std::optional<Value> located = vantix::json::parse_json_text(found[0].source);
  require(located.has_value());
  require(vantix::json::to_compact_string(*located) == vantix::json::to_compact_string(*selected));
  require(found[0].content == (selected->is_string() ? selected->as_string() : std::string()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Value> first = vantix::json::parse_json_text(text);
  std::array<vantix::json::LocatedMember, 1> found_id;
  constexpr std::array<std::string_view, 1> kId = {"id"};
  const std::array<vantix::json::MemberPath, 1> id_path = {kId};
  require(vantix::json::locate_members(text, id_path, found_id) == first.has_value());
  if (!first) return 0;
  require_located_like_the_pointer(text, *first, member_chain(*first, false));
  require_located_like_the_pointer(text, *first, member_chain(*first, true));
  require_located_like_the_pointer(text, *first, {{"id"}, "/id"});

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
