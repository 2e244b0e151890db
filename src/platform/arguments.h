// The program's arguments, as UTF-8 on every platform.
#pragma once

#include <vector>

namespace vantix::platform {

// The arguments main() was given, program path first, each a NUL-terminated
// string; the strings live as long as the process.
//
// Where arguments are bytes (POSIX), they come as they are. Where they are
// UTF-16 (Windows), they come converted to UTF-8 from the wide command line:
// the C runtime's narrow argv holds them in the ANSI code page, which loses
// every character it cannot show. A lone surrogate comes out as the three
// bytes of its code point (WTF-8), which no UTF-8 check lets pass.
std::vector<const char*> program_arguments(int argc, char** argv);

}  // namespace vantix::platform
