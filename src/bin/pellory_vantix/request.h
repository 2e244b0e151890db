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


namespace vantix::server {

struct Request {
  // The text of the member id as it stands in the line, of any type (null
  // included), when the message is an object that has one; empty otherwise.
  // It points into the line: valid while the line is.
  std::string_view id;
  // The member method when it is a string, decoded; empty otherwise.
  std::string method;
  // The text of the value at /params/arguments/text as it stands in the line
  // (any type), empty when there is none. Only tools/call decodes it. Like
  // the id, it points into the line.
  std::string_view argument_text_source;
};

// The request in `line`, or nothing when the line is not one acceptable JSON
// text. A message that is not an object has no id and an empty method.
std::optional<Request> read_request(std::string_view line);

// The content of the string whose text is `source` (a value located in a
// line that was read): a view into `source` itself when the string holds no
// escape, which is the common case, or else its decoded form, kept in
// `storage`. Empty when `source` is empty or holds another type.
std::string_view string_content(std::string_view source, std::string& storage);

}  // namespace vantix::server
