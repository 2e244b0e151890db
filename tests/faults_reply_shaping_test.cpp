// The byte-level reshaping of replies: the cases the process tables do not
// reach (strings holding brackets and escapes, ids of every type).
#include <gtest/gtest.h>

#include <string>

#include "reply_shaping.h"

namespace vantix::faults {
namespace {

// Checks the string functions that reshape replies by handing each one literal bytes and comparing
// the whole result, so that a change to one output byte shows up here.
struct PrettyCase {
  std::string compact;
  std::string pretty;
};

TEST(PrettyLines, StructureOutsideStringsOnly) {
  const PrettyCase cases[] = {
      {"{}", "{}\n"},
      {"[]", "[]\n"},
      {R"({"a":[]})", "{\n  \"a\": []\n}\n"},
      {R"({"a":{},"b":[1,2]})", "{\n  \"a\": {},\n  \"b\": [\n    1,\n    2\n  ]\n}\n"},
      {R"({"t":"{[,:]}"})", "{\n  \"t\": \"{[,:]}\"\n}\n"},
      {R"({"t":"a\"{,\\"})", "{\n  \"t\": \"a\\\"{,\\\\\"\n}\n"},
      {R"("x")", "\"x\"\n"},
  };
  for (const PrettyCase& c : cases) EXPECT_EQ(pretty_lines(c.compact), c.pretty) << c.compact;
}

TEST(InvalidUtf8, BeforeTheLastQuote) {
  std::string text = R"({"text":"hi"})";
  insert_invalid_utf8(text);
  // 0xFF can occur in no UTF-8 text. It lands just inside the closing quote of the last string, so
  // the JSON around it keeps its shape.
  EXPECT_EQ(text, "{\"text\":\"hi\xFF\"}");
  std::string no_string = "[1]";
  insert_invalid_utf8(no_string);
  EXPECT_EQ(no_string, "[1]");
}

TEST(Crlf, EveryLineFeed) {
  EXPECT_EQ(with_crlf("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(with_crlf(""), "");
}

TEST(FirstHalfLine, TerminatorLeftOut) {
  EXPECT_EQ(first_half_line("abcd\nxyz\n"), "ab");
  EXPECT_EQ(first_half_line("abcd\r\n"), "ab");
  // An odd length is rounded down: five characters give two.
  EXPECT_EQ(first_half_line("abcde"), "ab");
  EXPECT_EQ(first_half_line("\n"), "");
  EXPECT_EQ(first_half_line(""), "");
}

struct IdCase {
  std::string id;
  std::string flipped;
};

TEST(IdOfFlippedType, NumbersAndNumericStringsTradePlaces) {
  // The value is rewritten, not only its quotes: 1e2 becomes "100.0" and "2.50" becomes 2.5. A
  // string with a space at either end does not count as a number and comes back unchanged.
  const IdCase cases[] = {
      {"1", R"("1")"},        {"-7", R"("-7")"},    {"1e2", R"("100.0")"},
      {R"("1")", "1"},        {R"("2.50")", "2.5"}, {R"(" 1")", R"(" 1")"},
      {R"("1 ")", R"("1 ")"}, {R"("")", R"("")"},   {R"("abc")", R"("abc")"},
      {"null", "null"},       {"true", "true"},     {R"({"a":1})", R"({"a":1})"},
      {"[1]", "[1]"},
  };
  for (const IdCase& c : cases) EXPECT_EQ(id_of_flipped_type(c.id), c.flipped) << c.id;
}

TEST(OtherId, NeverTheRequestsOwn) {
  EXPECT_EQ(other_id("1"), R"("vantix-wrong-id")");
  EXPECT_EQ(other_id(R"("vantix-wrong-id")"), R"("vantix-wrong-id-2")");
  EXPECT_EQ(other_id(R"("vantix\u002dwrong-id")"), R"("vantix-wrong-id-2")");
}

}  // namespace
}  // namespace vantix::faults
