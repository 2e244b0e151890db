// Finding a few members of a JSON text without building its value.
//
// A reader that wants three members of a large message need not build the
// message: locate_members checks the whole text by the rules of
// parse_json_text and keeps only where the wanted values stand, and the
// content of those that are strings.
#pragma once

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

// Checks `text` exactly as parse_json_text does and returns false when it
// would be rejected. Otherwise sets found[i] to what paths[i] names: the same
// value that json_pointer_get finds in the parsed text, so where a key
// repeats it is the last occurrence that counts, and a path through anything
// but objects finds nothing. On rejection every found[i] is left empty.
// REQUIRES: paths.size() == found.size() <= kMaxLocatedPaths, and every path
// has from 1 to kMaxPathNames names.
bool locate_members(std::string_view text, std::span<const MemberPath> paths,
                    std::span<LocatedMember> found);

}  // namespace vantix::json
