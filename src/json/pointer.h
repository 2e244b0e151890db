// JSON Pointer lookup (RFC 6901).
#pragma once

#include <string_view>

#include "json/value.h"

namespace vantix::json {

// The value that `pointer` designates inside `document`, or nullptr. The empty
// pointer designates the document itself; a pointer not starting with '/'
// designates nothing. Array tokens must be decimal indexes without sign or
// leading zero, below the array's length. The result lives as long as
// `document`.
const Value* json_pointer_get(const Value& document, std::string_view pointer) noexcept;
Value* json_pointer_get(Value& document, std::string_view pointer) noexcept;

}  // namespace vantix::json
