// The echo tool: every tools/call returns its text argument, prefixed.
#pragma once

#include "json/byte_sink.h"
#include "stub/request.h"

namespace vantix::stub {

// Writes the result of tools/call for `request`, {"content":[{"type":"text",
// "text":<text>}]}, where the text is the value of STUB_PREFIX (read now,
// empty when unset or not valid UTF-8) followed by the string at
// /params/arguments/text (empty when absent or not a string). The tool name
// in the request is never read.
//
// The document is written as it is built, member by member: the same bytes
// as building it and writing it compactly, without copying the text.
void write_tools_call_result(const Request& request, json::ByteSink& out);

// The same result's "content" array alone, [{"type":"text","text":<text>}],
// for results of another shape around it.
void write_echo_content(const Request& request, json::ByteSink& out);

}  // namespace vantix::stub
