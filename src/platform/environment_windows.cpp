#include <windows.h>

#include <cstring>
#include <string>

#include "platform/environment.h"

namespace vantix::platform {
namespace {

// The value of `name` from the process's own (UTF-16) environment block, into
// `value`; false when unset. The C runtime's narrow environment is not used:
// it holds the value in the ANSI code page, which loses what it cannot show.
bool wide_environment_value(const std::wstring& name, std::wstring& value) {
  value.resize(value.capacity() > 0 ? value.capacity() : 64);
  for (;;) {
    ::SetLastError(NO_ERROR);
    const DWORD got =
        ::GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (got == 0) {
      value.clear();
      return ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    // Too small: `got` is the size needed, terminating NUL included. The
    // variable may change between two calls, hence the loop.
    if (got >= value.size()) {
      value.resize(got);
      continue;
    }
    value.resize(got);
    return true;
  }
}

// UTF-16 to UTF-8; false when `wide` is not valid UTF-16.
bool to_utf8(const std::wstring& wide, std::string& utf8) {
  utf8.clear();
  if (wide.empty()) return true;
  const int wide_length = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                           wide_length, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return false;
  utf8.resize(static_cast<std::size_t>(length));
  return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_length,
                               utf8.data(), length, nullptr, nullptr) == length;
}

}  // namespace

std::optional<std::string_view> environment_value(const char* name) {
  // The last value looked up, which the returned view points into.
  static std::wstring wide_name;
  static std::wstring wide_value;
  static std::string value;
  wide_name.assign(name, name + std::strlen(name));  // ASCII names widen byte by byte
  if (!wide_environment_value(wide_name, wide_value)) return std::nullopt;
  if (!to_utf8(wide_value, value)) return std::nullopt;
  return std::string_view(value);
}

}  // namespace vantix::platform
