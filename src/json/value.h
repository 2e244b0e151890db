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
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

enum class NumberKind : std::uint8_t { unsigned_integer, negative_integer, floating };

class Value;
class Object;
using Array = std::vector<Value>;

class Value {
 public:
  Value() noexcept : kind_(Kind::null) {}
  static Value boolean(bool b) noexcept;
  static Value unsigned_integer(std::uint64_t u) noexcept;
  // REQUIRES: i <= -1 (a negative integer never holds zero or a positive value).
  static Value negative_integer(std::int64_t i) noexcept;
  // REQUIRES: d is finite.
  static Value floating(double d) noexcept;
  static Value string(std::string s) noexcept;
  static Value array(Array elements = {}) noexcept;
  static Value object();
  static Value object(Object members);

  Value(Value&& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  Value(const Value&) = delete;  // deep copies go through copy_value()
  Value& operator=(const Value&) = delete;
  ~Value();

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
  const Object& as_object() const noexcept { return *object_; }
  Object& as_object() noexcept { return *object_; }

 private:
  explicit Value(Kind kind) noexcept : kind_(kind) {}
  void destroy() noexcept;
  void take(Value& other) noexcept;

  Kind kind_;
  NumberKind number_kind_ = NumberKind::unsigned_integer;
  union {
    bool boolean_;
    std::uint64_t unsigned_;
    std::int64_t negative_;
    double double_;
    std::string string_;
    Array array_;
    Object* object_;  // owned; kept behind a pointer so that a Value stays small
  };
};

// The one deep copy: same kind, number representation, string bytes, element
// order and member order.
Value copy_value(const Value& value);

}  // namespace vantix::json
