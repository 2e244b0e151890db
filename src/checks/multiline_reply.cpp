/*
 * Steps a small state machine one line at a time, moving on only when the line holds the member
 * its state waits for and otherwise falling back to outside. The id is parsed and kept compact at
 * the third line, then handed over at the fourth. Members in another order, or two on one line,
 * are therefore not recognised. Indentation does not matter, since lines are trimmed first.
 */
#include "checks/multiline_reply.h"

#include "json/reader.h"
#include "json/writer.h"

namespace vantix::checks {
namespace {

// The longest id line looked at; a longer one is not read as a reply's head.
constexpr std::size_t kMaxHeadLine = 512;

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The value of `"name": VALUE,` (any spaces), the comma removed; `key` is
// the member's name with its quotes.
template <std::size_t N>
std::optional<std::string_view> member_value(std::string_view line, const char (&key)[N]) {
  if (!line.starts_with(std::string_view(key, N - 1))) return std::nullopt;
  constexpr std::size_t kKeySize = N - 1;
  line = trimmed(line.substr(kKeySize));
  // Needing both the colon and the comma keeps the length below from underflowing. For the line
  // "id": 7, the rest is : 7, and the value comes out as 7.
  if (!line.starts_with(':') || !line.ends_with(',')) return std::nullopt;
  return trimmed(line.substr(1, line.size() - 2));
}

}  // namespace

std::optional<std::string> MultilineReplyHead::line(std::string_view text) {
  const std::string_view head = trimmed(text);
  if (text.size() > kMaxHeadLine) {
    state_ = State::outside;
    return std::nullopt;
  }
  switch (state_) {
    case State::outside:
      if (head == "{") state_ = State::opened;
      return std::nullopt;
    case State::opened: {
      const auto version = member_value(head, R"("jsonrpc")");
      state_ = version && *version == R"("2.0")" ? State::versioned : State::outside;
      return std::nullopt;
    }
    case State::versioned: {
      const auto id_text = member_value(head, R"("id")");
      const std::optional<json::Value> id = id_text ? json::parse_json_text(*id_text) : std::nullopt;
      // Only a string or a number passes as an id; null or a structure ends the attempt.
      state_ = id && (id->is_string() || id->kind() == json::Kind::number) ? State::identified : State::outside;
      if (state_ == State::identified) id_ = json::to_compact_string(*id);
      return std::nullopt;
    }
    case State::identified:
      // Reset before the test, so the head is finished whether or not this line completes it.
      state_ = State::outside;
      if (head.starts_with(R"("result")") || head.starts_with(R"("error")")) return std::move(id_);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vantix::checks
