// What the process does before it serves, and how it ends.
#pragma once

#include "json/byte_sink.h"

namespace vantix::stub {

// Readies the standard streams as every program over this core starts (see
// platform::prepare_standard_streams: closed ones get the null device, bytes
// pass unchanged, a write nobody reads fails instead of ending the process).
// When a closed stream cannot be filled, the process ends at once with status
// 71 (sysexits.h's EX_OSERR), since serving would risk a later file landing
// on one of them.
void prepare_process() noexcept;

// The exit operation: writes out whatever `output` still buffers, ignoring a
// failure of that write, and ends the process through the C library's normal
// exit so that exit handlers run.
[[noreturn]] void exit_process(json::ByteSink& output, int status);

}  // namespace vantix::stub
