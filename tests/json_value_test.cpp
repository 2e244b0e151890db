// Values and objects: insertion order, replacement in place, lookup at any
// size, and deep copies that keep every number representation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

using namespace std::string_literals;

// Tests how object values store and find members, and how values are copied and moved. Objects are
// built through object_insert or the reader, then checked through object_get, the ordered
// members() sequence and the compact written form. Several checks compare addresses as well as
// contents, to tell a member in its place from an equal value elsewhere. The generated keys let a
// test recompute the key expected at a given position.
std::string key_for(int i) { return "key" + std::to_string(i); }

TEST(JsonObject, KeepsInsertionOrderAndReplacesInPlace) {
  Value object = Value::object();
  object_insert(object, "z", Value::unsigned_integer(1));
  object_insert(object, "a", Value::unsigned_integer(2));
  object_insert(object, "m", Value::unsigned_integer(3));
  object_insert(object, "a", Value::string("new"));
  EXPECT_EQ(object.as_object().size(), 3u);
  EXPECT_EQ(to_compact_string(object), R"({"z":1,"a":"new","m":3})");
}

TEST(JsonObject, ComparesKeysByteForByte) {
  Value object = Value::object();
  // The keys include a prefix followed by NUL and two spellings of the same accented letter, one
  // composed and one with a combining mark. All seven must stay distinct, so keys are neither cut
  // at NUL nor normalized.
  for (const std::string& key : {"a"s, "A"s, "a\0b"s, "a\0"s, ""s, "\xC3\xA9"s, "e\xCC\x81"s}) {
    object_insert(object, key, Value::string(key));
  }
  EXPECT_EQ(object.as_object().size(), 7u);
  for (const Member& member : object.as_object().members()) {
    const Value* found = object_get(object, member.key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->as_string(), member.key);
  }
  EXPECT_EQ(object_get(object, "b"), nullptr);
  // Differs from the stored "a\0b" only after the NUL, so a comparison that stopped there would
  // wrongly find a member.
  EXPECT_EQ(object_get(object, "a\0c"s), nullptr);
}

TEST(JsonObject, FindsEveryKeyOfALargeObjectAndReplacesInPlace) {
  constexpr int kKeys = 10000;
  Value object = Value::object();
  for (int i = 0; i < kKeys; ++i) object_insert(object, key_for(i), Value::unsigned_integer(i));
  for (int i = 0; i < kKeys; i += 2) {
    // The extra -1 keeps the value below zero even for i = 0, and the change of number kind shows
    // that the whole value was replaced.
    object_insert(object, key_for(i), Value::negative_integer(-i - 1));
  }

  ASSERT_EQ(object.as_object().size(), static_cast<std::size_t>(kKeys));
  for (int i = 0; i < kKeys; ++i) {
    const Member& member = object.as_object().members()[i];
    ASSERT_EQ(member.key, key_for(i));
    const Value* found = object_get(object, key_for(i));
    // The lookup must lead to the member at position i itself, which shows that replacing the even
    // keys moved nothing.
    ASSERT_EQ(found, &member.value) << key_for(i);
    if (i % 2 == 0) {
      EXPECT_EQ(found->as_negative(), -i - 1);
    } else {
      EXPECT_EQ(found->as_unsigned(), static_cast<std::uint64_t>(i));
    }
  }
  // Covers the first unused number, a different case, the empty key, and a bare prefix of every
  // stored key.
  for (const std::string& absent : {key_for(kKeys), key_for(-1), "Key1"s, ""s, "key"s}) {
    EXPECT_EQ(object_get(object, absent), nullptr) << absent;
  }
}

TEST(JsonObject, LookupOnAnythingButAnObjectIsAbsent) {
  for (std::string_view text : {"null", "true", "1", "-1", "1.5", R"("key")", R"(["key"])"}) {
    const std::optional<Value> value = parse_json_text(text);
    ASSERT_TRUE(value);
    EXPECT_EQ(object_get(*value, "key"), nullptr) << text;
  }
}

TEST(JsonValue, CopyIsDeepAndKeepsRepresentationAndOrder) {
  const std::string text =
      R"({"u":5,"f":5.0,"n":-5,"z":-0.0,"max":18446744073709551615,"min":-9223372036854775808,)"
      R"("s":"a\u0000bé","a":[1,1.0,-1,{"k":null,"j":[]}],"t":true,"b":false,"0":null,)"
      R"("k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"e":{}})";
  const std::optional<Value> original = parse_json_text(text);
  ASSERT_TRUE(original);

  Value copy = copy_value(*original);
  EXPECT_EQ(to_compact_string(copy), text);
  for (const Member& member : original->as_object().members()) {
    const Value* copied = object_get(copy, member.key);
    ASSERT_NE(copied, nullptr) << member.key;
    ASSERT_NE(copied, &member.value);
    EXPECT_EQ(copied->kind(), member.value.kind()) << member.key;
    // The written text already tells 5 from 5.0; this also compares the stored kind directly, and
    // only for numbers.
    if (member.value.kind() == Kind::number) {
      EXPECT_EQ(copied->number_kind(), member.value.number_kind()) << member.key;
    }
  }

  // Changing the copy leaves the original alone.
  object_insert(copy, "u", Value::string("changed"));
  object_insert(copy, "new", Value());
  // Clears an array inside the copy, which would show up in the original if the two shared nested
  // storage.
  copy.as_object().find("a")->as_array().clear();
  EXPECT_EQ(to_compact_string(*original), text);
}

// The source of each assignment lives inside its target, so the child must be taken out before the
// target's old contents are destroyed.
TEST(JsonValue, MovingAChildOverItsParentKeepsTheChild) {
  std::optional<Value> array = parse_json_text(R"([["inner",{"k":[1]}],2])");
  ASSERT_TRUE(array);
  *array = std::move(array->as_array()[0]);
  EXPECT_EQ(to_compact_string(*array), R"(["inner",{"k":[1]}])");

  std::optional<Value> object =
      parse_json_text(R"({"a":{"b":{"c":"long enough to live on the heap"}}})");
  ASSERT_TRUE(object);
  *object = std::move(*object->as_object().find("a"));
  EXPECT_EQ(to_compact_string(*object), R"({"b":{"c":"long enough to live on the heap"}})");
}

}  // namespace
}  // namespace vantix::json
