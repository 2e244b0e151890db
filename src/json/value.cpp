/*
 * Creates, replaces, destroys and deep-copies values whose content lives in a union. The kind tag
 * tells which union member is alive, so tag and content must change together. Factories set the
 * tag first and then fill in the member, and copying rebuilds each value through those same
 * factories.
 */
#include "json/value.h"

#include <new>
#include <utility>

#include "json/object.h"

namespace vantix::json {

Value Value::boolean(bool b) noexcept {
  Value v(Kind::boolean);
  v.boolean_ = b;
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) noexcept {
  Value v(Kind::number);
  v.number_kind_ = NumberKind::unsigned_integer;
  v.unsigned_ = u;
  return v;
}

Value Value::negative_integer(std::int64_t i) noexcept {
  Value v(Kind::number);
  v.number_kind_ = NumberKind::negative_integer;
  v.negative_ = i;
  return v;
}

Value Value::floating(double d) noexcept {
  Value v(Kind::number);
  v.number_kind_ = NumberKind::floating;
  v.double_ = d;
  return v;
}

Value Value::string(std::string s) noexcept {
  Value v(Kind::string);
  // The constructor started only the scalar member, so the string must be constructed in place;
  // assigning would use a string that does not exist yet.
  new (&v.string_) std::string(std::move(s));
  return v;
}

Value Value::array(Array elements) noexcept {
  Value v(Kind::array);
  new (&v.array_) Array(std::move(elements));
  return v;
}

Value Value::object(Object members) noexcept {
  Value v(Kind::object);
  new (&v.object_) Object(std::move(members));
  return v;
}

// Move assignment comes here only when this value owns a string, array or object.
void Value::assign_owned(Value&& other) noexcept {
  if (this == &other) return;
  // Through a temporary: `other` may live inside this value.
  Value taken(std::move(other));
  // When an array value is assigned its own element 0, this destroys that element too; its content
  // survives in `taken`.
  destroy_owned();
  new (this) Value(std::move(taken));
}

void Value::destroy_owned() noexcept {
  switch (kind_) {
    case Kind::string:
      string_.~basic_string();
      break;
    case Kind::array:
      array_.~vector();
      break;
    case Kind::object:
      object_.~Object();
      break;
    default:
      break;
  }
  // A null tag stops the destructor from destroying the content again.
  kind_ = Kind::null;
}

// Recurses once per nesting level, so stack use grows with depth.
Value copy_value(const Value& value) {
  switch (value.kind()) {
    case Kind::null:
      return Value();
    case Kind::boolean:
      return Value::boolean(value.as_boolean());
    case Kind::number:
      switch (value.number_kind()) {
        case NumberKind::unsigned_integer:
          return Value::unsigned_integer(value.as_unsigned());
        case NumberKind::negative_integer:
          return Value::negative_integer(value.as_negative());
        case NumberKind::floating:
          return Value::floating(value.as_double());
      }
      break;
    case Kind::string:
      return Value::string(value.as_string());
    case Kind::array: {
      Array elements;
      elements.reserve(value.as_array().size());
      for (const Value& element : value.as_array()) elements.push_back(copy_value(element));
      return Value::array(std::move(elements));
    }
    case Kind::object: {
      Object members;
      members.reserve(value.as_object().size());
      for (const Member& member : value.as_object().members()) {
        // Source keys are already unique, so each insert appends and the order holds.
        members.insert(member.key, copy_value(member.value));
      }
      return Value::object(std::move(members));
    }
  }
  // Reached only when a tag matches no enumerator.
  return Value();
}

}  // namespace vantix::json
