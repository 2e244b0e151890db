// What the faulted loop tells whoever watches the session (the journal):
// each line read, each fault struck, the end of input. Absent (a null
// pointer in LoopIo), the loop pays one pointer test per call site.
#pragma once

#include <string_view>

#include "fault.h"
#include "stub/request_meta.h"

namespace vantix::faults {

class SessionObserver {
 public:
  virtual ~SessionObserver() = default;

  // A line as read, its line feed included when it has one, before
  // anything is done about it. Returns the request as the stub reads it
  // (stub::read_request_with_meta) when the observer has read the line as
  // one JSON object, valid until the next line; null when it has not, and
  // the loop reads the line itself.
  virtual const stub::MetaRequest* line_read(std::string_view line) = 0;
  // A line that is not valid UTF-8: the loop stops reading at it.
  virtual void line_rejected(std::string_view line) = 0;
  // Everything the last line called for is done and written.
  virtual void line_handled() = 0;
  // A fault strikes the last line read, or acts at start or end of input.
  virtual void fault_struck(const Fault& fault) = 0;
  // The input ended (or could not be read on), before the eof faults act.
  virtual void input_ended() = 0;

 protected:
  SessionObserver() = default;
  SessionObserver(const SessionObserver&) = default;
  SessionObserver& operator=(const SessionObserver&) = default;
  SessionObserver(SessionObserver&&) = default;
  SessionObserver& operator=(SessionObserver&&) = default;
};

}  // namespace vantix::faults
