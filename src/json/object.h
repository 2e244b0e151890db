// The JSON object: members in insertion order, each key at most once, with a
// hash index over the keys so that a lookup does not depend on the member
// count.
//
// Small objects (the common case on the wire) are searched linearly, which is
// bounded by a small constant; the index is built the first time an object
// grows past that size and kept up to date from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vantix::json {

struct Member {
  std::string key;
  Value value;
};

class Object {
 public:
  Object() = default;
  Object(Object&&) noexcept = default;
  Object& operator=(Object&&) noexcept = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object();

  // Inserts a member at the end, or replaces the value of the member that has
  // the key already, in place (it keeps its position; the old value is dropped).
  void insert(std::string key, Value value);

  // The member's value, or nullptr when no member has exactly this key.
  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;

  std::size_t size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
  const std::vector<Member>& members() const noexcept { return members_; }
  void reserve(std::size_t n) { members_.reserve(n); }

 private:
  // Objects up to this size are searched without an index.
  static constexpr std::size_t kLinearLimit = 8;

  std::ptrdiff_t position_of(std::string_view key) const noexcept;
  void rebuild_index();
  void index_member(std::size_t position);

  std::vector<Member> members_;
  // Open-addressed table of member positions plus one (0 = empty slot); its
  // size is a power of two at least twice the member count.
  std::vector<std::uint32_t> index_;
};

// The member's value, or nullptr when the value is not an object or has no
// member with exactly this key.
const Value* object_get(const Value& value, std::string_view key) noexcept;

// Inserts into an object value. REQUIRES: object.is_object().
void object_insert(Value& object, std::string key, Value value);

}  // namespace vantix::json
