/*
 * Keeps members in insertion order and finds them by key: by a linear scan while there is no
 * index, and through a hash table of positions once an insert takes the count past kLinearLimit.
 * Inserting looks the key up first, so a repeated key replaces the value where it stands. A new
 * member is appended before it is indexed, because index_member reads the key from members_.
 */
#include "json/object.h"

#include <bit>
#include <cstring>
#include <utility>

namespace vantix::json {
namespace {

// FNV-1a: short keys dominate, and it needs no state or seed.
std::size_t hash_key(std::string_view key) noexcept {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // The slot mask keeps only low bits, so the high half is folded into them.
  return static_cast<std::size_t>(h ^ (h >> 32));
}

// Keys on the wire are short and mostly differ in length or first byte, so
// those are compared before the bytes.
bool same_key(const std::string& stored, std::string_view key) noexcept {
  return stored.size() == key.size() &&
         (key.empty() || (stored[0] == key[0] && std::memcmp(stored.data(), key.data(), key.size()) == 0));
}

}  // namespace

Object::~Object() = default;

void Object::reserve(std::size_t n) { members_.reserve(n); }

void Object::insert(std::string key, Value value) {
  insert(Member{std::move(key), std::move(value)});
}

void Object::insert(Member&& member) {
  if (Value* existing = find(member.key)) {
    *existing = std::move(member.value);
    return;
  }
  members_.push_back(std::move(member));
  if (members_.size() <= kLinearLimit) return;
  // The table keeps at least two slots per member, so a probe always meets an empty slot and ends.
  if (!index_ || index_->size() < 2 * members_.size()) {
    rebuild_index();
  } else {
    index_member(members_.size() - 1);
  }
}

std::ptrdiff_t Object::position_of(std::string_view key) const noexcept {
  if (!index_) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (same_key(members_[i].key, key)) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
  const std::vector<std::uint32_t>& index = *index_;
  const std::size_t mask = index.size() - 1;
  for (std::size_t slot = hash_key(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = index[slot];
    // Entries hold position + 1, leaving 0 to mean an empty slot.
    if (entry == 0) return -1;
    if (same_key(members_[entry - 1].key, key)) return static_cast<std::ptrdiff_t>(entry - 1);
  }
}

const Value* Object::find(std::string_view key) const noexcept {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &members_[static_cast<std::size_t>(position)].value;
}

Value* Object::find(std::string_view key) noexcept {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &members_[static_cast<std::size_t>(position)].value;
}

void Object::rebuild_index() {
  // A power of two lets size - 1 serve as the mask: 9 members get 64 slots, enough until the 33rd.
  index_ = std::make_unique<std::vector<std::uint32_t>>(std::bit_ceil(4 * members_.size()), 0);
  for (std::size_t i = 0; i < members_.size(); ++i) index_member(i);
}

// Compares no keys, so the member must not be in the table yet.
void Object::index_member(std::size_t position) {
  std::vector<std::uint32_t>& index = *index_;
  const std::size_t mask = index.size() - 1;
  std::size_t slot = hash_key(members_[position].key) & mask;
  while (index[slot] != 0) slot = (slot + 1) & mask;
  index[slot] = static_cast<std::uint32_t>(position + 1);
}

const Value* object_get(const Value& value, std::string_view key) noexcept {
  return value.is_object() ? value.as_object().find(key) : nullptr;
}

void object_insert(Value& object, std::string key, Value value) {
  object.as_object().insert(std::move(key), std::move(value));
}

}  // namespace vantix::json
