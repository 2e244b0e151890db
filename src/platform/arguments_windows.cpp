#include <cstddef>
#include <string>
#include <vector>

#include "platform/arguments.h"

// The wide counterpart of the argv the C runtime builds for main(), split by
// the same rules, from msvcrt.dll (no further DLL to import). The last
// argument points to the runtime's start-up settings; 0 there keeps them.
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                      int expand_wildcards, int* new_mode);

namespace vantix::platform {
namespace {

void append_code_point(std::string& out, char32_t code_point) {
  auto byte = [&out](char32_t value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 to UTF-8, a lone surrogate encoded as it is (WTF-8).
std::string to_wtf8(const wchar_t* wide) {
  std::string out;
  for (std::size_t i = 0; wide[i] != L'\0'; ++i) {
    const wchar_t unit = wide[i];
    if (is_high_surrogate(unit) && is_low_surrogate(wide[i + 1])) {
      const char32_t high = unit - 0xD800;
      const char32_t low = wide[++i] - 0xDC00;
      append_code_point(out, 0x10000 + (high << 10) + low);
    } else {
      append_code_point(out, static_cast<char32_t>(unit));
    }
  }
  return out;
}

}  // namespace

std::vector<const char*> program_arguments(int argc, char** argv) {
  static std::vector<std::string> texts;
  int wide_count = 0;
  wchar_t** wide = nullptr;
  wchar_t** wide_env = nullptr;
  int new_mode = 0;
  if (__wgetmainargs(&wide_count, &wide, &wide_env, 0, &new_mode) < 0 || wide == nullptr) {
    // No wide command line to be had: the narrow one is better than none.
    return std::vector<const char*>(argv, argv + argc);
  }
  texts.clear();
  for (int i = 0; i < wide_count && wide[i] != nullptr; ++i) texts.push_back(to_wtf8(wide[i]));
  std::vector<const char*> arguments;
  for (const std::string& text : texts) arguments.push_back(text.c_str());
  return arguments;
}

}  // namespace vantix::platform
