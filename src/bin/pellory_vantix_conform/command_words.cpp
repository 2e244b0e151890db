/*
 * Scans the text once from left to right, adding quoted and bare pieces to the same word until a
 * blank outside quotes ends it, so a'b c'd gives the single word ab cd.
 */
#include "command_words.h"

namespace vantix::conform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::variant<std::vector<std::string>, WordsError> split_command(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from `word` because '' is a word of its own, an empty one, which word.empty() could
  // not tell from no word.
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_blank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string_view::npos) return WordsError{"a single quote is not closed"};
      word.append(text.substr(i + 1, close - i - 1));
      // The loop's own ++i then steps past the closing quote.
      i = close;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        // Before any other character the backslash is kept: "a\n" gives a, a backslash and n.
        if (text[j] == '\\' && j + 1 < text.size() && (text[j + 1] == '"' || text[j + 1] == '\\')) {
          ++j;
        }
        word.push_back(text[j]);
      }
      if (j >= text.size()) return WordsError{"a double quote is not closed"};
      i = j;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) return WordsError{"a backslash ends the command"};
      word.push_back(text[++i]);
    } else {
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) return WordsError{"the command is empty"};
  return words;
}

}  // namespace vantix::conform
