// The conformance runner's readers of what users write: the baseline of
// expected failures, --command's words, and the XML text of its JUnit file.
#include <gtest/gtest.h>

#include "baseline.h"
#include "command_words.h"
#include "results_output.h"

namespace {

using namespace vantix::conform;

// Feeds literal strings to parse_baseline, split_command and xml_text and compares what comes back
// with tables of expected results. The first two report bad input differently: parse_baseline
// returns an empty result and fills the caller's error string, while split_command returns a
// variant holding either the words or a WordsError. xml_text has no failure result here, since
// what it cannot keep becomes U+FFFD. No file is opened, and "b.yml" only supplies the name that
// error messages begin with.
TEST(ConformBaseline, ReadsTheOfficialForm) {
  std::string error;
  const auto baseline = parse_baseline(
      "# why these fail\n"
      "client:\n"
      "  - none                       # the whole scenario\n"
      "  - era-modern:discover-first  # one check\n"
      "  - 'tools-call-drop'\n"
      "\n"
      "  -   \"crlf:framing\"\r\n",
      "b.yml", error);
  ASSERT_TRUE(baseline) << error;
  ASSERT_EQ(baseline->entries.size(), 4U);
  EXPECT_EQ(baseline->entries[0].scenario, "none");
  EXPECT_EQ(baseline->entries[0].check, "");
  EXPECT_EQ(baseline->entries[1].scenario, "era-modern");
  EXPECT_EQ(baseline->entries[1].check, "discover-first");
  EXPECT_EQ(baseline->entries[1].line, 4U);
  EXPECT_EQ(baseline->entries[2].scenario, "tools-call-drop");
  EXPECT_EQ(baseline->entries[3].check, "framing");
  EXPECT_TRUE(parse_baseline("client: []\n", "b.yml", error)) << error;
}

TEST(ConformBaseline, RefusesAnythingElseWithFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "b.yml:1: expected 'client:'"},
      {"# only a comment\n", "b.yml:1: expected 'client:'"},
      {"server:\n  - x\n", "b.yml:1: expected 'client:'"},
      {"  - none\n", "b.yml:1: a list item before 'client:'"},
      {"client:\n  none\n", "b.yml:2: expected a list item"},
      {"client:\n  -none\n", "b.yml:2: expected a blank after '-'"},
      {"client:\n  - a b\n", "b.yml:2: expected a scenario name"},
      {"client:\n  - none:\n", "b.yml:2: expected a check id"},
      {"client:\n  - none:a:b\n", "b.yml:2: expected a check id"},
      {"client:\nclient:\n", "b.yml:2: 'client:' given twice"},
      {"client:\n  - {a: b}\n", "b.yml:2: expected a scenario name"},
  };
  for (const auto& [text, says] : cases) {
    std::string error;
    EXPECT_FALSE(parse_baseline(text, "b.yml", error)) << text;
    // Only the start of the message is fixed, so the wording after it may change without breaking
    // a case.
    EXPECT_TRUE(error.starts_with(says)) << text << " -> " << error;
  }
}

TEST(ConformCommandWords, SplitsWithoutAShell) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"node client.mjs", {"node", "client.mjs"}},
      {"  a\tb \n c ", {"a", "b", "c"}},
      {"'a b' \"c d\"", {"a b", "c d"}},
      {R"("say \"hi\" \\ \n")", {R"(say "hi" \ \n)"}},
      {R"(a\ b 'it''s' $HOME *)", {"a b", "its", "$HOME", "*"}},
      {"''", {""}},
  };
  for (const auto& [text, words] : cases) {
    const auto split = split_command(text);
    // Must stop the test here, because std::get below throws when the variant holds a WordsError.
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(split)) << text;
    EXPECT_EQ(std::get<std::vector<std::string>>(split), words) << text;
  }
  for (const std::string bad : {"", "   ", "'open", "\"open", "end\\"}) {
    EXPECT_TRUE(std::holds_alternative<WordsError>(split_command(bad))) << bad;
  }
}

TEST(ConformXmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  EXPECT_EQ(xml_text("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
  // The length 9 is explicit because the NUL would otherwise end the string after "a". Tab and
  // newline stay as they are.
  EXPECT_EQ(xml_text(std::string("a\0b\x1b" "c\tok\n", 9)), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\tok\n");
  // A stray 0xFF becomes one U+FFFD and the valid two-byte character is kept. The last three bytes
  // are well-formed UTF-8 for U+FFFF, which XML 1.0 excludes, so together they become a single
  // U+FFFD.
  EXPECT_EQ(xml_text("\xFF\xC3\xA9\xEF\xBF\xBF"), "\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD");
}

}  // namespace
