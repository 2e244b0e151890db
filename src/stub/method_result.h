// Which methods the server knows, and what it answers them with.
#pragma once

#include <string_view>

#include "json/byte_sink.h"
#include "stub/request.h"

namespace vantix::stub {

// Writes the result document of a request's method, compactly.
using ResultWriter = void (*)(const Request& request, json::ByteSink& out);

// The result of a method the server knows, matched byte for byte over the
// whole name; nullptr for any other name, the empty one included.
ResultWriter method_result(std::string_view method) noexcept;

}  // namespace vantix::stub
