// Byte-for-byte comparison of outputs that may be megabytes long, reporting
// where they first differ instead of printing both in full.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace vantix::test {

testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected);

}  // namespace vantix::test
