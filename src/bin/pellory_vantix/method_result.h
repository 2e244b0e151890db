#pragma once

#include <optional>
#include <string_view>

#include "json/value.h"

namespace vantix::server {

// The result document for a method the server knows, matched byte for byte
// over the whole name; nothing for any other name, the empty one included.
// A tools/call takes its text argument out of `message` (see echo_tool.h).
std::optional<json::Value> method_result(std::string_view method, json::Value& message);

}  // namespace vantix::server
