// The strict reader's grammar, reporting what it reads to a handler.
//
// TextScanner checks one JSON text against every rule of parse_json_text
// (syntax, number range, escapes and surrogates, UTF-8, the nesting limit,
// nothing but whitespace after the value) and tells its handler, in text
// order, what it meets. What to make of it is the handler's business: the
// tree builder behind parse_json_text keeps everything, the member locator
// keeps where a few members stand and the content of those that are strings.
// Writing the grammar once keeps every consumer to the same rules.
//
// Handler interface (all calls are made during scan()):
//   void begin_object();                 '{' read
//   void key_read(std::string_view key); a member key, decoded (valid during the call)
//   std::string* string_buffer();        an empty string to decode the next string
//                                        value into, or nullptr to check it only
//   void string_read(std::string_view source);
//   void scalar_read(Value&& value, std::string_view source);   number, true, false, null
//   void end_object(std::string_view source);                     '}' read
//   void begin_array(); void end_array(std::string_view source);
// `source` is the value's own text in the scanned text, from its first byte
// to its last (quotes and brackets included).
// After a rejection the handler may have seen the start of containers that
// never end; it is up to the handler to drop what it built.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/number_reader.h"
#include "json/reader.h"
#include "json/swar.h"
#include "json/utf8.h"
#include "json/value.h"
#include "platform/memory.h"

namespace vantix::json {

template <class Handler>
class TextScanner {
 public:
  TextScanner(std::string_view text, Handler& handler) noexcept
      : p_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

  // True when the whole text is exactly one acceptable JSON value.
  bool scan() {
    skip_whitespace();
    if (!scan_value()) return false;
    skip_whitespace();
    return p_ == end_;
  }

 private:
  // Strings at least this long are measured before they are decoded.
  static constexpr std::ptrdiff_t kLongStringBytes = 256;

  bool at_end() const noexcept { return p_ == end_; }

  std::string_view source_from(const char* start) const noexcept {
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  void skip_whitespace() noexcept {
    // Compact text has none: one test decides the common case.
    if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') return;
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool consume(char expected) noexcept {
    if (p_ == end_ || *p_ != expected) return false;
    ++p_;
    return true;
  }

  // Whitespace, then `expected`. Compact text has the character right away.
  bool consume_after_whitespace(char expected) noexcept {
    if (p_ != end_ && *p_ == expected) {
      ++p_;
      return true;
    }
    skip_whitespace();
    return consume(expected);
  }

  bool scan_value() {
    if (at_end()) return false;
    switch (*p_) {
      case '{':
        return scan_object();
      case '[':
        return scan_array();
      case '"':
        return scan_string_value();
      case 't':
        return scan_literal("true", Value::boolean(true));
      case 'f':
        return scan_literal("false", Value::boolean(false));
      case 'n':
        return scan_literal("null", Value());
      default:
        return scan_number();
    }
  }

  // Member values are mostly strings: those are read without a call.
  bool scan_member_value() {
    if (p_ != end_ && *p_ == '"') return scan_string_value();
    return scan_value();
  }

  bool scan_literal(std::string_view word, Value value) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    const char* start = p_;
    p_ += word.size();
    handler_.scalar_read(std::move(value), source_from(start));
    return true;
  }

  bool scan_number() {
    if (*p_ != '-' && (*p_ < '0' || *p_ > '9')) return false;
    Value number;
    const std::size_t length = read_number({p_, static_cast<std::size_t>(end_ - p_)}, number);
    if (length == 0) return false;
    const char* start = p_;
    p_ += length;
    handler_.scalar_read(std::move(number), source_from(start));
    return true;
  }

  bool scan_string_value() {
    const char* start = p_;
    if (!scan_string(handler_.string_buffer())) return false;
    handler_.string_read(source_from(start));
    return true;
  }

  // Takes one level from the nesting budget; false when none is left.
  bool enter_container() noexcept { return --depth_budget_ > 0; }
  void leave_container() noexcept { ++depth_budget_; }

  bool scan_array() {
    const char* start = p_++;  // '['
    if (!enter_container()) return false;
    handler_.begin_array();
    skip_whitespace();
    if (!consume(']')) {
      for (;;) {
        if (!scan_value()) return false;
        if (consume_after_whitespace(',')) {
          skip_whitespace();
          continue;
        }
        if (consume(']')) break;
        return false;
      }
    }
    leave_container();
    handler_.end_array(source_from(start));
    return true;
  }

  bool scan_object() {
    const char* start = p_++;  // '{'
    if (!enter_container()) return false;
    handler_.begin_object();
    skip_whitespace();
    if (!consume('}')) {
      for (;;) {
        if (at_end() || *p_ != '"' || !scan_key()) return false;
        if (!consume_after_whitespace(':')) return false;
        skip_whitespace();
        if (!scan_member_value()) return false;
        if (consume_after_whitespace(',')) {
          skip_whitespace();
          continue;
        }
        if (consume('}')) break;
        return false;
      }
    }
    leave_container();
    handler_.end_object(source_from(start));
    return true;
  }

  // Reads a member key and hands it to the handler: as it stands in the text
  // when it holds no escape (the common case), decoded otherwise.
  bool scan_key() {
    const char* const quote = p_++;
    skip_plain_bytes();
    if (p_ != end_ && *p_ == '"') {
      handler_.key_read(source_from(quote + 1));
      ++p_;
      return true;
    }
    p_ = quote;  // something to check or decode: start over, decoding
    key_scratch_.clear();
    if (!scan_string(&key_scratch_)) return false;
    handler_.key_read(key_scratch_);
    return true;
  }

  // Reads a string token starting at its opening quotation mark, decoding it
  // into `out` unless that is null.
  bool scan_string(std::string* out) {
    ++p_;  // opening '"'
    const char* run_start = p_;
    skip_plain_bytes();
    if (p_ != end_ && *p_ == '"') {  // the common case: nothing to decode
      if (out != nullptr) out->append(run_start, static_cast<std::size_t>(p_ - run_start));
      ++p_;
      return true;
    }
    for (;;) {
      skip_plain_bytes();
      if (at_end()) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (out != nullptr) out->append(run_start, static_cast<std::size_t>(p_ - run_start));
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (out != nullptr) {
          if (out->empty() && p_ - run_start >= kLongStringBytes) reserve_string(run_start, *out);
          out->append(run_start, static_cast<std::size_t>(p_ - run_start));
        }
        if (!scan_escape(out)) return false;
        run_start = p_;
      } else if (c < 0x20) {
        return false;  // raw control character
      } else if (c >= 0x80) {
        const std::size_t length = utf8_sequence_length({p_, static_cast<std::size_t>(end_ - p_)});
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
      const auto* quote =
          static_cast<const char*>(std::memchr(scan, '"', static_cast<std::size_t>(end_ - scan)));
      if (quote == nullptr) return;  // unterminated: the text is rejected anyway
      std::size_t backslashes = 0;
      while (quote - backslashes > p_ &&
             quote[-1 - static_cast<std::ptrdiff_t>(backslashes)] == '\\') {
        ++backslashes;
      }
      if (backslashes % 2 == 0) {
        const auto size = static_cast<std::size_t>(quote - start);
        out.reserve(size);
        if (size >= platform::kHugePageHintBytes) {
          platform::advise_huge_pages(out.data(), out.capacity());
        }
        return;
      }
      scan = quote + 1;
    }
  }

  // The bytes of a word that need attention inside a string: a quotation
  // mark, a backslash, a control character or a non-ASCII byte.
  static std::uint64_t attention_mask(std::uint64_t word) noexcept {
    return swar::bytes_equal_to(word, '"') | swar::bytes_equal_to(word, '\\') |
           swar::bytes_below(word, 0x20) | swar::bytes_non_ascii(word);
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

  bool scan_escape(std::string* out) {
    ++p_;  // backslash
    if (at_end()) return false;
    char decoded = 0;
    switch (*p_++) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u':
        return scan_unicode_escape(out);
      default:
        return false;
    }
    if (out != nullptr) out->push_back(decoded);
    return true;
  }

  static int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u"; false when they are not there.
  bool scan_code_unit(char32_t& unit) noexcept {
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

  bool scan_unicode_escape(std::string* out) {
    char32_t unit = 0;
    if (!scan_code_unit(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // low surrogate first
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
      p_ += 2;
      if (!scan_code_unit(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr) append_utf8(*out, unit);
    return true;
  }

  const char* p_;
  const char* const end_;
  int depth_budget_ = kMaxNestingDepth + 1;
  Handler& handler_;
  std::string key_scratch_;  // the decoded form of a key that holds escapes
};

}  // namespace vantix::json
