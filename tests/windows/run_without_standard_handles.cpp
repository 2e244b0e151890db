// run_without_standard_handles PROGRAM.exe [ARGS...]: runs PROGRAM with no
// standard input, output or error handle at all (each one NULL), as a
// Windows parent may start it; the exit status is PROGRAM's. .ci/windows
// uses it to see the server start, serve its (empty) input and end with its
// usual statuses there: under Wine a closed descriptor of the POSIX parent
// reaches the program as a valid handle, so only a Windows parent can show
// this case.
#include <windows.h>

#include "spawn.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and every handle NULL
  return vantix::windows_test::run_to_exit(argc, argv, 1, startup, FALSE, DETACHED_PROCESS);
}
