/*
 * Reads a baseline line by line, cutting the comment and the outer blanks first, then telling the
 * `client:` key from a list item by the first character of the raw line. read_entry splits each
 * item into a scenario and an optional check. The first line that breaks the form ends the parse
 * with an error, so the caller gets a whole baseline or none.
 */
#include "baseline.h"

namespace vantix::conform {
namespace {

constexpr std::size_t kMaxEntries = 100000;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The line without a comment: a # at its start or after a blank.
std::string_view without_comment(std::string_view line) {
  // A # inside a word is kept: "a#b" stays whole, while "a #b" is cut to "a ", whose blank
  // trimmed() then drops.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || is_space(line[i - 1]))) return line.substr(0, i);
  }
  return line;
}

bool is_slug(std::string_view text) {
  if (text.empty() || text.size() > 200) return false;
  for (const char c : text) {
    const bool fits = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      c == '.' || (c >= 'A' && c <= 'Z');
    if (!fits) return false;
  }
  return true;
}

// `scenario` or `scenario:check-id`, perhaps in quotes.
bool read_entry(std::string_view item, BaselineEntry& entry, std::string& why) {
  if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'') &&
      item.back() == item.front()) {
    item = item.substr(1, item.size() - 2);
  }
  // The first colon splits. In a:b:c the check would be b:c, which is_slug refuses because of its
  // colon.
  const std::size_t colon = item.find(':');
  const std::string_view scenario = item.substr(0, colon);
  const std::string_view check =
      colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
  if (!is_slug(scenario)) {
    why = "expected a scenario name (letters, digits, -), not '" + std::string(scenario) + "'";
    return false;
  }
  // Only a missing colon means the whole scenario; `name:` with nothing after it is refused.
  if (colon != std::string_view::npos && !is_slug(check)) {
    why = "expected a check id after '" + std::string(scenario) + ":'";
    return false;
  }
  entry.scenario = scenario;
  entry.check = check;
  return true;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the text, then its name
std::optional<Baseline> parse_baseline(std::string_view text, std::string_view file,
                                       std::string& error) {
  Baseline baseline;
  bool in_client = false;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // Without a line feed this was the last line, and the empty rest ends the loop. A line feed at
    // the very end leaves an empty rest too, so no extra line is counted.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto refuse = [&](const std::string& why) {
      error = std::string(file) + ":" + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    const std::string_view line = trimmed(without_comment(raw));
    if (line.empty()) continue;
    // Looks at `raw`, since `line` has lost its indentation: text in the first column must be the
    // key, though a dash may stand there too.
    if (!raw.empty() && !is_space(raw.front()) && raw.front() != '-') {
      if (line != "client:" && line != "client: []") return refuse("expected 'client:', a list item or a comment");
      if (in_client) return refuse("'client:' given twice");
      in_client = true;
      continue;
    }
    if (!line.starts_with("-")) return refuse("expected a list item: '- scenario[:check-id]'");
    if (!in_client) return refuse("a list item before 'client:'");
    const std::string_view item = trimmed(line.substr(1));
    // A lone dash gets past this test and is refused by read_entry for its empty name.
    if (line.size() > 1 && !is_space(line[1])) return refuse("expected a blank after '-'");
    BaselineEntry entry;
    std::string why;
    if (!read_entry(item, entry, why)) return refuse(why);
    if (baseline.entries.size() >= kMaxEntries) return refuse("too many entries");
    entry.line = number;
    baseline.entries.push_back(std::move(entry));
  }
  if (!in_client) {
    error = std::string(file) + ":" + std::to_string(number == 0 ? 1 : number) +
            ": expected 'client:'";
    return std::nullopt;
  }
  return baseline;
}

}  // namespace vantix::conform
