// The echo tool: every tools/call returns its text argument, prefixed.
#pragma once

#include "json/value.h"

namespace vantix::server {

// The result of tools/call for `request`: one text content item holding the
// value of STUB_PREFIX (read now, empty when unset or not valid UTF-8)
// followed by the string at /params/arguments/text (empty when absent or not
// a string). The tool name in the request is never read.
//
// The text is moved out of the request rather than copied (it may be many
// MiB): the caller owns the request and reads nothing under params after.
json::Value tools_call_result(json::Value& request);

}  // namespace vantix::server
