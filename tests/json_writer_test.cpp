// The compact writer: exact bytes for every kind of value, string escaping,
// the float layout, and a sink that refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

using namespace std::string_literals;

// Checks the compact JSON writer byte for byte, and the sinks that take its output. The value
// tests turn a value into a string through this helper and compare it with text spelled out by
// hand or built with expected_escape, a plain byte-by-byte statement of the escaping rules that
// the writer's scan must agree with. The sink tests use small buffers, so that draining, growing
// and clearing happen in the middle of the data. The last test writes to a sink that refuses after
// a set number of bytes and expects exactly the prefix before that point.
std::string written(Value value) { return to_compact_string(value); }

TEST(JsonWriter, WritesScalarsAndContainersWithoutWhitespace) {
  EXPECT_EQ(written(Value()), "null");
  EXPECT_EQ(written(Value::boolean(true)), "true");
  EXPECT_EQ(written(Value::boolean(false)), "false");
  // Unsigned and negative integers come from separate factories, so each is taken to its limit:
  // 2^64 - 1 does not fit a signed 64-bit integer, and INT64_MIN has no positive counterpart to
  // negate into.
  EXPECT_EQ(written(Value::unsigned_integer(0)), "0");
  EXPECT_EQ(written(Value::unsigned_integer(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(written(Value::negative_integer(-1)), "-1");
  EXPECT_EQ(written(Value::negative_integer(INT64_MIN)), "-9223372036854775808");
  // A whole number held as floating keeps a fraction digit, which tells it from the integer 5.
  EXPECT_EQ(written(Value::floating(5.0)), "5.0");
  EXPECT_EQ(written(Value::string("")), "\"\"");
  EXPECT_EQ(written(Value::array()), "[]");
  EXPECT_EQ(written(Value::object()), "{}");

  Array elements;
  elements.push_back(Value::unsigned_integer(1));
  elements.push_back(Value::array());
  elements.push_back(Value::object());
  elements.push_back(Value());
  // "b" goes in before "a" and comes out first: members keep insertion order and are not sorted by
  // key.
  Value object = Value::object();
  object_insert(object, "b", Value::array(std::move(elements)));
  object_insert(object, "a", Value::string("x"));
  EXPECT_EQ(written(std::move(object)), R"({"b":[1,[],{},null],"a":"x"})");
}

struct FloatRow {
  double value;
  std::string_view written;
};

// The power of ten of the leading digit picks the layout: from -5 to 15 the number is fixed, with
// ".0" added if it is whole; outside that range it is scientific, with a sign on the exponent. So
// 1e15 fills out to 1000000000000000.0 while 1e16 becomes 1e+16. The digits are the fewest that
// read back as the same double: 2^64 ends in 1616 exactly, yet is written 1.8446744073709552e+19.
TEST(JsonWriter, FloatsUseShortestDigitsInFixedOrScientificLayout) {
  const std::vector<FloatRow> rows = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {123.0, "123.0"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.8, "1234567890123456.8"},
      {1000000000000000.5, "1000000000000000.5"},
      {9999999999999998.0, "9999999999999998.0"},  // k = 15: fixed
      {1e16, "1e+16"},                             // k = 16: scientific
      {12345678901234568.0, "1.2345678901234568e+16"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {1.5e300, "1.5e+300"},
      {-1e16, "-1e+16"},
      {1e-4, "0.0001"},
      {1e-5, "0.00001"},  // k = -5: fixed
      {0.000099, "0.000099"},
      {0.000012345, "0.000012345"},
      {-0.00001, "-0.00001"},
      {1e-6, "1e-6"},  // k = -6: scientific
      {0.0000099, "9.9e-6"},
      {-1e-6, "-1e-6"},
      {1e-7, "1e-7"},
      {1.2345e-7, "1.2345e-7"},
      {1e-100, "1e-100"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {-std::numeric_limits<double>::denorm_min(), "-5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      // The longest forms, 24 characters each.
      {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
      {-1.2345678901234563e-5, "-0.000012345678901234563"},
  };
  for (const FloatRow& row : rows) {
    EXPECT_EQ(written(Value::floating(row.value)), row.written) << row.written;
    char buffer[kMaxDoubleChars];
    // The view is bounded by what format_double returns, so the test relies on no terminating NUL.
    EXPECT_EQ(std::string_view(buffer, format_double(row.value, buffer)), row.written);
  }
}

// The escaped form each byte must take inside a written string.
std::string expected_escape(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  if (byte >= 0x20) return std::string(1, static_cast<char>(byte));
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("\\u00") + kHex[byte >> 4] + kHex[byte & 0xF];
}

TEST(JsonWriter, EscapesEveryControlCharacterInStringsAndKeys) {
  for (int byte = 0; byte < 0x20; ++byte) {
    const std::string raw(1, static_cast<char>(byte));
    const std::string quoted = "\"" + expected_escape(static_cast<unsigned char>(byte)) + "\"";
    EXPECT_EQ(written(Value::string(raw)), quoted) << "byte " << byte;
    Value object = Value::object();
    object_insert(object, raw, Value());
    EXPECT_EQ(written(std::move(object)), "{" + quoted + ":null}") << "byte " << byte;
  }
  // The s suffix keeps the final NUL as content; a plain literal would end before it.
  EXPECT_EQ(written(Value::string("\x0B\x1F\0"s)), R"("\u000b\u001f\u0000")");
  EXPECT_EQ(written(Value::string("\"\\/\x7F\xC3\xA9")), "\"\\\"\\\\/\x7F\xC3\xA9\"");
}

// Every byte that needs an escape at each position of a run of bytes that do
// not, among them non-ASCII bytes and U+007F: the writer's word-at-a-time scan
// must neither miss one nor escape anything else.
TEST(JsonWriter, EscapesAtEveryPositionAmongBytesWrittenUnchanged) {
  // Sixteen bytes, so the inserted byte meets every offset of an eight-byte word. '!' sits just
  // below the quote in ASCII, '[' and ']' on either side of the backslash: near misses that must
  // stay unescaped.
  const std::string plain = "a \x7F\x80\xA0\xDF\xFF!/[]~\xC3\xA9z0";
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t position = 0; position <= plain.size(); ++position) {
      std::string content = plain;
      content.insert(position, 1, static_cast<char>(byte));
      std::string expected = "\"";
      for (char c : content) expected += expected_escape(static_cast<unsigned char>(c));
      expected += "\"";
      EXPECT_EQ(written(Value::string(content)), expected) << "byte " << byte << " at " << position;
    }
  }
}

// Words in which several bytes, or all of them, need an escape, the escapes
// taking the whole room the writer sets aside (six bytes a byte).
TEST(JsonWriter, EscapesDenseRunsOfEveryLength) {
  // Sixteen 0x01 bytes are the fullest case: 16 * 6 + 2 quotes = 98 bytes written. The s suffix on
  // the mixed case keeps its embedded NUL.
  const std::vector<std::string> cases = {
      std::string(16, '\x01'), std::string(9, '"'), std::string(24, '\\'),
      "a\"a\"a\"a\"a\"a\"a\"a\"a\"", "\x1F\"\n\\x\x00yz\x1E\t\"\r\b\f\x7F\""s + std::string(3, '\x02')};
  for (const std::string& content : cases) {
    std::string expected = "\"";
    for (char c : content) expected += expected_escape(static_cast<unsigned char>(c));
    expected += "\"";
    EXPECT_EQ(written(Value::string(content)), expected) << content.size() << " bytes";
  }
}

TEST(JsonWriter, LargeStringWithScatteredEscapesRoundTrips) {
  std::string content;
  std::string expected = "\"";
  // Run lengths cycle through 300 to 306 and the specials through three, so escapes fall at
  // shifting offsets over a megabyte of content.
  for (std::size_t i = 0; content.size() < (1u << 20); ++i) {
    const std::string_view specials[] = {"\"", "\\", "\n"};
    const std::string_view special = specials[i % 3];
    content += std::string(300 + i % 7, 'x');
    content += special;
    expected += std::string(300 + i % 7, 'x');
    expected += expected_escape(static_cast<unsigned char>(special[0]));
  }
  expected += "\"";
  EXPECT_EQ(written(Value::string(content)), expected);
  const std::optional<Value> reread = parse_json_text(expected);
  ASSERT_TRUE(reread && reread->is_string());
  EXPECT_EQ(reread->as_string(), content);
}

TEST(JsonWriter, StringInPiecesIsTheStringOfThePiecesJoined) {
  // Escapes sit at the edges of pieces, and one two-byte UTF-8 character is split across two, so a
  // piece cannot be judged as text by itself. No pieces at all still give a pair of quotes.
  const std::vector<std::vector<std::string_view>> cases = {
      {}, {""}, {"", ""}, {"[echo] ", "hello"}, {"a\"", "\nb", "\\"},
      {"\xC3", "\xA9 split between pieces"}, {"", "0123456789abcdef\x01", ""}};
  for (const std::vector<std::string_view>& pieces : cases) {
    std::string joined;
    for (const std::string_view piece : pieces) joined += piece;
    StringSink sink;
    ASSERT_TRUE(write_json_string(pieces, sink));
    EXPECT_EQ(sink.contents(), written(Value::string(joined))) << joined;
  }
}

// view() hands out the buffer itself while nothing has drained, the string
// once something has: either way everything appended since clear().
TEST(StringSink, ViewIsEverythingAppendedSinceTheLastClear) {
  const std::vector<std::vector<std::string_view>> cases = {
      {}, {"a"}, {"abc", "defg"}, {"abcdefgh"}, {"abcdefghij", "k"}, {"ab", "cdefgh", "ijk", "l"}};
  for (const std::size_t capacity : {1, 8, 64}) {
    // One sink serves both rounds, so clear() must leave it reusable whether or not the previous
    // case overflowed the buffer.
    StringSink sink(capacity);
    for (int round = 0; round < 2; ++round) {  // the second after clear()
      for (const std::vector<std::string_view>& pieces : cases) {
        std::string joined;
        for (const std::string_view piece : pieces) {
          ASSERT_TRUE(sink.append(piece));
          joined += piece;
        }
        // view() is checked before contents(), since reading contents() flushes and would hide the
        // case where the bytes are still buffered.
        EXPECT_EQ(sink.view(), joined) << capacity;
        EXPECT_EQ(sink.contents(), joined) << capacity;
        sink.clear();
        EXPECT_EQ(sink.view(), "") << capacity;
      }
    }
  }
}

// A buffer grown halfway keeps what it held; a capacity no larger than it
// has changes nothing.
TEST(StringSink, GrownBufferKeepsWhatItHeld) {
  // 4 and 8 must leave the buffer of 8 alone. The text is 5 + 11 = 16 bytes, which exactly fills
  // the buffer grown to 16.
  for (const std::size_t grown_to : {4, 8, 16, 1024}) {
    StringSink sink(8);
    ASSERT_TRUE(sink.append("abcde"));
    sink.grow_buffer(grown_to);
    ASSERT_TRUE(sink.append("fghijklmnop"));
    EXPECT_EQ(sink.view(), "abcdefghijklmnop") << grown_to;
  }
}

// Accepts bytes until `limit` have been delivered, then refuses (delivering
// what still fits, like a short write), and counts drains after the refusal.
class RefusingSink final : public ByteSink {
 public:
  RefusingSink(std::size_t capacity, std::size_t limit) : ByteSink(capacity), limit_(limit) {}
  const std::string& delivered() const { return delivered_; }
  int drains_after_refusal() const { return drains_after_refusal_; }

 protected:
  bool drain(const char* data, std::size_t size) override {
    if (refused_) ++drains_after_refusal_;
    // Cannot wrap, because no more than `room` bytes are ever appended. With a limit of 20 and 15
    // delivered, a drain of 8 keeps 5 and refuses.
    const std::size_t room = limit_ - delivered_.size();
    delivered_.append(data, std::min(size, room));
    if (size > room) refused_ = true;
    return size <= room;
  }

 private:
  std::size_t limit_;
  std::string delivered_;
  bool refused_ = false;
  int drains_after_refusal_ = 0;
};

TEST(JsonWriter, StopsAtTheFirstRefusedWriteAndKeepsWhatWasWritten) {
  const std::string text =
      R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"a\"b\\c\nd\u0001)"
      R"(\u00e9"}],"n":[1.5,-2,18446744073709551615,1e-7,null,true,false,{}]}})";
  const std::optional<Value> value = parse_json_text(text);
  ASSERT_TRUE(value);
  const std::string full = to_compact_string(*value);
  for (std::size_t capacity : {0, 1, 7, 16, 64}) {
    // A successful write may leave up to `capacity` bytes in the buffer, unseen by drain. The
    // largest limit is therefore one byte below full.size() - capacity, so that the refusal comes
    // during the write and not at a later flush.
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{20}, full.size() / 2,
                              full.size() - capacity - 1}) {
      RefusingSink sink(capacity, limit);
      EXPECT_FALSE(write_json_compact(*value, sink)) << capacity << "/" << limit;
      EXPECT_EQ(sink.delivered(), full.substr(0, limit)) << capacity << "/" << limit;
      EXPECT_EQ(sink.drains_after_refusal(), 0) << capacity << "/" << limit;
    }
    // With room for everything, the flush is still needed to deliver the tail left in the buffer.
    RefusingSink roomy(capacity, full.size());
    EXPECT_TRUE(write_json_compact(*value, roomy) && roomy.flush());
    EXPECT_EQ(roomy.delivered(), full);
  }
}

}  // namespace
}  // namespace vantix::json
