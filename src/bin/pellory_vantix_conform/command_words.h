// --command "STRING": the client's command line split into words without a
// shell. Words are separated by blanks (space, tab, line feed); 'single
// quotes' keep everything up to the next single quote; "double quotes" keep
// everything up to the next unescaped double quote, where \" and \\ stand
// for " and \; outside quotes a backslash keeps the next character as it is.
// Nothing is expanded: no variables, no globs, no ~.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantix::conform {

struct WordsError {
  std::string why;
};

std::variant<std::vector<std::string>, WordsError> split_command(std::string_view text);

}  // namespace vantix::conform
