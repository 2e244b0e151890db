#include "json/member_locator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "json/text_scanner.h"

namespace vantix::json {
namespace {

// Follows the scanner through the text, keeping for each path how far the
// members now open match it. Depth counts the open containers, so a key read
// at depth d names a member of the object at depth d, and the value of a
// member matched at depth d is the container (if any) opened at depth d + 1.
// A path's k-th name can thus only match a key at depth k + 1 whose object is
// the value of the member that matched name k - 1: an array in between puts
// the next object deeper than that.
// Names on the wire are short and mostly differ in length or first byte, so
// those are compared before the bytes.
bool same_name(std::string_view key, std::string_view name) noexcept {
  return key.size() == name.size() && (key.empty() || (key[0] == name[0] && key == name));
}

class MemberLocator {
 public:
  MemberLocator(std::span<const MemberPath> paths, std::span<std::string_view> found) noexcept
      : paths_(paths), found_(found) {
    for (std::string_view& view : found_) view = {};
    for (const MemberPath path : paths_) longest_path_ = std::max(longest_path_, path.size());
  }

  void begin_object() noexcept { ++depth_; }
  void begin_array() noexcept { ++depth_; }

  void key_read(std::string_view key) noexcept {
    if (depth_ > longest_path_) return;  // deeper than any path reaches
    for (std::size_t i = 0; i < paths_.size(); ++i) match_key(i, key);
  }

  // String values are checked, never decoded: only their place is kept.
  std::string* string_buffer() noexcept { return nullptr; }
  void string_read(std::string_view source) noexcept { value_read(source); }
  void scalar_read(Value&& /*value*/, std::string_view source) noexcept { value_read(source); }

  void end_object(std::string_view source) noexcept { end_container(source); }
  void end_array(std::string_view source) noexcept { end_container(source); }

 private:
  // A key at the current depth: either it continues path i's chain of open
  // members (and supersedes whatever an earlier occurrence found), or the
  // chain ends above it.
  void match_key(std::size_t i, std::string_view key) noexcept {
    const MemberPath path = paths_[i];
    if (matched_[i] + 1 < depth_ || depth_ > path.size()) return;
    if (same_name(key, path[depth_ - 1])) {
      matched_[i] = depth_;
      found_[i] = {};
      set_target(i, depth_ == path.size());
    } else {
      matched_[i] = depth_ - 1;
      set_target(i, false);
    }
  }

  void end_container(std::string_view source) noexcept {
    --depth_;
    value_read(source);
  }

  // A value at the current depth is complete: the value of the member whose
  // key was read last at this depth.
  void value_read(std::string_view source) noexcept {
    if (targets_ == 0) return;  // the common case
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (is_target(i) && matched_[i] == depth_) {
        found_[i] = source;
        set_target(i, false);
      }
    }
  }

  bool is_target(std::size_t i) const noexcept { return (targets_ >> i & 1U) != 0; }
  void set_target(std::size_t i, bool on) noexcept {
    targets_ = on ? targets_ | 1U << i : targets_ & ~(1U << i);
  }

  std::span<const MemberPath> paths_;
  std::span<std::string_view> found_;
  std::size_t depth_ = 0;
  // How many names of each path the open members match, from the top.
  std::array<std::size_t, kMaxLocatedPaths> matched_{};
  // Bit i: the value being read may be the one path i names.
  unsigned targets_ = 0;
  std::size_t longest_path_ = 0;
};

}  // namespace

bool locate_members(std::string_view text, std::span<const MemberPath> paths,
                    std::span<std::string_view> found) {
  MemberLocator locator(paths, found);
  if (TextScanner<MemberLocator>(text, locator).scan()) return true;
  for (std::string_view& view : found) view = {};
  return false;
}

}  // namespace vantix::json
