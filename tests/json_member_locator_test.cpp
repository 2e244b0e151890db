// Locating members without building the value: the spans found must be
// exactly what parse_json_text + json_pointer_get select, repeated keys,
// arrays in the way and escaped keys included, and a text the reader rejects
// must be rejected.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/member_locator.h"
#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

namespace fs = std::filesystem;

// The position of a path in kRequestPaths is also the position of its result, so found[0] is the
// id, found[1] the method and found[2] the text three names deep. Reordering the paths means
// reordering the checks that index into found.
constexpr std::array<std::string_view, 1> kId = {"id"};
constexpr std::array<std::string_view, 1> kMethod = {"method"};
constexpr std::array<std::string_view, 3> kText = {"params", "arguments", "text"};
constexpr std::array<MemberPath, 3> kRequestPaths = {kId, kMethod, kText};

// An empty span can stand for "none" because no JSON value has an empty source: even the empty
// string is written as two quote characters.
struct Row {
  std::string_view text;
  std::string_view id, method, argument_text;  // source spans; empty: none
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter,
// so a failing case is reported by its JSON text.
void PrintTo(const Row& row, std::ostream* os) { *os << row.text; }

class MemberLocatorRow : public testing::TestWithParam<Row> {};

TEST_P(MemberLocatorRow, FindsTheSourceOfEachPath) {
  const Row& row = GetParam();
  std::array<LocatedMember, 3> found;
  ASSERT_TRUE(locate_members(row.text, kRequestPaths, found));
  EXPECT_EQ(found[0].source, row.id);
  EXPECT_EQ(found[1].source, row.method);
  EXPECT_EQ(found[2].source, row.argument_text);
}

// The spans are compared as source text, so quotes and inner whitespace count. In the rows with a
// repeated key, a later value also cancels what an earlier one matched: with "params" first
// holding the text "a" and then being 5, the expected text is none, not "a".
const std::vector<Row> kRows = {
        Row{R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"}}})",
            "7", R"("tools/call")", R"("hi")"},
        // The span is the value's own text, inner whitespace included.
        Row{R"( { "id" : [ 1 , {"a" : 2} ] , "method" : "m" } )", R"([ 1 , {"a" : 2} ])",
            R"("m")", ""},
        Row{R"({"params":{"arguments":{"text":{"a":[1,{"text":2}]}}}})", "", "",
            R"({"a":[1,{"text":2}]})"},
        Row{R"({"id":null,"method":1.5e3})", "null", "1.5e3", ""},
        // A repeated key: its last value counts, at every level.
        Row{R"({"id":1,"method":"a","id":2,"method":"b"})", "2", R"("b")", ""},
        Row{R"({"params":{"arguments":{"text":"a"}},"params":{"arguments":{"text":"b"}}})", "",
            "", R"("b")"},
        Row{R"({"params":{"arguments":{"text":"a"}},"params":5})", "", "", ""},
        Row{R"({"params":{"arguments":{"text":"a"}},"params":{"arguments":{}}})", "", "", ""},
        Row{R"({"params":{"arguments":{"text":"a"},"arguments":{}}})", "", "", ""},
        Row{R"({"params":{"arguments":{"text":"a","text":1}}})", "", "", "1"},
        Row{R"({"params":{"arguments":{"text":"a"}},"id":1})", "1", "", R"("a")"},
        // Only members of objects, from the top: arrays and deeper look-alikes
        // name nothing.
        Row{R"({"params":[{"arguments":{"text":"a"}}]})", "", "", ""},
        Row{R"({"params":{"arguments":[{"text":"a"}]}})", "", "", ""},
        Row{R"([{"id":1,"method":"m"}])", "", "", ""},
        Row{R"({"x":{"id":1},"y":[{"method":"m"}]})", "", "", ""},
        Row{R"({"params":{"x":{"arguments":{"text":"b"}},"arguments":{"text":"a"}}})", "", "",
            R"("a")"},
        Row{R"({"params":{"arguments":{"text":"a"},"x":{"arguments":{"text":"b"}}}})", "", "",
            R"("a")"},
        Row{R"({"other":{"params":{"arguments":{"text":"b"}}},"params":{"arguments":{}}})", "",
            "", ""},
        Row{R"({"params":{"arguments":{"x":[{"text":1}],"y":{"text":2}}}})", "", "", ""},
        Row{R"({"params":{"arguments":{}},"params":[{"arguments":{"text":"x"}}]})", "", "", ""},
        Row{R"({"params":{"arguments":{"text":1}},"params":[[{"text":"x"}]]})", "", "", ""},
        // Keys are compared decoded.
        Row{R"({"\u0069d":3,"meth\u006fd":"m","par\u0061ms":{"arguments":{"te\u0078t":"t"}}})",
            "3", R"("m")", R"("t")"},
        Row{R"({"id ":1,"Id":2,"method\u0000":"m","":{"id":3}})", "", "", ""},
        Row{"3", "", "", ""}, Row{R"("id")", "", "", ""}, Row{"{}", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Shapes, MemberLocatorRow, testing::ValuesIn(kRows));

TEST(MemberLocator, RejectsWhatTheReaderRejectsAndFindsNothingThen) {
  // These 128 arrays are put inside an object below, so the text reaches 129 levels of nesting.
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  // Owning strings with an explicit length let one text carry a NUL byte: {"id":1} is 8 bytes and
  // the NUL is the ninth. Without the length the string would end before the NUL and be valid
  // JSON.
  const std::vector<std::string> texts = {
      R"({"id":1)",
      R"({"id":1} x)",
      R"({"id":1,})",
      R"({"id":1 "method":"m"})",
      R"({"id":"\x"})",
      R"({"id":"\ud800"})",
      "{\"id\":\"\xC3\"}",
      "{\"id\":\"a\tb\"}",
      R"({"id":1e400})",
      R"({"id":01})",
      R"({id:1})",
      std::string("{\"id\":1}\0", 9),
      R"({"params":{"arguments":{"text":"a"}},"id":[1,2)",
      "{\"id\":" + too_deep + "}",
      "",
      " ",
  };
  for (const std::string& text : texts) {
    std::array<LocatedMember, 3> found;
    EXPECT_FALSE(locate_members(text, kRequestPaths, found)) << text;
    // Several texts hold a complete id before the error, such as the 1 in {"id":1} x. A locator
    // that reports members as it meets them must therefore still leave nothing behind when the
    // text fails later.
    for (const LocatedMember& member : found) {
      EXPECT_TRUE(member.source.empty() && member.content.empty()) << text;
    }
    // This ties the list to the reader: a text that the reader began to accept would fail here
    // rather than leave the two disagreeing.
    EXPECT_FALSE(parse_json_text(text).has_value()) << "the reader must agree: " << text;
  }
}

TEST(MemberLocator, DecodesTheStringsItFindsEvenWhenTwoPathsNameOne) {
  // Results 0 and 2 ask for the same member, so one value has to fill both.
  const std::array<MemberPath, 3> paths = {kText, kId, kText};
  std::array<LocatedMember, 3> found;
  ASSERT_TRUE(locate_members(R"({"id":"\u0041","params":{"arguments":{"text":"a\"\n\u00e9"}}})",
                             paths, found));
  EXPECT_EQ(found[0].content, "a\"\n\xC3\xA9");
  EXPECT_EQ(found[1].content, "A");
  EXPECT_EQ(found[2].content, found[0].content);
  EXPECT_EQ(found[2].source, found[0].source);

  // The flag is set by the caller on the result element before the call. Since found is reused,
  // content still holds "A" from the call above, so the empty content expected below also shows
  // that the old value does not survive.
  found[1].keep_content = false;
  ASSERT_TRUE(locate_members(R"({"id":"\u0041"})", paths, found));
  EXPECT_EQ(found[1].source, R"("\u0041")");
  EXPECT_EQ(found[1].content, "");
}

// Paths that share a name under different parents: the name is compared
// once, and still continues only the paths whose parent matched.
TEST(MemberLocator, ANameSharedUnderDifferentParentsContinuesOnlyItsOwnPaths) {
  // The arrays are static because a constexpr object may only hold pointers to objects with static
  // storage.
  static constexpr std::array<std::string_view, 2> kUnderA = {"a", "x"};
  static constexpr std::array<std::string_view, 2> kUnderB = {"b", "x"};
  static constexpr std::array<std::string_view, 1> kTop = {"x"};
  static constexpr std::array<MemberPath, 3> kShared = {kUnderA, kUnderB, kTop};
  static constexpr MemberPaths kReady(kShared);
  // The second text has the same members in reverse order, so the result may not depend on which
  // parent comes first. "b" is present but has no "x", so its path must stay empty although "x"
  // occurs both under "a" and at the top.
  for (const std::string_view text :
       {R"({"a":{"x":1},"b":{"y":2},"x":3})", R"({"x":3,"b":{"y":2},"a":{"x":1}})"}) {
    std::array<LocatedMember, 3> found;
    ASSERT_TRUE(locate_members(text, kReady, found)) << text;
    EXPECT_EQ(found[0].source, "1") << text;
    EXPECT_EQ(found[1].source, "") << text;
    EXPECT_EQ(found[2].source, "3") << text;
  }
}

// ---------------------------------------------------------------------------
// Agreement with json_pointer_get, over every member path (up to three names)
// of many documents.

std::string pointer_token(std::string_view name) {
  // JSON Pointer reserves "~" and "/", so a/b~c becomes a~1b~0c. Working through the name once,
  // character by character, keeps the "~" of an inserted "~1" from being escaped again.
  std::string token;
  for (const char c : name) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

// Every path of up to three object member names in `value`, plus a few that
// name nothing.
void collect_paths(const Value& value, std::vector<std::string>& names_so_far,
                   std::vector<std::vector<std::string>>& paths) {
  // Arrays end the descent too, since a member path can only name members of objects.
  if (!value.is_object() || names_so_far.size() == 3) return;
  for (const Member& member : value.as_object().members()) {
    // names_so_far serves as a stack shared by the whole recursion: the push is undone after the
    // member's subtree, so the next sibling starts from the same prefix. For {"a":{"b":1},"c":2}
    // the paths are a, then a b, then c.
    names_so_far.push_back(member.key);
    paths.push_back(names_so_far);
    collect_paths(member.value, names_so_far, paths);
    names_so_far.pop_back();
  }
}

// Locates each path in `text` and compares with the pointer lookup in the
// parsed value: both absent, or the span reads back to the same value, and
// a string's content is decoded.
void expect_agreement(std::string_view text) {
  const std::optional<Value> document = parse_json_text(text);
  ASSERT_TRUE(document) << text;
  // Collected paths name members the document has, so these fixed ones are what brings in lookups
  // that find nothing.
  std::vector<std::vector<std::string>> paths = {{"id"}, {"no such"}, {"id", "id"}};
  std::vector<std::string> names;
  collect_paths(*document, names, paths);
  for (const std::vector<std::string>& path : paths) {
    // The views point into the strings of path, which outlive this iteration.
    const std::vector<std::string_view> views(path.begin(), path.end());
    const std::array<MemberPath, 1> wanted = {views};
    std::array<LocatedMember, 1> found;
    ASSERT_TRUE(locate_members(text, wanted, found));
    std::string pointer;
    // Each name gets its own leading slash, so params followed by a/b gives /params/a~1b, and an
    // empty name still adds a token.
    for (const std::string& name : path) pointer += "/" + pointer_token(name);
    const Value* selected = json_pointer_get(*document, pointer);
    if (selected == nullptr) {
      EXPECT_TRUE(found[0].source.empty() && found[0].content.empty()) << text << " at " << pointer;
      continue;
    }
    const std::optional<Value> located = parse_json_text(found[0].source);
    ASSERT_TRUE(located) << text << " at " << pointer << " found " << found[0].source;
    // Both sides are written compactly before comparing, because the span keeps the whitespace and
    // escapes of the source while the parsed value does not.
    EXPECT_EQ(to_compact_string(*located), to_compact_string(*selected))
        << text << " at " << pointer;
    // Content is filled for strings only. An empty content is therefore no sign of absence; an
    // empty source is.
    EXPECT_EQ(found[0].content, selected->is_string() ? selected->as_string() : "")
        << text << " at " << pointer;
  }
}

TEST(MemberLocator, AgreesWithThePointerLookupOnTheRows) {
  // The rows are used again with every path collected from them, not just the three request paths,
  // and with the pointer lookup as the judge instead of hand-written spans.
  for (const Row& row : kRows) expect_agreement(row.text);
}

TEST(MemberLocator, AgreesWithThePointerLookupOnTheAcceptedCorpus) {
  const fs::path corpus =
      fs::path(VANTIX_SOURCE_DIR) / "../shared/testdata/JSONTestSuite/test_parsing";
  // The corpus lies outside the source directory, so a checkout without it skips this test instead
  // of failing.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "JSONTestSuite corpus not found at " << corpus;
  int documents = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reader's verdict picks the check: an accepted text has all its paths compared, and a
    // rejected one must be refused by the locator as well.
    if (parse_json_text(text)) {
      expect_agreement(text);
      ++documents;
    } else {
      std::array<LocatedMember, 1> found;
      EXPECT_FALSE(locate_members(text, std::array<MemberPath, 1>{kId}, found)) << name;
    }
  }
  // Without this, a directory with no accepted document would let the test pass having compared
  // nothing.
  EXPECT_GT(documents, 0);
}

}  // namespace
}  // namespace vantix::json
