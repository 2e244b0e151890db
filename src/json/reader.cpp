#include "json/reader.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "json/object.h"
#include "json/text_scanner.h"

namespace vantix::json {
namespace {

// An open container: its kind, and where its members or elements start on
// their stack.
struct Frame {
  bool is_object;
  std::size_t base;
};

// Elements and members of the containers being read are gathered here, so
// that each container is allocated once, at its exact size; the open
// containers too, rather than in a frame array on the call stack that would
// take its pages the first time a text is read. The stacks are kept from one
// text to the next (one per thread), so that reading a line allocates nothing
// but the values themselves.
struct ScratchStacks {
  std::vector<Value> elements;
  std::vector<Member> members;
  std::vector<Frame> frames;  // the scanner's nesting limit bounds its size
};

// Builds the value of a text from what the scanner reports: each value read
// goes into the container that is open (as the value of the member whose key
// was read last, or as the next element), or becomes the result.
class TreeBuilder {
 public:
  explicit TreeBuilder(ScratchStacks& scratch) noexcept
      : element_stack_(scratch.elements), member_stack_(scratch.members), frames_(scratch.frames) {}
  ~TreeBuilder() {
    // After a rejection, partial containers are left on the stacks.
    element_stack_.clear();
    member_stack_.clear();
    frames_.clear();
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  Value take_result() noexcept { return std::move(result_); }

  void begin_object() { frames_.push_back({true, member_stack_.size()}); }
  void begin_array() { frames_.push_back({false, element_stack_.size()}); }

  // The key goes straight onto the stack; its value follows.
  void key_read(std::string_view key) { member_stack_.emplace_back().key = key; }

  std::string* string_buffer() noexcept { return &pending_string_; }
  void string_read(std::string_view /*source*/) {
    place(Value::string(std::move(pending_string_)));
    pending_string_.clear();  // moved-from: make it empty for the next one
  }
  void scalar_read(Value&& value, std::string_view /*source*/) { place(std::move(value)); }

  void end_object(std::string_view /*source*/) {
    const std::size_t base = close();
    place(Value::object(collect_members(base)));
  }
  void end_array(std::string_view /*source*/) {
    const std::size_t base = close();
    const auto first = element_stack_.begin() + static_cast<std::ptrdiff_t>(base);
    Value array = Value::array(
        Array(std::make_move_iterator(first), std::make_move_iterator(element_stack_.end())));
    element_stack_.erase(first, element_stack_.end());
    place(std::move(array));
  }

 private:
  std::size_t close() noexcept {
    const std::size_t base = frames_.back().base;
    frames_.pop_back();
    return base;
  }

  void place(Value&& value) {
    if (frames_.empty()) {
      result_ = std::move(value);
    } else if (frames_.back().is_object) {
      member_stack_.back().value = std::move(value);
    } else {
      element_stack_.push_back(std::move(value));
    }
  }

  // Moves the members gathered since `base` into a new object, in text
  // order; a repeated key keeps its first position and its last value.
  Object collect_members(std::size_t base) {
    Object members;
    members.reserve(member_stack_.size() - base);
    for (std::size_t i = base; i < member_stack_.size(); ++i) {
      members.insert(std::move(member_stack_[i]));
    }
    member_stack_.resize(base);
    return members;
  }

  std::vector<Value>& element_stack_;
  std::vector<Member>& member_stack_;
  std::vector<Frame>& frames_;
  std::string pending_string_;
  Value result_;
};

}  // namespace

std::optional<Value> parse_json_text(std::string_view text) {
  thread_local ScratchStacks scratch;
  TreeBuilder builder(scratch);
  if (!TextScanner<TreeBuilder>(text, builder).scan()) return std::nullopt;
  return builder.take_result();
}

}  // namespace vantix::json
