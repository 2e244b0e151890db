// The JSON value: null, boolean, number, string, array or object.
//
// Values are plain data with single ownership: an array owns its elements, an
// object owns its keys and values, and nothing is shared between two values.
// Moving is cheap; the one deep copy is copy_value(), so that a copy never
// happens by accident on a hot path.
//
// Numbers keep one of three representations (unsigned 64-bit, negative 64-bit,
// finite double). The representation survives copying and decides the written
// form: the integer 5 is written "5", the double 5.0 is written "5.0".
//
// Strings hold UTF-8 bytes, may contain U+0000, and are valid UTF-8 whenever
// they come from the reader.
//
// The object type lives here too, because a Value holds it inline (no extra
// allocation per object); its operations are documented in json/object.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

enum class NumberKind : std::uint8_t { unsigned_integer, negative_integer, floating };

class Value;
struct Member;
using Array = std::vector<Value>;

// An insertion-ordered map from string keys to values, each key at most once,
// with a hash index over the keys so that a lookup does not depend on the
// member count. Small objects (the common case on the wire) are searched
// linearly, which is bounded by a small constant; the index is built the
// first time an object grows past that size and kept up to date from then on.
class Object {
 public:
  Object() noexcept;
  Object(Object&& other) noexcept;
  Object& operator=(Object&& other) noexcept;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object();

  // Inserts a member at the end, or replaces the value of the member that has
  // the key already, in place (it keeps its position; the old value is dropped).
  void insert(std::string key, Value value);
  void insert(Member&& member);

  // The member's value, or nullptr when no member has exactly this key.
  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const std::vector<Member>& members() const noexcept { return members_; }
  void reserve(std::size_t n);

 private:
  // Objects up to this size are searched without an index.
  static constexpr std::size_t kLinearLimit = 8;

  std::ptrdiff_t position_of(std::string_view key) const noexcept;
  void rebuild_index();
  void index_member(std::size_t position);

  std::vector<Member> members_;
  // Open-addressed table of member positions plus one (0 = empty slot); its
  // size is a power of two at least twice the member count. Absent while the
  // object is small.
  std::unique_ptr<std::vector<std::uint32_t>> index_;
};

class Value {
 public:
  // One union member is initialised: the widest scalar, standing for all.
  Value() noexcept : kind_(Kind::null), unsigned_(0) {}  // NOLINT(cppcoreguidelines-pro-type-member-init)
  static Value boolean(bool b) noexcept;
  static Value unsigned_integer(std::uint64_t u) noexcept;
  // REQUIRES: i <= -1 (a negative integer never holds zero or a positive value).
  static Value negative_integer(std::int64_t i) noexcept;
  // REQUIRES: d is finite.
  static Value floating(double d) noexcept;
  static Value string(std::string s) noexcept;
  static Value array(Array elements = {}) noexcept;
  static Value object(Object members = {}) noexcept;

  Value(Value&& other) noexcept  // NOLINT(cppcoreguidelines-pro-type-member-init)
      : kind_(other.kind_), number_kind_(other.number_kind_) {
    if (kind_ <= Kind::number) {
      unsigned_ = other.unsigned_;  // the widest scalar carries every scalar
    } else {
      take_owned(other);
    }
  }
  Value& operator=(Value&& other) noexcept {
    if (kind_ <= Kind::number) {  // nothing owned here, so `other` is not inside
      new (this) Value(std::move(other));
      return *this;
    }
    assign_owned(std::move(other));
    return *this;
  }
  Value(const Value&) = delete;  // deep copies go through copy_value()
  Value& operator=(const Value&) = delete;
  ~Value() {
    if (kind_ > Kind::number) destroy_owned();
  }

  Kind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == Kind::null; }
  bool is_string() const noexcept { return kind_ == Kind::string; }
  bool is_array() const noexcept { return kind_ == Kind::array; }
  bool is_object() const noexcept { return kind_ == Kind::object; }

  // Accessors; REQUIRES: the value is of the matching kind.
  bool as_boolean() const noexcept { return boolean_; }
  NumberKind number_kind() const noexcept { return number_kind_; }
  std::uint64_t as_unsigned() const noexcept { return unsigned_; }
  std::int64_t as_negative() const noexcept { return negative_; }
  double as_double() const noexcept { return double_; }
  const std::string& as_string() const noexcept { return string_; }
  std::string& as_string() noexcept { return string_; }
  const Array& as_array() const noexcept { return array_; }
  Array& as_array() noexcept { return array_; }
  const Object& as_object() const noexcept { return object_; }
  Object& as_object() noexcept { return object_; }

 private:
  explicit Value(Kind kind) noexcept  // NOLINT(cppcoreguidelines-pro-type-member-init)
      : kind_(kind), unsigned_(0) {}
  void destroy_owned() noexcept;
  [[gnu::always_inline]] inline void take_owned(Value& other) noexcept;
  void assign_owned(Value&& other) noexcept;

  Kind kind_;
  NumberKind number_kind_ = NumberKind::unsigned_integer;
  union {
    bool boolean_;
    std::uint64_t unsigned_;
    std::int64_t negative_;
    double double_;
    std::string string_;
    Array array_;
    Object object_;
  };
};

struct Member {
  std::string key;
  Value value;
};

inline std::size_t Object::size() const noexcept { return members_.size(); }
inline Object::Object() noexcept = default;
inline Object::Object(Object&& other) noexcept = default;
inline Object& Object::operator=(Object&& other) noexcept = default;

// Moves the owned content of `other` into this value (whose kind is already
// set) and leaves `other` null.
inline void Value::take_owned(Value& other) noexcept {
  switch (kind_) {
    case Kind::string:
      new (&string_) std::string(std::move(other.string_));
      other.string_.~basic_string();
      break;
    case Kind::array:
      new (&array_) Array(std::move(other.array_));
      other.array_.~vector();
      break;
    default:
      new (&object_) Object(std::move(other.object_));
      other.object_.~Object();
      break;
  }
  other.kind_ = Kind::null;
}

// The one deep copy: same kind, number representation, string bytes, element
// order and member order.
Value copy_value(const Value& value);

}  // namespace vantix::json
