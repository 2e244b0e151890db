// The reply a message gets under the faults that strike it: another result,
// an error, another id, padding, another layout.
#pragma once

#include <string>
#include <string_view>

#include "strikes.h"
#include "stub/request.h"
#include "stub/request_meta.h"

namespace vantix::faults {

// A message as the loop read it, and the era it is served in.
struct Message {
  const stub::Request& request;
  const stub::RequestMeta& meta;  // empty where the loop does not read it (legacy)
  std::string_view line;          // without its terminator, read again when needed
  bool modern = false;            // served by the modern era's rules
  stub::Versions supported;       // the versions the modern era supports here
};

// The reply line, line feed included, that the message gets under `strikes`
// (framing by line terminator, byte order mark and repetition is left to the
// caller); empty when the message carries no id.
std::string faulted_reply(const Message& message, const Strikes& strikes);

}  // namespace vantix::faults
