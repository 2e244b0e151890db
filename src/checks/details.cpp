#include "checks/details.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "json/byte_sink.h"
#include "json/writer.h"

namespace vantix::checks {

std::string json_string(std::string_view text) {
  // Room for the text, its quotes and a few escapes: most texts are short
  // names, and a longer escaped one drains into the sink's string.
  constexpr std::size_t kQuotesAndEscapes = 16;
  json::StringSink sink(text.size() + kQuotesAndEscapes);
  json::write_json_string(text, sink);
  return std::string(sink.view());
}

std::string excerpt(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

void Details::key(std::string_view name) {
  if (!members_.empty()) members_.push_back(',');
  members_.append(json_string(name)).push_back(':');
}

Details& Details::add(std::string_view name, std::uint64_t value) {
  key(name);
  members_.append(std::to_string(value));
  return *this;
}

Details& Details::add(std::string_view name, double value) {
  key(name);
  members_.append(milliseconds_text(value));
  return *this;
}

// Key first, then value, as every member adder of Details takes them.
Details& Details::add_string(std::string_view name,  // NOLINT(bugprone-easily-swappable-parameters)
                             std::string_view value) {
  key(name);
  members_.append(json_string(value));
  return *this;
}

Details& Details::add_json(std::string_view name,  // NOLINT(bugprone-easily-swappable-parameters)
                           std::string_view json) {
  key(name);
  members_.append(json);
  return *this;
}

Details& Details::add_bool(std::string_view name, bool value) {
  key(name);
  members_.append(value ? "true" : "false");
  return *this;
}

namespace {

// `value` as exactly `Width` decimal digits (zeros in front).
template <int Width>
char* put_digits(char* out, unsigned value) noexcept {
  for (int i = Width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + Width;
}

}  // namespace

std::string utc_timestamp() { return utc_timestamp(std::chrono::system_clock::now()); }

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(when);
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  const int year = static_cast<int>(date.year());
  char buffer[24];
  char* out = put_digits<4>(buffer, static_cast<unsigned>(year < 0 ? 0 : year > 9999 ? 9999 : year));
  *out++ = '-';
  out = put_digits<2>(out, static_cast<unsigned>(date.month()));
  *out++ = '-';
  out = put_digits<2>(out, static_cast<unsigned>(date.day()));
  *out++ = 'T';
  out = put_digits<2>(out, static_cast<unsigned>(time.hours().count()));
  *out++ = ':';
  out = put_digits<2>(out, static_cast<unsigned>(time.minutes().count()));
  *out++ = ':';
  out = put_digits<2>(out, static_cast<unsigned>(time.seconds().count()));
  *out++ = '.';
  out = put_digits<3>(out, static_cast<unsigned>(time.subseconds().count()));
  *out++ = 'Z';
  return {buffer, static_cast<std::size_t>(out - buffer)};
}

std::size_t milliseconds_chars(double t, char* out) noexcept {
  // Infinity and NaN are the values for which t - t is not 0. Unlike
  // std::isfinite, the test reads no constant: the one it compares with
  // lies on a page of the C++ library's that nothing else before the first
  // reply reads.
  if (t - t != 0 || t < 0) t = 0;
  if (t > 1e15) t = 1e15;
  // Rounded half away from zero, as std::llround does for t >= 0, without
  // calling it: the first event is written before the first reply, and
  // the function would take a page of code of its own.
  const double exact = t * 1000;
  auto micros = static_cast<std::uint64_t>(exact);
  if (exact - static_cast<double>(micros) >= 0.5) ++micros;
  // Digit by digit rather than by std::to_chars, whose table of digit pairs
  // sits on a page of constants that nothing else before the first reply
  // reads.
  char whole[20];
  std::size_t count = 0;
  std::uint64_t rest = micros / 1000;
  do {
    whole[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  char* end = out;
  while (count > 0) *end++ = whole[--count];
  const std::uint64_t fraction = micros % 1000;
  if (fraction != 0) {
    *end++ = '.';
    const char digits[3] = {static_cast<char>('0' + fraction / 100),
                            static_cast<char>('0' + fraction / 10 % 10),
                            static_cast<char>('0' + fraction % 10)};
    std::size_t kept = 3;
    while (digits[kept - 1] == '0') --kept;
    for (std::size_t i = 0; i < kept; ++i) *end++ = digits[i];
  }
  return static_cast<std::size_t>(end - out);
}

std::string milliseconds_text(double t) {
  char text[kMaxMillisecondsChars];
  return {text, milliseconds_chars(t, text)};
}

}  // namespace vantix::checks
