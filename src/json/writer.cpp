#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json/object.h"
#include "json/escape_block.h"

namespace vantix::json {
namespace {

bool byte_needs_escape(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// Texts up to this long are escaped straight into the sink's buffer when it
// has room for six bytes each.
constexpr std::size_t kMaxDirectEscape = 4096;

// The escape sequence for a byte that needs one, into `out` (room for 6).
char* put_escape(unsigned char c, char* out) noexcept {
  static constexpr char kHex[] = "0123456789abcdef";
  *out++ = '\\';
  switch (c) {
    case '"': *out++ = '"'; return out;
    case '\\': *out++ = '\\'; return out;
    case '\b': *out++ = 'b'; return out;
    case '\t': *out++ = 't'; return out;
    case '\n': *out++ = 'n'; return out;
    case '\f': *out++ = 'f'; return out;
    case '\r': *out++ = 'r'; return out;
    default:
      *out++ = 'u';
      *out++ = '0';
      *out++ = '0';
      *out++ = kHex[c >> 4];
      *out++ = kHex[c & 0xF];
      return out;
  }
}

// The first byte at or after `p` that needs an escape, or `end`.
const char* next_escape(const char* p, const char* end) noexcept {
  while (static_cast<std::size_t>(end - p) >= kEscapeBlockBytes) {
    const std::size_t clean = first_escape_in_block(p);
    if (clean != kEscapeBlockBytes) return p + clean;
    p += kEscapeBlockBytes;
  }
  while (p != end && !byte_needs_escape(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Escapes `text` into `out`, which has room for six bytes per byte of it,
// and returns the end. A block at a time (escape_block.h): each block is
// stored whole and the output advances past its bytes up to the first that
// needs an escape (the rest are stored again from the next block). A
// message line has a quote every few bytes, so most blocks hold one; this
// costs a load, a store and the mask per escape, without a call. The store
// never passes the room: while a block's bytes remain, the room left is
// six times as much.
char* escape_into(const char* p, const char* const end, char* out) noexcept {
  while (static_cast<std::size_t>(end - p) >= kEscapeBlockBytes) {
    std::memcpy(out, p, kEscapeBlockBytes);
    const std::size_t clean = first_escape_in_block(p);
    if (clean == kEscapeBlockBytes) {
      p += kEscapeBlockBytes;
      out += kEscapeBlockBytes;
      continue;
    }
    const auto c = static_cast<unsigned char>(p[clean]);
    out += clean;
    if (c == '"' || c == '\\') {  // nearly every escape in a message line
      out[0] = '\\';
      out[1] = static_cast<char>(c);
      out += 2;
    } else {
      out = put_escape(c, out);
    }
    p += clean + 1;
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (byte_needs_escape(c)) {
      out = put_escape(c, out);
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  return out;
}

// Writes `text` escaped, without the quotation marks around it. When the
// sink has room for the worst case (every byte six), straight into its
// buffer: a message line recorded whole has a quote every few bytes, and
// one append per escape would cost more than the copying.
bool write_escaped(std::string_view text, ByteSink& sink) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (text.size() <= kMaxDirectEscape) {
    if (char* const start = sink.direct_space(text.size() * 6)) {
      sink.commit(static_cast<std::size_t>(escape_into(p, end, start) - start));
      return true;
    }
  }
  const char* run_start = p;
  while (p != end) {
    p = next_escape(p, end);
    if (p == end) break;
    if (!sink.append(run_start, static_cast<std::size_t>(p - run_start))) return false;
    char escape[6];
    const char* const escape_end = put_escape(static_cast<unsigned char>(*p), escape);
    if (!sink.append(escape, static_cast<std::size_t>(escape_end - escape))) return false;
    run_start = ++p;
  }
  return sink.append(run_start, static_cast<std::size_t>(end - run_start));
}

}  // namespace

bool write_json_string(std::string_view text, ByteSink& sink) {
  return sink.append('"') && write_escaped(text, sink) && sink.append('"');
}

bool write_json_string(std::span<const std::string_view> pieces, ByteSink& sink) {
  if (!sink.append('"')) return false;
  for (const std::string_view piece : pieces) {
    if (!write_escaped(piece, sink)) return false;
  }
  return sink.append('"');
}

namespace {

// Writes the number's text into `out` (room for kMaxDoubleChars) and
// returns its end.
char* format_number(const Value& value, char* out) {
  switch (value.number_kind()) {
    case NumberKind::unsigned_integer:
      return std::to_chars(out, out + kMaxDoubleChars, value.as_unsigned()).ptr;
    case NumberKind::negative_integer:
      return std::to_chars(out, out + kMaxDoubleChars, value.as_negative()).ptr;
    case NumberKind::floating:
      break;
  }
  return out + format_double(value.as_double(), out);
}

// Numbers are formatted straight into the sink's buffer when it has room.
bool write_number(const Value& value, ByteSink& sink) {
  if (char* direct = sink.direct_space(kMaxDoubleChars)) {
    sink.commit(static_cast<std::size_t>(format_number(value, direct) - direct));
    return true;
  }
  char buffer[kMaxDoubleChars];
  const char* end = format_number(value, buffer);
  return sink.append(buffer, static_cast<std::size_t>(end - buffer));
}

bool write_value(const Value& value, ByteSink& sink);

bool write_array(const Array& elements, ByteSink& sink) {
  if (!sink.append('[')) return false;
  bool first = true;
  for (const Value& element : elements) {
    if (!first && !sink.append(',')) return false;
    first = false;
    if (!write_value(element, sink)) return false;
  }
  return sink.append(']');
}

bool write_object(const Object& object, ByteSink& sink) {
  if (!sink.append('{')) return false;
  bool first = true;
  for (const Member& member : object.members()) {
    if (!first && !sink.append(',')) return false;
    first = false;
    if (!write_json_string(member.key, sink) || !sink.append(':') ||
        !write_value(member.value, sink)) {
      return false;
    }
  }
  return sink.append('}');
}

bool write_value(const Value& value, ByteSink& sink) {
  switch (value.kind()) {
    case Kind::null: return sink.append("null");
    case Kind::boolean: return sink.append(value.as_boolean() ? "true" : "false");
    case Kind::number: return write_number(value, sink);
    case Kind::string: return write_json_string(value.as_string(), sink);
    case Kind::array: return write_array(value.as_array(), sink);
    case Kind::object: return write_object(value.as_object(), sink);
  }
  return false;
}

// The shortest decimal digits of a finite, non-zero double: digits d1..dn
// (no trailing zeros) and the decimal exponent k of d1.
struct ShortestDigits {
  char digits[20] = {};
  int count = 0;
  int exponent = 0;
};

// Fast path for values with at most 15 significant digits and at most 22
// decimals (most numbers on the wire): the first j for which round(v * 10^j),
// divided back by 10^j, gives v again. Both operations are exact or
// correctly rounded (10^j and the integer are exact doubles), and no two
// decimals of 15 digits or fewer share a double, so the digits found are the
// shortest and the only ones of their length. False when none fits.
bool short_decimal_digits(double magnitude, ShortestDigits& out) {
  constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr double kLimit = 1e15;  // 15 digits
  if (magnitude < 1e-7 || magnitude >= kLimit) return false;
  for (int j = 0; j <= 22; ++j) {
    const double scaled = magnitude * kPowersOfTen[j];
    if (scaled >= kLimit) return false;
    const double rounded = (scaled + 0x1p52) - 0x1p52;  // nearest integer, scaled < 2^52
    if (rounded / kPowersOfTen[j] != magnitude) continue;
    auto m = static_cast<std::uint64_t>(rounded);
    char text[20];
    const int length = static_cast<int>(std::to_chars(text, text + sizeof text, m).ptr - text);
    int count = length;
    while (count > 1 && text[count - 1] == '0') --count;
    std::memcpy(out.digits, text, static_cast<std::size_t>(count));
    out.count = count;
    out.exponent = length - 1 - j;
    return true;
  }
  return false;
}

// Every other value: std::to_chars gives the shortest round-trip digits
// (nearest on ties) in scientific form, from which digits and exponent are
// taken.
void scientific_digits(double magnitude, ShortestDigits& out) {
  char text[32];
  const char* const end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  const char* s = text;
  for (; *s != 'e'; ++s) {
    if (*s != '.') out.digits[out.count++] = *s;
  }
  std::from_chars(s + (s[1] == '+' ? 2 : 1), end, out.exponent);
}

char* put_zeros(char* out, int count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

char* put_bytes(char* out, const char* bytes, int count) {
  std::memcpy(out, bytes, static_cast<std::size_t>(count));
  return out + count;
}

// Lays the digits out: fixed notation for exponents -5 to 15, scientific
// notation otherwise.
char* lay_out(const ShortestDigits& d, char* p) {
  const int n = d.count;
  const int k = d.exponent;
  if (k >= -5 && k <= 15) {
    if (k >= n - 1) {
      p = put_bytes(p, d.digits, n);
      p = put_zeros(p, k - n + 1);
      return put_bytes(p, ".0", 2);
    }
    if (k >= 0) {
      p = put_bytes(p, d.digits, k + 1);
      *p++ = '.';
      return put_bytes(p, d.digits + k + 1, n - k - 1);
    }
    p = put_bytes(p, "0.", 2);
    p = put_zeros(p, -k - 1);
    return put_bytes(p, d.digits, n);
  }
  *p++ = d.digits[0];
  if (n > 1) {
    *p++ = '.';
    p = put_bytes(p, d.digits + 1, n - 1);
  }
  *p++ = 'e';
  *p++ = k > 0 ? '+' : '-';
  return std::to_chars(p, p + 4, k > 0 ? k : -k).ptr;
}

}  // namespace

std::size_t format_double(double value, char* out) {
  char* p = out;
  if (std::signbit(value)) *p++ = '-';
  if (value == 0.0) return static_cast<std::size_t>(put_bytes(p, "0.0", 3) - out);
  const double magnitude = std::fabs(value);
  ShortestDigits digits;
  if (!short_decimal_digits(magnitude, digits)) scientific_digits(magnitude, digits);
  return static_cast<std::size_t>(lay_out(digits, p) - out);
}

bool write_json_compact(const Value& value, ByteSink& sink) { return write_value(value, sink); }

std::string to_compact_string(const Value& value) {
  StringSink sink;
  write_json_compact(value, sink);
  return std::string(sink.view());
}

}  // namespace vantix::json
