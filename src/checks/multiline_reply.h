// The id of a reply the stub spread over several lines (indented JSON, as
// the tools/call:pretty fault writes it): read from the reply's first lines
// alone, so that a request answered that way counts as answered whatever
// the client made of it. Bounded: a few short lines are looked at, and
// nothing of them is kept but the id's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantix::checks {

class MultilineReplyHead {
 public:
  // A line the stub wrote that is not a JSON value on its own (the terminator
  // removed). Returns the canonical id once the lines so far show the head
  // of a reply: "{", its jsonrpc member, its id, then result or error.
  std::optional<std::string> line(std::string_view text);
  // A line that is whole JSON ends any reply in progress.
  void reset() noexcept { state_ = State::outside; }

 private:
  enum class State { outside, opened, versioned, identified };
  State state_ = State::outside;
  std::string id_;
};

}  // namespace vantix::checks
