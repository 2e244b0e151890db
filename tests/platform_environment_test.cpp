// environment_value: the environment as the server reads it, looked up anew
// on every call.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace vantix::platform {
namespace {

constexpr const char* kName = "VANTIX_PLATFORM_TEST_VARIABLE";

class EnvironmentValue : public testing::Test {
 protected:
  void TearDown() override { ::unsetenv(kName); }
};

TEST_F(EnvironmentValue, UnsetGivesNothing) {
  ::unsetenv(kName);
  EXPECT_EQ(environment_value(kName), std::nullopt);
}

TEST_F(EnvironmentValue, EmptyIsAValue) {
  ::setenv(kName, "", 1);
  EXPECT_EQ(environment_value(kName), std::optional<std::string_view>(""));
}

// The POSIX environment holds bytes: they come as they are, valid UTF-8 or
// not; judging them is the caller's business.
TEST_F(EnvironmentValue, BytesComeAsTheyAre) {
  for (const std::string value : {"[echo] ", "h\xC3\xA9llo \xF0\x9F\x98\x80", "\xFF\xFE not UTF-8"}) {
    ::setenv(kName, value.c_str(), 1);
    EXPECT_EQ(environment_value(kName), std::optional<std::string_view>(value));
  }
}

TEST_F(EnvironmentValue, AChangeIsSeenAtTheNextCall) {
  ::setenv(kName, "first", 1);
  EXPECT_EQ(environment_value(kName), std::optional<std::string_view>("first"));
  ::setenv(kName, "second", 1);
  EXPECT_EQ(environment_value(kName), std::optional<std::string_view>("second"));
  ::unsetenv(kName);
  EXPECT_EQ(environment_value(kName), std::nullopt);
}

}  // namespace
}  // namespace vantix::platform
