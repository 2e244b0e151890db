// run_without_standard_handles PROGRAM.exe [ARGS...]: runs PROGRAM with no
// standard input, output or error handle at all (each one NULL), as a
// Windows parent may start it; the exit status is PROGRAM's. .ci/windows
// uses it to see the server start, serve its (empty) input and end with its
// usual statuses there: under Wine a closed descriptor of the POSIX parent
// reaches the program as a valid handle, so only a Windows parent can show
// this case.
#include <windows.h>

#include <string>

namespace {

// The command line CreateProcessW wants: every argument quoted (the
// arguments used here hold no quotation marks or trailing backslashes).
std::wstring command_line(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L' ';
    line += L'"';
    line += argv[i];
    line += L'"';
  }
  return line;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;  // and every handle NULL
  std::wstring line = command_line(argc, argv);
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                       nullptr, &startup, &process) == FALSE) {
    return 4;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 5;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
