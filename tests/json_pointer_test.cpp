// JSON Pointer lookup: token splitting, "~" unescaping, array index rules, and
// absent results for everything that selects nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/pointer.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

// Checks json_pointer_get against one parsed document: a selected value is compared by its compact
// written form, and a pointer that selects nothing must give a null result. A table covers token
// and index rules, and the later tests cover the address of the result and top values that are not
// objects. The text has no whitespace between tokens, because the row for the empty pointer
// expects the whole text back unchanged.
constexpr std::string_view kDocument =
    R"({"params":{"arguments":{"text":"hi"}},"a/b":1,"a~b":2,"~1":3,"":4,"arr":[10,20,30],)"
    R"("s":"str","n":5,"m~0n":6," ":7,"a":{"":{"":8}},"x/y~z":9,"~2":11,"~":12,"nul":null})";

struct Row {
  std::string_view pointer;
  // A selected JSON null is the text "null", as for "/nul"; std::nullopt means that no value was
  // found.
  std::optional<std::string_view> selected;  // written form, or absent
};

// Unescaping must not turn "~0" into "~" and then read the result again: "/~01" names the key
// "~1", not "/". An index that overflows must not wrap: 18446744073709551616 is 2^64, which would
// become 0 and select 10.
TEST(JsonPointer, SelectsWhatEachPointerDesignates) {
  const std::optional<Value> document = parse_json_text(kDocument);
  ASSERT_TRUE(document);
  const std::vector<Row> rows = {
      {"", kDocument},
      {"params", std::nullopt},
      {"#/params", std::nullopt},
      {"/params/arguments/text", R"("hi")"},
      {"/params/arguments", R"({"text":"hi"})"},
      {"/a~1b", "1"},
      {"/a~0b", "2"},
      {"/~01", "3"},
      {"/m~00n", "6"},
      {"/x~1y~0z", "9"},
      {"/~2", "11"},
      {"/~", "12"},
      {"/", "4"},
      {"/ ", "7"},
      {"/a/", R"({"":8})"},
      {"/a//", "8"},
      {"/nul", "null"},
      {"/missing", std::nullopt},
      {"/A~1B", std::nullopt},
      {"/params/arguments/text/0", std::nullopt},
      {"/s/0", std::nullopt},
      {"/n/0", std::nullopt},
      {"/nul/0", std::nullopt},
      {"/arr/0", "10"},
      {"/arr/2", "30"},
      {"/arr/3", std::nullopt},
      {"/arr/01", std::nullopt},
      {"/arr/00", std::nullopt},
      {"/arr/+1", std::nullopt},
      {"/arr/-1", std::nullopt},
      {"/arr/-", std::nullopt},
      {"/arr/", std::nullopt},
      {"/arr/1e0", std::nullopt},
      {"/arr/ 1", std::nullopt},
      {"/arr/1 ", std::nullopt},
      {"/arr/0x1", std::nullopt},
      {"/arr/18446744073709551615", std::nullopt},
      {"/arr/18446744073709551616", std::nullopt},
      {"/arr/99999999999999999999999", std::nullopt},
      {"/arr/1/0", std::nullopt},
  };
  for (const Row& row : rows) {
    const Value* selected = json_pointer_get(*document, row.pointer);
    if (!row.selected) {
      EXPECT_EQ(selected, nullptr) << "pointer: " << row.pointer;
    } else {
      // Must stop the test here, since the next check dereferences the pointer.
      ASSERT_NE(selected, nullptr) << "pointer: " << row.pointer;
      EXPECT_EQ(to_compact_string(*selected), *row.selected) << "pointer: " << row.pointer;
    }
  }
}

TEST(JsonPointer, ResultRefersIntoTheDocument) {
  const std::optional<Value> document = parse_json_text(kDocument);
  ASSERT_TRUE(document);
  // Addresses are compared because an equal copy would pass the checks on written text.
  EXPECT_EQ(json_pointer_get(*document, ""), &*document);
  EXPECT_EQ(json_pointer_get(*document, "/arr/1"),
            &document->as_object().find("arr")->as_array()[1]);
}

TEST(JsonPointer, WorksOnArraysAndScalarsAtTheTop) {
  const std::optional<Value> array = parse_json_text("[[\"x\"],7]");
  ASSERT_TRUE(array);
  ASSERT_NE(json_pointer_get(*array, "/0/0"), nullptr);
  EXPECT_EQ(to_compact_string(*json_pointer_get(*array, "/0/0")), "\"x\"");
  EXPECT_EQ(json_pointer_get(*array, "/2"), nullptr);

  const Value scalar;
  EXPECT_EQ(json_pointer_get(scalar, ""), &scalar);
  // "/" holds one empty token, so it asks for a member with an empty key (4 in kDocument) and not
  // for the whole value.
  EXPECT_EQ(json_pointer_get(scalar, "/"), nullptr);
}

}  // namespace
}  // namespace vantix::json
