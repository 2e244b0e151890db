// Finding a few members of a JSON text without building its value.
//
// A reader that wants three members of a large message need not build the
// message: locate_members checks the whole text by the rules of
// parse_json_text and keeps only where the wanted values stand, and the
// content of those that are strings.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vantix::json {

// Object member names from the top down: {"params", "arguments", "text"}
// names what the JSON Pointer /params/arguments/text names in objects.
using MemberPath = std::span<const std::string_view>;

// The most paths one call looks for, and the most names in one path.
inline constexpr std::size_t kMaxLocatedPaths = 16;
inline constexpr std::size_t kMaxPathNames = 8;

// What a path names in a text.
struct LocatedMember {
  // Set by the caller: false when only the source is wanted, so that a
  // string found there is checked but not decoded.
  bool keep_content = true;
  // The value's text as it stands, from its first byte to its last; empty
  // when the path names nothing.
  std::string_view source;
  // The content of the value when it is a string (and keep_content is set),
  // decoded; empty otherwise.
  std::string content;
};

// Paths made ready once for many texts: at each depth, the distinct names
// the paths continue with, each with the paths it continues (a bit per
// path), so that a key is compared with each name once however many paths
// share it. A reader that locates the same paths in every line keeps one of
// these (a static).
class MemberPaths {
 public:
  // REQUIRES: as for locate_members below.
  constexpr explicit MemberPaths(std::span<const MemberPath> paths) noexcept
      : size_(paths.size()) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const MemberPath path = paths[i];
      longest_ = std::max(longest_, path.size());
      levels_[path.size()].ending |= PathSet{1} << i;
      for (std::size_t d = 1; d <= path.size(); ++d) add_name(levels_[d], path[d - 1], i);
    }
  }

  // One bit per path, path i at bit i.
  using PathSet = unsigned;
  struct Name {
    std::string_view text;
    PathSet paths = 0;
  };

  std::size_t size() const noexcept { return size_; }
  // The most names in one of the paths.
  std::size_t longest() const noexcept { return longest_; }
  // The distinct names at `depth` (1 to longest()).
  std::span<const Name> names_at(std::size_t depth) const noexcept {
    return {levels_[depth].names.data(), levels_[depth].count};
  }
  // The paths that end at `depth`.
  PathSet ending_at(std::size_t depth) const noexcept { return levels_[depth].ending; }

 private:
  struct Level {
    std::array<Name, kMaxLocatedPaths> names{};
    std::size_t count = 0;
    PathSet ending = 0;
  };
  static constexpr void add_name(Level& level, std::string_view text, std::size_t path) {
    for (std::size_t n = 0; n < level.count; ++n) {
      if (level.names[n].text == text) {
        level.names[n].paths |= PathSet{1} << path;
        return;
      }
    }
    level.names[level.count++] = Name{text, PathSet{1} << path};
  }

  std::size_t size_ = 0;
  std::size_t longest_ = 0;
  std::array<Level, kMaxPathNames + 1> levels_{};
};

// Checks `text` exactly as parse_json_text does and returns false when it
// would be rejected. Otherwise sets found[i] to what paths[i] names: the same
// value that json_pointer_get finds in the parsed text, so where a key
// repeats it is the last occurrence that counts, and a path through anything
// but objects finds nothing. On rejection every found[i] is left empty.
// REQUIRES: paths.size() == found.size() <= kMaxLocatedPaths, and every path
// has from 1 to kMaxPathNames names.
bool locate_members(std::string_view text, std::span<const MemberPath> paths,
                    std::span<LocatedMember> found);
// The same with the paths made ready once.
// REQUIRES: paths.size() == found.size().
bool locate_members(std::string_view text, const MemberPaths& paths,
                    std::span<LocatedMember> found);

}  // namespace vantix::json
