// The reply a message gets under the faults that strike it: another result,
// an error, another id, padding, another layout.
#pragma once

#include <string>
#include <string_view>

#include "strikes.h"
#include "stub/request.h"

namespace vantix::faults {

// The reply line, line feed included, that `request` gets under `strikes`
// (framing by line terminator, byte order mark and repetition is left to the
// caller); empty when the message carries no id. `line` is the message line
// without its terminator, read again for the client's protocol revision.
std::string faulted_reply(const stub::Request& request, std::string_view line,
                          const Strikes& strikes);

}  // namespace vantix::faults
