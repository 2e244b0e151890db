// Building the JSON texts the checks and the journal write: an object's
// members one by one, strings escaped, excerpts of client bytes bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantix::checks {

// `text` as one JSON string, quotes included. Bytes that are not valid
// UTF-8 never reach it (see excerpt()).
std::string json_string(std::string_view text);

// At most `limit` bytes of valid UTF-8 `text`, cut at a character boundary,
// with "..." when cut.
std::string excerpt(std::string_view text, std::size_t limit = 120);

// The members of one JSON object, in the order added.
class Details {
 public:
  Details& add(std::string_view key, std::uint64_t value);
  Details& add(std::string_view key, double value);
  Details& add_string(std::string_view key, std::string_view value);
  // `json` is a JSON text already (an id as the client wrote it, compacted).
  Details& add_json(std::string_view key, std::string_view json);
  Details& add_bool(std::string_view key, bool value);
  // The object, braces included.
  std::string object() const { return "{" + members_ + "}"; }
  bool empty() const { return members_.empty(); }

 private:
  void key(std::string_view name);
  std::string members_;
};

// The current UTC time as ISO 8601 with milliseconds: 2025-06-18T12:00:00.000Z.
std::string utc_timestamp();
// `now` the same way.
std::string utc_timestamp(std::chrono::system_clock::time_point now);

// A time in milliseconds as the journal writes it: three decimals at most.
std::string milliseconds_text(double t);
// The same text into `out`, which has room for kMaxMillisecondsChars;
// returns its length.
inline constexpr std::size_t kMaxMillisecondsChars = 24;
std::size_t milliseconds_chars(double t, char* out) noexcept;

}  // namespace vantix::checks
