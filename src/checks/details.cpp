#include "checks/details.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "json/byte_sink.h"
#include "json/writer.h"

namespace vantix::checks {

std::string json_string(std::string_view text) {
  json::StringSink sink;
  json::write_json_string(text, sink);
  return sink.contents();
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

Details& Details::add_string(std::string_view name, std::string_view value) {
  key(name);
  members_.append(json_string(value));
  return *this;
}

Details& Details::add_json(std::string_view name, std::string_view json) {
  key(name);
  members_.append(json);
  return *this;
}

Details& Details::add_bool(std::string_view name, bool value) {
  key(name);
  members_.append(value ? "true" : "false");
  return *this;
}

std::string utc_timestamp() {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char buffer[40];
  const int length = std::snprintf(
      buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
      static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return std::string(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::string milliseconds_text(double t) {
  if (!std::isfinite(t) || t < 0) t = 0;
  if (t > 1e15) t = 1e15;
  const auto micros = static_cast<std::uint64_t>(std::llround(t * 1000));
  std::string text = std::to_string(micros / 1000);
  std::uint64_t fraction = micros % 1000;
  if (fraction != 0) {
    int digits = 3;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    const std::string part = std::to_string(fraction);
    text.append(".").append(static_cast<std::size_t>(digits) - part.size(), '0').append(part);
  }
  return text;
}

}  // namespace vantix::checks
