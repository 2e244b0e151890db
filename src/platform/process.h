// What the process does to its standard streams before it serves.
#pragma once

namespace vantix::platform {

// Makes the standard streams safe to serve on:
//  - each of standard input, output and error that is closed gets the null
//    device, so that no file opened later can take its place;
//  - bytes pass unchanged (binary mode where the C runtime would translate
//    line ends);
//  - a write to a pipe whose reader has gone fails like any other write
//    instead of ending the process (SIGPIPE ignored where it exists).
// Returns false when a closed stream could not be filled.
bool prepare_standard_streams() noexcept;

}  // namespace vantix::platform
