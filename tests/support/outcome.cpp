/*
 * Turns an Outcome into text: operator<< prints what describe builds, and describe passes both
 * captured streams through printable, which keeps them readable and short.
 */
#include "outcome.h"

#include <cstdio>
#include <cstring>

namespace vantix::test {

std::string printable(const std::string& bytes, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Where char is signed, 0xE9 would be negative and widen to FFFFFFE9 in the escape below; the
    // cast gives \xE9.
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(static_cast<char>(byte));
    } else if (byte == '\n') {
      text += "\\n";
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  // The limit counts input bytes, so the escaped text may be longer than it.
  if (bytes.size() > limit) text += "... (" + std::to_string(bytes.size()) + " bytes)";
  return text;
}

std::string describe(const Outcome& outcome) {
  std::string text;
  // Tested first, since a child killed at its deadline would otherwise read as an ordinary death
  // by signal.
  if (outcome.timed_out) {
    text = "timed out (killed)";
  } else if (outcome.exited) {
    text = "exited with status " + std::to_string(outcome.status);
  } else {
    text = "killed by signal " + std::to_string(outcome.signal) + " (" + strsignal(outcome.signal) +
           ")";
  }
  text += "; stdout " + std::to_string(outcome.out.size()) + " bytes: \"" + printable(outcome.out) +
          "\"";
  text += "; stderr: \"" + printable(outcome.err) + "\"";
  return text;
}

std::ostream& operator<<(std::ostream& os, const Outcome& outcome) {
  return os << describe(outcome);
}

}  // namespace vantix::test
