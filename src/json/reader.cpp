#include "json/reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "json/huge_pages.h"
#include "json/number_reader.h"
#include "json/object.h"
#include "json/swar.h"
#include "json/utf8.h"

namespace vantix::json {
namespace {

// The bytes of a word that need attention inside a string: a quotation mark,
// a backslash, a control character or a non-ASCII byte.
std::uint64_t attention_mask(std::uint64_t word) noexcept {
  return swar::bytes_equal_to(word, '"') | swar::bytes_equal_to(word, '\\') |
         swar::bytes_below(word, 0x20) | swar::bytes_non_ascii(word);
}

int hex_digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Elements and members of the containers being read are gathered here, so
// that each container is allocated once, at its exact size. The stacks are
// kept from one text to the next (one per thread), so that reading a line
// allocates nothing but the values themselves.
struct ScratchStacks {
  std::vector<Value> elements;
  std::vector<Member> members;
};

// Strings at least this long are measured before they are decoded.
constexpr std::ptrdiff_t kLongStringBytes = 256;

class Reader {
 public:
  Reader(std::string_view text, ScratchStacks& scratch)
      : p_(text.data()),
        end_(text.data() + text.size()),
        element_stack_(scratch.elements),
        member_stack_(scratch.members) {}
  ~Reader() {
    // After a rejection, partial containers are left on the stacks.
    element_stack_.clear();
    member_stack_.clear();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::optional<Value> read_document() {
    Value value;
    skip_whitespace();
    if (!read_value(value)) return std::nullopt;
    skip_whitespace();
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  bool at_end() const noexcept { return p_ == end_; }

  void skip_whitespace() noexcept {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool consume(char expected) noexcept {
    if (p_ == end_ || *p_ != expected) return false;
    ++p_;
    return true;
  }

  bool read_value(Value& out) {
    if (at_end()) return false;
    switch (*p_) {
      case '{':
        return read_object(out);
      case '[':
        return read_array(out);
      case '"': {
        std::string text;
        if (!read_string(text)) return false;
        out = Value::string(std::move(text));
        return true;
      }
      case 't':
        return read_literal("true", Value::boolean(true), out);
      case 'f':
        return read_literal("false", Value::boolean(false), out);
      case 'n':
        return read_literal("null", Value(), out);
      default:
        return read_number_value(out);
    }
  }

  bool read_literal(std::string_view word, Value value, Value& out) noexcept {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    out = std::move(value);
    return true;
  }

  bool read_number_value(Value& out) {
    if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return false;
    const std::size_t length = read_number({p_, static_cast<std::size_t>(end_ - p_)}, out);
    p_ += length;
    return length != 0;
  }

  // Takes one level from the nesting budget; false when none is left.
  bool enter_container() noexcept { return --depth_budget_ > 0; }
  void leave_container() noexcept { ++depth_budget_; }

  bool read_array(Value& out) {
    ++p_;  // '['
    if (!enter_container()) return false;
    const std::size_t base = element_stack_.size();
    skip_whitespace();
    if (!consume(']')) {
      for (;;) {
        // Read into a local first: nested arrays grow the stack meanwhile.
        Value element;
        if (!read_value(element)) return false;
        element_stack_.push_back(std::move(element));
        skip_whitespace();
        if (consume(']')) break;
        if (!consume(',')) return false;
        skip_whitespace();
      }
    }
    leave_container();
    const auto first = element_stack_.begin() + static_cast<std::ptrdiff_t>(base);
    out = Value::array(Array(std::make_move_iterator(first),
                             std::make_move_iterator(element_stack_.end())));
    element_stack_.erase(first, element_stack_.end());
    return true;
  }

  bool read_object(Value& out) {
    ++p_;  // '{'
    if (!enter_container()) return false;
    const std::size_t base = member_stack_.size();
    skip_whitespace();
    if (!consume('}')) {
      for (;;) {
        // The key goes straight onto the stack; the value is read into a
        // local first, since nested objects grow the stack meanwhile.
        const std::size_t slot = member_stack_.size();
        member_stack_.emplace_back();
        if (at_end() || *p_ != '"' || !read_string(member_stack_[slot].key)) return false;
        skip_whitespace();
        if (!consume(':')) return false;
        skip_whitespace();
        Value value;
        if (!read_value(value)) return false;
        member_stack_[slot].value = std::move(value);
        skip_whitespace();
        if (consume('}')) break;
        if (!consume(',')) return false;
        skip_whitespace();
      }
    }
    leave_container();
    out = Value::object(collect_members(base));
    return true;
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

  // Reads a string token starting at its opening quotation mark into `out`.
  bool read_string(std::string& out) {
    ++p_;  // opening '"'
    const char* run_start = p_;
    skip_plain_bytes();
    if (p_ != end_ && *p_ == '"') {  // the common case: nothing to decode
      out.append(run_start, static_cast<std::size_t>(p_ - run_start));
      ++p_;
      return true;
    }
    for (;;) {
      skip_plain_bytes();
      if (at_end()) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run_start, static_cast<std::size_t>(p_ - run_start));
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (out.empty() && p_ - run_start >= kLongStringBytes) reserve_string(run_start, out);
        out.append(run_start, static_cast<std::size_t>(p_ - run_start));
        if (!read_escape(out)) return false;
        run_start = p_;
      } else if (c < 0x20) {
        return false;  // raw control character
      } else if (c >= 0x80) {
        const std::size_t length =
            utf8_sequence_length({p_, static_cast<std::size_t>(end_ - p_)});
        if (length == 0) return false;
        p_ += length;
      } else {
        ++p_;
      }
    }
  }

  // Reserves room for a long string that holds escapes, so that decoding it
  // copies each byte once instead of regrowing the string: its decoded form
  // is never longer than its text up to the closing quotation mark, which is
  // the first quotation mark after p_ preceded by an even run of backslashes
  // (there are none before p_, the first escape).
  void reserve_string(const char* start, std::string& out) {
    const char* scan = p_;
    for (;;) {
      const auto* quote = static_cast<const char*>(
          std::memchr(scan, '"', static_cast<std::size_t>(end_ - scan)));
      if (quote == nullptr) return;  // unterminated: the text is rejected anyway
      std::size_t backslashes = 0;
      while (quote - backslashes > p_ && quote[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') {
        ++backslashes;
      }
      if (backslashes % 2 == 0) {
        const auto size = static_cast<std::size_t>(quote - start);
        out.reserve(size);
        if (size >= kHugePageHintBytes) advise_huge_pages(out.data(), out.capacity());
        return;
      }
      scan = quote + 1;
    }
  }

  // Advances over bytes that stand for themselves, eight at a time, to the
  // first byte that needs attention (or near the end of the text).
  void skip_plain_bytes() noexcept {
    while (end_ - p_ >= 8) {
      if (const std::uint64_t mask = attention_mask(swar::load_word(p_))) {
        p_ += swar::first_marked_byte(mask);
        return;
      }
      p_ += 8;
    }
  }

  bool read_escape(std::string& out) {
    ++p_;  // backslash
    if (at_end()) return false;
    const char c = *p_++;
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': return read_unicode_escape(out);
      default: return false;
    }
  }

  // Four hex digits after "\u"; false when they are not there.
  bool read_code_unit(char32_t& unit) noexcept {
    if (end_ - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit_value(p_[i]);
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    p_ += 4;
    return true;
  }

  bool read_unicode_escape(std::string& out) {
    char32_t unit = 0;
    if (!read_code_unit(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // low surrogate first
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!read_code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, unit);
    return true;
  }

  const char* p_;
  const char* const end_;
  int depth_budget_ = kMaxNestingDepth + 1;
  std::vector<Value>& element_stack_;
  std::vector<Member>& member_stack_;
};

}  // namespace

std::optional<Value> parse_json_text(std::string_view text) {
  thread_local ScratchStacks scratch;
  return Reader(text, scratch).read_document();
}

}  // namespace vantix::json
