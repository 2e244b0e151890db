/*
 * Compares two byte strings and, when they differ, builds a failure message with both sizes, the
 * first differing offset and an excerpt of each side cut from the same starting byte.
 */
#include "same_bytes.h"

#include <algorithm>
#include <string>

#include "outcome.h"

namespace vantix::test {

testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return testing::AssertionSuccess();
  const auto mismatch =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(mismatch.first - actual.begin());
  // A difference at byte 100 gives excerpts from byte 20; one within the first 80 bytes starts
  // them at 0.
  const std::size_t from = at > 80 ? at - 80 : 0;
  const auto excerpt = [from](std::string_view bytes) {
    return printable(std::string(bytes.substr(std::min(from, bytes.size()), 240)), 240);
  };
  return testing::AssertionFailure()
         << "got " << actual.size() << " bytes, expected " << expected.size()
         << "; first difference at byte " << at << "\n  got from byte " << from << ": \""
         << excerpt(actual) << "\"\n  expected:          \"" << excerpt(expected) << "\"";
}

}  // namespace vantix::test
