// What the process does before it serves, and how it ends.
#pragma once

#include "json/byte_sink.h"

namespace vantix::stub {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, lowest
// first, so that each lands on its own number and no later open can take it.
// Returns false when a closed descriptor could not be filled.
bool fill_closed_standard_descriptors() noexcept;

// A write to a standard output whose reader has gone then fails with EPIPE
// instead of killing the process. Interrupt and termination signals keep the
// disposition the process inherited.
void ignore_broken_pipe_signal() noexcept;

// Both of the above, as every program over this core starts: when a closed
// descriptor cannot be filled, the process ends at once with status 71
// (sysexits.h's EX_OSERR), since serving would risk a later file landing on
// one of them.
void prepare_process() noexcept;

// The exit operation: writes out whatever `output` still buffers, ignoring a
// failure of that write, and ends the process through the C library's normal
// exit so that exit handlers run.
[[noreturn]] void exit_process(json::ByteSink& output, int status);

}  // namespace vantix::stub
