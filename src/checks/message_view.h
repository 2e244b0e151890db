// A client message as the checks read it: its parsed value, where it came
// from, and in which era the stub serves it.
#pragma once

#include <cstdint>

#include "json/value.h"
#include "stub/request_meta.h"

namespace vantix::checks {

struct MessageView {
  const json::Value& value;
  std::uint64_t line = 0;
  bool before_initialize_reply = false;
  bool modern = false;                      // the stub serves it as modern
  const stub::RequestMeta* meta = nullptr;  // its protocol fields, outside the legacy era
};

}  // namespace vantix::checks
