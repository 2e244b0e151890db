/*
 * Does the conformance runner's file work through wide-character paths while its callers keep
 * UTF-8 strings. Paths pass through widened on the way in and narrowed on the way out, so names
 * outside the active code page survive. Failures to make a directory are reported in words, while
 * removal discards its errors.
 */
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/run_files.h"
#include "platform/wide_text_windows.h"

namespace vantix::platform {

// The first call measures and the second fills. The explicit length means the view needs no
// terminator and none is counted; empty text returns early because the API rejects a zero length.
std::wstring widened(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  }
  return wide;
}

// Measures first because lengths differ between encodings: a surrogate pair, two UTF-16 units,
// becomes four UTF-8 bytes.
std::string narrowed(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                          nullptr);
  }
  return text;
}

// The user's own temporary directory (its ACL already keeps other users
// out), and a name made unique by the process id, a counter and the time.
std::optional<std::string> make_private_directory(const std::string& prefix, std::string& error) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
  // When the buffer is too small, the call returns the size it needs, so a length above MAX_PATH
  // means base holds no usable path.
  if (length == 0 || length > MAX_PATH) {
    error = "cannot find the temporary directory";
    return std::nullopt;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = std::wstring(base) + widened(prefix) +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(attempt);
    if (::CreateDirectoryW(name.c_str(), nullptr) != FALSE) return narrowed(name);
    // Only a name already taken is worth another try, and the attempt number changes the name even
    // within one clock tick.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = "cannot make a directory under " + narrowed(base);
  return std::nullopt;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(widened(path)), ignored);
}

std::string own_executable_path(const char* argv0) {
  std::wstring path(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // A truncated path is reported as the full buffer size, 32768, so equality counts as failure
  // too.
  if (length == 0 || length >= path.size()) return argv0 != nullptr ? argv0 : "";
  path.resize(length);
  return narrowed(path);
}

bool make_owner_executable(const std::string& /*path*/) { return true; }

char path_separator() noexcept { return '\\'; }

}  // namespace vantix::platform
