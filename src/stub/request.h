// What the server reads from a message line.
//
// Of a message the server reads its id, its method name and, for tools/call,
// the text argument; the rest of the line is checked and dropped. These three
// are located while the line is checked, so that no tree is built for a
// message that would be thrown away almost unread.
#pragma once

#include <optional>
#include <string>
#include <string_view>


namespace vantix::stub {

struct Request {
  // The text of the member id as it stands in the line, of any type (null
  // included), when the message is an object that has one; empty otherwise.
  // It points into the line: valid while the line is.
  std::string_view id;
  // The member method when it is a string, decoded; empty otherwise.
  std::string method;
  // The string at /params/arguments/text, decoded; empty when there is none
  // or the value there is not a string.
  std::string argument_text;
};

// The request in `line`, or nothing when the line is not one acceptable JSON
// text. A message that is not an object has no id and an empty method.
std::optional<Request> read_request(std::string_view line);
}  // namespace vantix::stub
