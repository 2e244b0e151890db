// UTF-8 validation: the validator and the reader's strings must agree on
// which byte sequences are valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF, nothing truncated).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

struct Row {
  std::string_view bytes;
  bool valid;
};

const std::vector<Row> kRows = {
    {"", true},
    {"a", true},
    {"\x7F", true},
    {"\xC2\x80", true},          // U+0080
    {"\xDF\xBF", true},          // U+07FF
    {"\xE0\xA0\x80", true},      // U+0800
    {"\xED\x9F\xBF", true},      // U+D7FF
    {"\xEE\x80\x80", true},      // U+E000
    {"\xEF\xBF\xBF", true},      // U+FFFF
    {"\xF0\x90\x80\x80", true},  // U+10000
    {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
    {"abcdefgh\xC3\xA9"
     "abcdefgh\xF0\x9F\x98\x80",
     true},
    {"\x80", false},  // lone continuation byte
    {"\xBF", false},
    {"\xC3\xA9\x80", false},  // continuation after a complete sequence
    {"\xC0\xAF", false},      // overlong '/'
    {"\xC1\xBF", false},
    {"\xE0\x80\x80", false},  // overlong U+0000
    {"\xE0\x9F\xBF", false},  // overlong U+07FF
    {"\xF0\x80\x80\x80", false},
    {"\xF0\x8F\xBF\xBF", false},  // overlong U+FFFF
    {"\xED\xA0\x80", false},      // U+D800
    {"\xED\xBF\xBF", false},      // U+DFFF
    {"\xF4\x90\x80\x80", false},  // U+110000
    {"\xF5\x80\x80\x80", false},
    {"\xF8\x88\x80\x80\x80", false},      // five-byte form
    {"\xFC\x83\xBF\xBF\xBF\xBF", false},  // six-byte form
    {"\xFE", false},
    {"\xFF", false},
    {"\xC2", false},  // truncated
    {"\xC2\x41", false},
    {"\xE2\x82", false},
    {"\xE0\xFF", false},
    {"\xF0\x9F\x98", false},
    {"\xF0\x9F\x98\x41", false},
    {"\xE9", false},  // ISO 8859-1 'é'
    {"abcdefgh\xFF", false},
    {"abcdefghabcdefg\xE2\x82", false},
};

TEST(JsonUtf8, ValidatorAcceptsExactlyWellFormedSequences) {
  for (const Row& row : kRows) {
    // A copy of exactly the row's bytes, so that reading past them shows up
    // under AddressSanitizer.
    const std::string bytes(row.bytes);
    EXPECT_EQ(is_valid_utf8(bytes), row.valid) << testing::PrintToString(bytes);
  }
}

TEST(JsonUtf8, ReaderAcceptsExactlyValidUtf8InsideStringsAndStoresItRaw) {
  for (const Row& row : kRows) {
    const std::string text = "\"" + std::string(row.bytes) + "\"";
    const std::optional<Value> value = parse_json_text(text);
    ASSERT_EQ(value.has_value(), row.valid) << testing::PrintToString(text);
    if (value) {
      EXPECT_EQ(to_compact_string(*value), text);
    }
    // The same bytes as a key, and cut off by the end of the text.
    EXPECT_EQ(parse_json_text("{" + text + ":0}").has_value(), row.valid);
    EXPECT_FALSE(parse_json_text("\"" + std::string(row.bytes)));
  }
}

TEST(JsonUtf8, EncodesAndDecodesTheBoundaryCodePoints) {
  for (char32_t code_point :
       {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    append_utf8(bytes, code_point);
    EXPECT_TRUE(is_valid_utf8(bytes)) << static_cast<std::uint32_t>(code_point);
    std::size_t length = 0;
    EXPECT_EQ(decode_utf8(bytes, &length), code_point);
    EXPECT_EQ(length, bytes.size());
  }
}

}  // namespace
}  // namespace vantix::json
