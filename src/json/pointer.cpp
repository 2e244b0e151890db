#include "json/pointer.h"

#include <cstdint>
#include <string>
#include <utility>

#include "json/object.h"

namespace vantix::json {
namespace {

// An array index token: digits only, no sign, no leading zero except "0"
// itself, within 64 bits.
bool parse_array_index(std::string_view token, std::uint64_t& index) noexcept {
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return false;
  index = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (index > (UINT64_MAX - digit) / 10) return false;
    index = index * 10 + digit;
  }
  return true;
}

// "~1" becomes "/", and after that "~0" becomes "~"; any other "~" stays.
std::string unescape_token(std::string_view token) {
  std::string slashes;
  slashes.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && token[i + 1] == '1') {
      slashes.push_back('/');
      ++i;
    } else {
      slashes.push_back(token[i]);
    }
  }
  std::string result;
  result.reserve(slashes.size());
  for (std::size_t i = 0; i < slashes.size(); ++i) {
    if (slashes[i] == '~' && i + 1 < slashes.size() && slashes[i + 1] == '0') {
      result.push_back('~');
      ++i;
    } else {
      result.push_back(slashes[i]);
    }
  }
  return result;
}

const Value* select(const Value& value, std::string_view raw_token) {
  if (value.is_object()) {
    if (raw_token.find('~') == std::string_view::npos) return value.as_object().find(raw_token);
    return value.as_object().find(unescape_token(raw_token));
  }
  if (value.is_array()) {
    std::uint64_t index = 0;
    const std::string token = unescape_token(raw_token);
    if (!parse_array_index(token, index) || index >= value.as_array().size()) return nullptr;
    return &value.as_array()[static_cast<std::size_t>(index)];
  }
  return nullptr;
}

}  // namespace

const Value* json_pointer_get(const Value& document, std::string_view pointer) noexcept {
  if (pointer.empty()) return &document;
  if (pointer[0] != '/') return nullptr;
  const Value* current = &document;
  std::size_t start = 1;
  for (;;) {
    const std::size_t slash = pointer.find('/', start);
    const std::size_t stop = slash == std::string_view::npos ? pointer.size() : slash;
    try {
      current = select(*current, pointer.substr(start, stop - start));
    } catch (...) {
      return nullptr;  // no memory for an unescaped token: nothing can be selected
    }
    if (current == nullptr || slash == std::string_view::npos) return current;
    start = slash + 1;
  }
}

Value* json_pointer_get(Value& document, std::string_view pointer) noexcept {
  // The lookup only reads; the result is as mutable as the document it is in.
  return const_cast<Value*>(  // NOLINT(cppcoreguidelines-pro-type-const-cast)
      json_pointer_get(std::as_const(document), pointer));
}

}  // namespace vantix::json
