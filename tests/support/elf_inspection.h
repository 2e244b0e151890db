// Whether a program is linked dynamically, which decides whether LD_PRELOAD
// can reach it.
#pragma once

#include <string>

namespace vantix::test {

// True when the ELF file at `path` names a program interpreter (PT_INTERP),
// that is, when the dynamic loader starts it and honours LD_PRELOAD. False for
// a static program and for anything that cannot be read as ELF.
bool has_program_interpreter(const std::string& path);

}  // namespace vantix::test
