// The strict reader: which texts are accepted, and what an accepted text
// becomes when written back compactly.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

using namespace std::string_view_literals;

// Feeds texts to parse_json_text and checks either that they are rejected or that
// to_compact_string gives the expected text. Most tests are tables run through expect_written,
// which compares the result of read_then_write, or expect_rejected, which needs only the parse.
// Nesting, long strings and single byte values are tested with generated texts instead. As results
// are seen through the writer, a failing row can come from either the reader or the writer.
struct Row {
  std::string_view text;
  std::string_view written;
};

// The compact form of the value read from `text`, or nothing on rejection.
std::optional<std::string> read_then_write(std::string_view text) {
  const std::optional<Value> value = parse_json_text(text);
  if (!value) return std::nullopt;
  return to_compact_string(*value);
}

void expect_written(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    // Comparing optionals makes a wrongly rejected text an ordinary mismatch, so the remaining
    // rows still run.
    EXPECT_EQ(read_then_write(row.text), std::optional<std::string>(row.written))
        << "text: " << row.text;
  }
}

// The texts are views so that an entry can hold a NUL byte; such entries need the sv suffix,
// because a view made from a plain literal ends at the first NUL.
void expect_rejected(const std::vector<std::string_view>& texts) {
  for (std::string_view text : texts) {
    EXPECT_FALSE(parse_json_text(text).has_value()) << "text: " << text;
  }
}

TEST(JsonReader, AcceptsTheFourWhitespaceCharactersAroundAndBetweenTokens) {
  expect_written({
      {" \t[1] \t", "[1]"},
      {"\r\n\t 0\r\n", "0"},
      {"{ \"x\" : [ 1 , 2 ] }", "{\"x\":[1,2]}"},
      {"[\r\n\t ]", "[]"},
      {"{\t}", "{}"},
      {"\t\"s\"\r", "\"s\""},
      {" true", "true"},
      {"null ", "null"},
      {"[ false ,\r\ntrue ]", "[false,true]"},
  });
}

// Without its suffix "1\0" would shrink to "1", which is valid. Some literals are split so that an
// escape does not take in the digit after it: "\0" joined to "1" in one literal would be the
// single byte 0x01.
TEST(JsonReader, RejectsTextsThatAreNotExactlyOneValue) {
  expect_rejected({
      "",
      " \t\r\n",
      "{} x",
      "[1] [2]",
      "1 2",
      "nullx",
      "true1",
      "\"a\"\"b\"",
      "[1],",
      "1\0"sv,
      "\0"
      "1"sv,
      // Whitespace is exactly space, tab, line feed and carriage return.
      "\f1",
      "1\f",
      "\v1",
      "1\v",
      "\xC2\xA0"
      "1",
      "1\xC2\xA0",
      "\xEF\xBB\xBF{}",
      "{}\xEF\xBB\xBF",
      "[1]\xFF",
  });
}

TEST(JsonReader, RejectsCharactersThatCannotStartAValueAndWrongLiterals) {
  expect_rejected({
      "+1",   ".5",   "'a'",   "@",   "]",   "}",    ":",    ",",    "NaN", "Infinity", "-Infinity",
      "True", "NULL", "FALSE", "tru", "nul", "fals", "trUe", "nulL", "t",   "[tru]",    "[nan]",
  });
}

// Covers input that ends after each kind of token, as well as missing, doubled and misplaced
// separators, trailing commas, and keys that are not strings.
TEST(JsonReader, RejectsMalformedArraysAndObjects) {
  expect_rejected({
      "[",
      "[1",
      "[1,",
      "[1,]",
      "[,1]",
      "[,]",
      "[1 2]",
      "[1,,2]",
      "[1:2]",
      "[1]]",
      "{",
      "{\"a\"",
      "{\"a\":",
      "{\"a\":1",
      "{\"a\":1,",
      "{\"a\":1,}",
      "{,}",
      "{\"a\" 1}",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\",1}",
      "{1:2}",
      "{a:1}",
      "{null:1}",
      "{[]:1}",
      "{{}:1}",
      "{}}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":1;\"b\":2}",
      "[\"a\":1]",
      "{\"a\"::1}",
  });
}

// A text of `depth` nested containers; `is_object(level)` picks an object
// (whose one member holds the next level) or an array for each level.
std::string nested(int depth, const std::function<bool(int)>& is_object, int level = 0) {
  // The recursion builds from the inside out: with depth 2 and an array at level 0 and an object
  // at level 1, level 2 gives "", level 1 gives "{}" and level 0 gives "[{}]".
  if (level == depth) return "";
  const std::string inner = nested(depth, is_object, level + 1);
  if (!is_object(level)) return "[" + inner + "]";
  // Only the innermost level has an empty inner text; a key without a value there would make the
  // text invalid for a reason other than depth.
  return inner.empty() ? "{}" : "{\"k\":" + inner + "}";
}

TEST(JsonReader, AcceptsNestingOf127AndRejects128WhateverTheMix) {
  const auto arrays = [](int) { return false; };
  const auto objects = [](int) { return true; };
  const auto alternating = [](int level) { return level % 2 == 1; };
  // At the accepted depth this gives 64 arrays around 63 objects, so a limit kept separately for
  // each container type would not be reached and the deeper text would wrongly pass.
  const auto objects_inside_arrays = [](int level) { return level >= 64; };
  for (const auto& mix :
       std::vector<std::function<bool(int)>>{arrays, objects, alternating, objects_inside_arrays}) {
    const std::string deepest_accepted = nested(kMaxNestingDepth, mix);
    EXPECT_EQ(read_then_write(deepest_accepted), deepest_accepted);
    EXPECT_FALSE(parse_json_text(nested(kMaxNestingDepth + 1, mix))) << nested(128, mix);
  }
  // Pins the limit itself, since the loop above follows the constant and would pass with another
  // value.
  EXPECT_EQ(kMaxNestingDepth, 127);
}

TEST(JsonReader, CountsOpenContainersNotAllContainers) {
  // Two 126-deep siblings inside one array: 127 open at most, 253 in all.
  const std::string deep = nested(126, [](int) { return false; });
  const std::string siblings = "[" + deep + "," + deep + "]";
  EXPECT_EQ(read_then_write(siblings), siblings);

  // Holds 1001 containers with at most two open at once, so a depth count that is not lowered when
  // a container closes would reject it.
  std::string thousand_side_by_side = "[";
  for (int i = 0; i < 1000; ++i) thousand_side_by_side += i == 0 ? "[]" : ",[]";
  thousand_side_by_side += "]";
  EXPECT_EQ(read_then_write(thousand_side_by_side), thousand_side_by_side);

  // Very deep input is turned down without exhausting the stack.
  EXPECT_FALSE(parse_json_text(std::string(100000, '[')));
  // Here every bracket is closed, so depth is the sole reason to reject; the text before it is
  // also unfinished.
  EXPECT_FALSE(parse_json_text(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(JsonReader, DuplicateKeyKeepsFirstPositionAndLastValue) {
  expect_written({
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":1,"a":[2],"a":{"c":3}})", R"({"a":{"c":3}})"},
      {R"({"a":1,"\u0061":2})", R"({"a":2})"},
      {R"({"a":1,"A":2})", R"({"a":1,"A":2})"},
      {R"({"o":{"x":1,"x":2},"o":{"y":3}})", R"({"o":{"y":3}})"},
      // Past the size at which the object switches to its hash index.
      {R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k3":"x","k9":"y"})",
       R"({"k0":0,"k1":1,"k2":2,"k3":"x","k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":"y"})"},
  });
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so its row fails if integers pass
// through floating point. With ".0" added it becomes a float ending in 994, where correct rounding
// would give 992; switching to an exact conversion breaks such rows. "-0" becomes a float because
// an integer has no negative zero. Exponents on both sides of the 32-bit limits check that a huge
// exponent does not wrap round to a small one.
TEST(JsonReader, NumbersKeepTheirRepresentationWhenWrittenBack) {
  expect_written({
      // Integers stay integers while they fit 64 bits.
      {"0", "0"},
      {"-1", "-1"},
      {"9007199254740993", "9007199254740993"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      // Everything else is a float.
      {"-0", "-0.0"},
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"1.0", "1.0"},
      {"1e2", "100.0"},
      {"1E2", "100.0"},
      {"1e+2", "100.0"},
      {"0e0", "0.0"},
      {"-0.0", "-0.0"},
      {"2.50", "2.5"},
      {"0.1", "0.1"},
      {"-1.5", "-1.5"},
      {"1e-7", "1e-7"},
      {"1e16", "1e+16"},
      {"1e308", "1e+308"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"5e-324", "5e-324"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"0.12345678901234567890123456789", "0.12345678901234568"},
      // The fast conversion, not the correctly rounded one.
      {"1e-23", "1.0000000000000001e-23"},
      {"3e23", "2.9999999999999997e+23"},
      {"9007199254740993.0", "9007199254740994.0"},
      {"0.0000000000000000000000000000001234567890123456789012345", "1.2345678901234566e-31"},
      // Underflow is zero, with the sign kept.
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"123.456e-789", "0.0"},
      {"1e-2147483647", "0.0"},
      {"1e-2147483648", "0.0"},
      {"1e-99999999999", "0.0"},
      {"0e999999999999", "0.0"},
      {"0e2147483648", "0.0"},
      {"-0e99999999999", "-0.0"},
      {"0.0e99999999999", "0.0"},
      {"-0.00e99999999999", "-0.0"},
      {"0.001e-99999999999", "0.0"},
      {"-0.001e-99999999999", "-0.0"},
      // A number ends where it cannot go on.
      {"[1,-1,1.5,-0,2e1]", "[1,-1,1.5,-0.0,20.0]"},
      {"{\"n\":-12}", "{\"n\":-12}"},
  });
}

// A nonzero number too large for a double is rejected and not turned into infinity, even when its
// digits start with zeros, as in "0.001e99999999999". A zero with the same exponent is accepted by
// the test above, so the digits must be looked at before the exponent decides.
TEST(JsonReader, RejectsNumbersOutOfRangeAndMalformedNumbers) {
  // This is 10^399 written without an exponent, above the double limit of about 1.8e308, so the
  // range check must also cover plain digits.
  const std::string digits400 = "1" + std::string(399, '0');
  expect_rejected({
      "1e309",
      "-1e309",
      "1e99999999999",
      digits400,
      "-" + digits400,
      "1e2147483647",
      "1e2147483648",
      "1.5e+9999",
      "0.4e006699999999999999999999999999999",
      "0.001e99999999999",
      // Malformed.
      "+1",
      "01",
      "-01",
      "00",
      "1.",
      "-1.",
      "1.e5",
      ".5",
      "-.5",
      "-",
      "-a",
      "1e",
      "1e+",
      "1e-",
      "1E",
      "1ee5",
      "1e5e5",
      "1.5.2",
      "--1",
      "-+1",
      "0x10",
      "0X10",
      "1_000",
      "[01]",
      "[1.]",
      "[-]",
      "[1e]",
      "NaN",
      "-NaN",
      "Infinity",
      "-Infinity",
      "inf",
      "1e+-2",
  });
}

TEST(JsonReader, StringsAreUnescapedAndWrittenBackInCanonicalForm) {
  expect_written({
      {R"("")", R"("")"},
      {R"("a\/b")", R"("a/b")"},
      {R"("\u00e9")", "\"\xC3\xA9\""},
      {R"("\u00E9")", "\"\xC3\xA9\""},
      {R"("\u20AC")", "\"\xE2\x82\xAC\""},
      {R"("\u0800")", "\"\xE0\xA0\x80\""},
      {R"("\uFFFF")", "\"\xEF\xBF\xBF\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\uD800\uDC00")", "\"\xF0\x90\x80\x80\""},
      {R"("\uDBFF\uDFFF")", "\"\xF4\x8F\xBF\xBF\""},
      {R"("\u001F\u000B")", R"("\u001f\u000b")"},
      {R"("\u0008\u000C\u0009")", R"("\b\f\t")"},
      {R"("\u000a\u000d")", R"("\n\r")"},
      {R"("\u0000")", R"("\u0000")"},
      {R"("\u0041\u005c\u0022")", R"("A\\\"")"},
      {R"("\u007f")", "\"\x7F\""},
      {"\"\x7F\"", "\"\x7F\""},
      {R"("say \"hi\" \\ bye")", R"("say \"hi\" \\ bye")"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"\"abcdefghijklmnop\\\"qrstuvwxyz\xC3\xA9"
       "0123456789\"",
       "\"abcdefghijklmnop\\\"qrstuvwxyz\xC3\xA9"
       "0123456789\""},
      {R"({"\u00e9\n":"k"})", "{\"\xC3\xA9\\n\":\"k\"}"},
  });
}

TEST(JsonReader, HoldsEscapedNulInsideAString) {
  const std::optional<Value> value = parse_json_text(R"("a\u0000b")");
  ASSERT_TRUE(value && value->is_string());
  // The sv suffix keeps all three characters in the expected value; a plain literal would be
  // compared as "a" alone.
  EXPECT_EQ(value->as_string(), "a\0b"sv);
}

// A high surrogate must be followed at once by an escaped low one; a plain character, another
// escape or a second high surrogate does not complete it. Several texts stop inside an escape,
// where the reader must not look past the end.
TEST(JsonReader, RejectsBadEscapesUnpairedSurrogatesAndRawControlCharacters) {
  expect_rejected({
      R"("\ud83d")",
      R"("\ude00")",
      R"("\ud83d\u0041")",
      R"("\ud83dx")",
      R"("\ud83d\n")",
      R"("\ud83d\ud83d")",
      R"("\ud83d\uDBFF")",
      R"("\ud83d\u00")",
      R"("\ude00\ud83d")",
      R"("\ud83d)",
      R"("\ud83d\)",
      R"("\ud83d\u)",
      R"("\x41")",
      R"("\a")",
      R"("\U0041")",
      R"("\u12")",
      R"("\u12G4")",
      R"("\u")",
      R"("\u00e")",
      R"("\ ")",
      "\"a\tb\"",
      "\"a\nb\"",
      "\"a\rb\"",
      "\"\x1F\"",
      "\"\0\""sv,
      "\"abc",
      "\"abcdefghijklmnopqrstuvwxyz",
      R"("\")",
      "\"\\",
      "\"",
      R"({"a\x":1})",
      R"({"\ud800":1})",
      "[\"\t\"]",
  });
}

// Strings long enough to be measured before decoding: the end of the string
// is the first quotation mark not escaped by an odd run of backslashes.
TEST(JsonReader, LongStringsWithEscapesEndAtTheRightQuotationMark) {
  const std::string run(300, 'x');
  // In the first text two backslashes form one escaped backslash, so the quotation mark after them
  // closes the string. In the second, one backslash escapes the first mark and the next one
  // closes. The last text holds two strings, so a scan that ran on to the final mark would join
  // them.
  const std::string accepted[] = {
      "\"" + run + R"(\\")",
      "\"" + run + R"(\"")",
      "\"" + run + R"(\\\")" + run + R"(\n")",
      "[\"" + run + R"(\t",")" + run + "\"]",
  };
  for (const std::string& text : accepted) EXPECT_EQ(read_then_write(text), text) << text;
  // None of these has a closing quotation mark: after one or three backslashes the mark is
  // content, and the third text has no mark after its run at all.
  const std::string rejected[] = {
      "\"" + run + R"(\")",
      "\"" + run + R"(\\\")",
      "\"" + run + R"(\u00e9)",
      "\"" + run + R"(\n\")" + run,
  };
  for (const std::string& text : rejected) EXPECT_FALSE(parse_json_text(text)) << text;
}

// Each byte value at each position of a plain run: the reader's word-at-a-time
// scan must stop at every byte that ends the run or needs attention.
TEST(JsonReader, EveryByteValueAtEveryPositionOfAPlainRun) {
  for (int byte = 0; byte < 256; ++byte) {
    // Seventeen is two groups of eight and one more, so the byte also lands at the edges of such
    // groups and in a short remainder.
    for (std::size_t position = 0; position < 17; ++position) {
      std::string content(17, 'a');
      content[position] = static_cast<char>(byte);
      const std::string text = "\"" + content + "\"";
      // Bytes from 0x80 up fail because a single one among ASCII letters is not valid UTF-8. A
      // quotation mark ends the string early and leaves text behind it; a backslash makes the
      // invalid escape \a or, in the last position, escapes the closing mark. 0x7F is accepted as
      // it is.
      const bool stands_for_itself = byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
      if (stands_for_itself) {
        EXPECT_EQ(read_then_write(text), text) << "byte " << byte << " at " << position;
      } else {
        EXPECT_FALSE(parse_json_text(text)) << "byte " << byte << " at " << position;
      }
    }
  }
}

}  // namespace
}  // namespace vantix::json
