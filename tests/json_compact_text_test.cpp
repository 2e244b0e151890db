// Rewriting a checked text compactly: the bytes must be exactly those of
// reading the text and writing the value, whether the text is copied as it
// stands or read again.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/byte_sink.h"
#include "json/compact_text.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

std::string compact_text(std::string_view text) {
  StringSink sink;
  EXPECT_TRUE(write_json_text_compact(text, sink));
  return std::string(sink.contents());
}

TEST(JsonCompactText, GivesTheBytesOfReadingAndWriting) {
  for (const std::string_view text : {
           // copied as they stand
           "0", "7", "1234567890123456789", "null", "true", "false", R"("")", R"("a b")",
           "\"\xC3\xA9\xF0\x9F\x98\x80\x7F\"", R"("/")",
           // read and written again
           "12345678901234567890", "18446744073709551615", "18446744073709551616", "-0", "-5",
           "-9223372036854775808", "1.0", "1.50", "1e2", "1E+2", "0.1e-7", "-0.0",
           R"("\u0041\n\"\\\/")", R"("\ud83d\ude00")", R"("\u00e9")", "[]", "[1, 2]",
           R"({"a":1,"a":2})", R"({ "b" : [ true , null ] })", R"([{"id":"\t"}])"}) {
    const std::optional<Value> value = parse_json_text(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(compact_text(text), to_compact_string(*value)) << text;
  }
}

}  // namespace
}  // namespace vantix::json
