// run_with_wide_prefix KIND PROGRAM.exe [ARGS...]: runs PROGRAM with
// STUB_PREFIX set in the UTF-16 environment, as only a Windows program can
// set it:
//   --lone-surrogate  "a", a lone high surrogate, "b": not valid UTF-16, so
//                     it has no UTF-8 form (the server must write no prefix)
//   --e-acute         "a", U+00E9, "b" (the server must write it as UTF-8),
//                     which shows that the variable reaches PROGRAM at all
// .ci/windows runs both under Wine. Standard streams are passed on; the exit
// status is PROGRAM's.
#include <windows.h>

#include <array>
#include <string>

#include "spawn.h"

namespace {

constexpr wchar_t kLoneHighSurrogate = 0xD800;
constexpr wchar_t kEAcute = 0x00E9;

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring kind = argv[1];
  if (kind != L"--lone-surrogate" && kind != L"--e-acute") return 2;
  const wchar_t middle = kind == L"--lone-surrogate" ? kLoneHighSurrogate : kEAcute;
  const std::array<wchar_t, 4> prefix = {L'a', middle, L'b', L'\0'};
  if (::SetEnvironmentVariableW(L"STUB_PREFIX", prefix.data()) == FALSE) return 3;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return vantix::windows_test::run_to_exit(argc, argv, 2, startup, TRUE, 0);
}
