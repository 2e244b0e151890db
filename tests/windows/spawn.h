// Starting a program the way a Windows parent does, for the helpers beside
// this file that show what only a Windows parent can.
#pragma once

#include <windows.h>

#include <string>

namespace vantix::windows_test {

// The command line CreateProcessW wants: argv[first] onwards, each quoted
// (the arguments used here hold no quotation marks or trailing backslashes).
inline std::wstring quoted_command_line(int argc, wchar_t** argv, int first) {
  std::wstring line;
  for (int i = first; i < argc; ++i) {
    if (i > first) line += L' ';
    line += L'"';
    line += argv[i];
    line += L'"';
  }
  return line;
}

// Runs argv[first] with argv[first] onwards as its command line and the
// standard handles of `startup`, waits for it, and returns its exit status;
// 4 when it could not be started.
inline int run_to_exit(int argc, wchar_t** argv, int first, STARTUPINFOW& startup,
                       BOOL inherit_handles, DWORD creation_flags) {
  std::wstring line = quoted_command_line(argc, argv, first);
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(argv[first], line.data(), nullptr, nullptr, inherit_handles, creation_flags,
                       nullptr, nullptr, &startup, &process) == FALSE) {
    return 4;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 5;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}

}  // namespace vantix::windows_test
