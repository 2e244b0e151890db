/*
 * Builds the request lines and checks the replies by searching the raw text, without parsing JSON.
 * The text stays in its escaped form throughout: what escaped_big_text produces goes unchanged
 * into tools_call_request and is later compared byte for byte by echoes_text. A server that
 * escapes the same characters differently therefore does not match.
 */
#include "messages.h"

#include <cstring>

namespace vantix::bench {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  // memmem is linear for long needles, unlike a naive search; the big-line
  // check looks for 16 MiB inside 16 MiB.
  return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string tools_call_request(long id, std::string_view escaped_text, bool modern) {
  std::string line = R"({"jsonrpc":"2.0","id":)";
  line += std::to_string(id);
  line += R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":")";
  line += escaped_text;
  line += "\"}";
  if (modern) line.append(",").append(kModernMeta);
  line += "}}\n";
  return line;
}

std::string escaped_big_text(size_t text_bytes) {
  std::string escaped;
  // Each KiB has two escapes of one extra byte, hence 1/512 more: 2048 bytes of text become 2052.
  escaped.reserve(text_bytes + text_bytes / 512 + 2);
  for (size_t i = 0; i < text_bytes; ++i) {
    switch (i % 1024) {
      case 1022:
        escaped += "\\\"";
        break;
      case 1023:
        escaped += "\\n";
        break;
      default:
        escaped += static_cast<char>('a' + (i / 7) % 26);
    }
  }
  return escaped;
}

bool is_response(std::string_view line) { return !contains(line, R"("method")"); }

std::optional<long> response_id(std::string_view line) {
  size_t at = 0;
  while ((at = line.find(R"("id")", at)) != std::string_view::npos) {
    at += 4;
    while (at < line.size() && is_blank(line[at])) ++at;
    // Here "id" was a string value and not a key, so the search goes on behind it.
    if (at == line.size() || line[at] != ':') continue;
    ++at;
    while (at < line.size() && is_blank(line[at])) ++at;
    size_t digits = at;
    long id = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
      id = id * 10 + (line[at++] - '0');
    // An id without leading digits, such as "7" in quotes or null, is passed over.
    if (at > digits) return id;
  }
  return std::nullopt;
}

bool echoes_text(std::string_view line, std::string_view escaped_text) {
  static constexpr std::string_view kKey = R"("text":")";
  for (size_t at = line.find(kKey); at != std::string_view::npos; at = line.find(kKey, at + 1)) {
    std::string_view rest = line.substr(at + kKey.size());
    // The strict comparison leaves room for the closing quote, which rules out a longer text that
    // merely begins the same.
    if (rest.size() > escaped_text.size() && rest.substr(0, escaped_text.size()) == escaped_text &&
        rest[escaped_text.size()] == '"') {
      return !contains(line, R"("error")") && !contains(line, R"("isError":true)");
    }
  }
  return false;
}

}  // namespace vantix::bench
