#include <filesystem>
#include <fstream>

#include "platform/launcher_script.h"
#include "platform/wide_text_windows.h"

namespace vantix::platform {
namespace {

// A path as cmd.exe reads it: backslashes (a / would start a switch).
std::string backslashed(std::string text) {
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// "text" for cmd.exe and the C runtime's argument splitting: % doubled (the
// batch file would expand it), backslashes before a closing quote doubled.
// A double quote inside cannot be written safely, nor can a byte outside
// ASCII (cmd.exe reads a batch file in the console's code page).
bool quote_for_cmd(const std::string& text, std::string& out) {
  out += '"';
  std::size_t backslashes = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || byte < 0x20 || byte >= 0x80) return false;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    out += c == '%' ? std::string("%%") : std::string(1, c);
  }
  out.append(backslashes, '\\');
  out += '"';
  return true;
}

}  // namespace

// A .cmd file: CreateProcess starts it through cmd.exe, which stays the
// client's child while the companion runs under it. The journal names the
// companion's process id; the runner's job object ends both.
std::optional<std::string> write_launcher(const std::string& base,
                                          const std::vector<std::string>& command,
                                          std::string& error) {
  std::string script = "@echo off\r\n";
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (i > 0) script += ' ';
    if (!quote_for_cmd(i == 0 || i == 2 ? backslashed(command[i]) : command[i], script)) {
      error = "an argument cannot be written into a .cmd file (a double quote, a control byte or a "
              "character outside ASCII): " + command[i];
      return std::nullopt;
    }
  }
  script += "\r\nexit /b %ERRORLEVEL%\r\n";
  const std::string path = backslashed(base) + ".cmd";
  std::ofstream file(std::filesystem::path(widened(path)), std::ios::binary | std::ios::trunc);
  file << script;
  if (!file.flush()) {
    error = "cannot write " + path;
    return std::nullopt;
  }
  return path;
}

}  // namespace vantix::platform
