#pragma once

namespace vantix::server {

// The whole process: start-up, the command line, the message loop, and the
// exit with its status. Never returns.
[[noreturn]] void run_server(int argc, const char* const* argv);

}  // namespace vantix::server
