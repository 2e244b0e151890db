// Operations on JSON objects. The Object type itself is declared in
// json/value.h, since a Value holds it inline.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace vantix::json {

// The member's value, or nullptr when the value is not an object or has no
// member with exactly this key.
const Value* object_get(const Value& value, std::string_view key) noexcept;

// Inserts into an object value, or replaces in place. REQUIRES: object.is_object().
void object_insert(Value& object, std::string key, Value value);

}  // namespace vantix::json
