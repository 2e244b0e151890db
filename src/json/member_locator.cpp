#include "json/member_locator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <string>

#include "json/text_scanner.h"

namespace vantix::json {
namespace {

// Names on the wire are short and mostly differ in length or first byte, so
// those are compared before the bytes.
bool same_name(std::string_view key, std::string_view name) noexcept {
  return key.size() == name.size() && (key.empty() || (key[0] == name[0] && key == name));
}

void forget(LocatedMember& member) noexcept {
  member.source = {};
  member.content.clear();
}

using PathSet = MemberPaths::PathSet;

// Follows the scanner through the text. Depth counts the open containers: a
// key read at depth d names a member of the object at depth d, and the value
// of that member, when it is a container, opens at depth d + 1. So the keys
// that can continue a path at depth d + 1 are those of an object opened
// directly as the value of a member that matched at depth d; an array in
// between puts any object deeper, where nothing matches.
class MemberLocator {
 public:
  MemberLocator(const MemberPaths& paths, std::span<LocatedMember> found) noexcept
      : paths_(paths), found_(found), longest_(paths.longest()) {
    for (std::size_t i = 0; i < found_.size(); ++i) {
      forget(found_[i]);
      if (found_[i].keep_content) keeping_content_ |= PathSet{1} << i;
    }
    alive_[0] = (PathSet{1} << paths_.size()) - 1;
  }

  void begin_object() noexcept { ++depth_; }
  void begin_array() noexcept {
    ++depth_;
    if (depth_ <= longest_) alive_[depth_] = 0;  // an array's elements are named by no key
  }

  // A key at the current depth: the paths it continues stay alive below it,
  // and whatever an earlier occurrence of the same member found is superseded.
  void key_read(std::string_view key) noexcept {
    if (depth_ > longest_) return;  // deeper than any path reaches
    PathSet matched = 0;
    const PathSet alive = alive_[depth_ - 1];
    if (alive != 0) {
      for (const MemberPaths::Name& name : paths_.names_at(depth_)) {
        if ((name.paths & alive) != 0 && same_name(key, name.text)) {
          matched = name.paths & alive;  // the names differ: no other matches
          break;
        }
      }
      for (PathSet each = matched; each != 0; each &= each - 1) {
        forget(found_[static_cast<std::size_t>(std::countr_zero(each))]);
      }
    }
    alive_[depth_] = matched;
    wanted_[depth_] = matched & paths_.ending_at(depth_);
  }

  // Only the strings that a path names, and whose content is wanted, are
  // decoded; the rest are checked.
  std::string* string_buffer() noexcept {
    const PathSet decoding = wanted_here() & keeping_content_;
    if (decoding == 0) return nullptr;
    return &found_[static_cast<std::size_t>(std::countr_zero(decoding))].content;
  }
  void string_read(std::string_view source) {
    const PathSet decoding = wanted_here() & keeping_content_;
    if (decoding != 0) {
      // Two paths may name the same string: the first one decoded it.
      const std::string& decoded =
          found_[static_cast<std::size_t>(std::countr_zero(decoding))].content;
      for (PathSet others = decoding & (decoding - 1); others != 0; others &= others - 1) {
        found_[static_cast<std::size_t>(std::countr_zero(others))].content = decoded;
      }
    }
    value_read(source);
  }
  void scalar_read(Value&& /*value*/, std::string_view source) noexcept { value_read(source); }

  void end_object(std::string_view source) noexcept { end_container(source); }
  void end_array(std::string_view source) noexcept { end_container(source); }

 private:
  // The longest path this locator follows.
  static constexpr std::size_t kMaxDepth = kMaxPathNames;

  void end_container(std::string_view source) noexcept {
    --depth_;
    value_read(source);
  }

  // The paths that name the value being read at the current depth.
  PathSet wanted_here() const noexcept { return depth_ <= longest_ ? wanted_[depth_] : 0; }

  // A value at the current depth is complete: the value of the member whose
  // key was read last at this depth, or an array element (wanted by none).
  void value_read(std::string_view source) noexcept {
    const PathSet wanted = wanted_here();
    if (wanted == 0) return;
    for (PathSet each = wanted; each != 0; each &= each - 1) {
      found_[static_cast<std::size_t>(std::countr_zero(each))].source = source;
    }
    wanted_[depth_] = 0;
  }

  const MemberPaths& paths_;
  std::span<LocatedMember> found_;
  std::size_t depth_ = 0;
  std::size_t longest_ = 0;
  // By depth d: the paths whose first d names the members open at depths 1
  // to d match; the paths whose named value is the value now being read at
  // depth d.
  std::array<PathSet, kMaxDepth + 1> alive_{};
  std::array<PathSet, kMaxDepth + 1> wanted_{};
  // The paths whose string content is kept.
  PathSet keeping_content_ = 0;
};

}  // namespace

bool locate_members(std::string_view text, const MemberPaths& paths,
                    std::span<LocatedMember> found) {
  MemberLocator locator(paths, found);
  if (TextScanner<MemberLocator>(text, locator).scan()) return true;
  for (LocatedMember& member : found) forget(member);
  return false;
}

bool locate_members(std::string_view text, std::span<const MemberPath> paths,
                    std::span<LocatedMember> found) {
  return locate_members(text, MemberPaths(paths), found);
}

}  // namespace vantix::json
