// A line the client wrote, read once for every rule: how it is framed,
// what kind of message it is, and the members the rules look at, located in
// one pass over the text without building its value. A rule that needs a
// nested value asks for the line's tree, built for that line only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "checks/client_checks.h"
#include "json/value.h"
#include "stub/era.h"
#include "stub/request_meta.h"

namespace vantix::checks {

// How the line reads, before any message.
enum class LineShape : std::uint8_t {
  not_utf8,
  blank,
  byte_order_mark,
  content_length,
  not_json,    // not one JSON text: across several lines, or not JSON
  array,       // a batch
  not_object,  // a JSON text, but not an object
  object,
};

enum class MessageKind : std::uint8_t {
  request,       // a string method and an id
  notification,  // a string method, no id
  response,      // no method
  other,         // not a message object, or a method that is not a string
};

// The members of an initialize request's params the handshake needs, each
// as its text stands in the line (empty when absent).
struct InitializeFields {
  std::string_view params;
  std::string_view protocol_version;
  std::string protocol_version_content;  // decoded, when a string
  std::string_view capabilities;
  std::string_view client_info;
  std::string_view client_name;     // params.clientInfo.name
  std::string_view client_version;  // params.clientInfo.version
};

struct ClientMessage {
  std::uint64_t line = 0;  // numbered from 1 as read
  bool crlf = false;
  bool before_initialize_reply = false;
  LineShape shape = LineShape::object;
  MessageKind kind = MessageKind::other;
  std::string_view text;  // the line, without its terminator

  // The members, each as its text stands in the line (empty when absent)
  // or decoded where a string is wanted.
  bool jsonrpc_2_0 = false;  // "jsonrpc":"2.0"
  std::string_view id_source;
  std::string id;  // the id as one canonical JSON text (compact); empty when absent
  std::string_view method_source;
  std::string method;  // decoded when a string
  std::string_view progress_token;  // params._meta.progressToken
  stub::RequestMeta meta;           // params._meta's protocol fields
  std::string_view tool_name_source;  // params.name
  std::string tool_name;              // decoded, when a string
  std::string_view arguments;       // params.arguments
  std::string_view argument_text;   // params.arguments.text
  std::string argument_text_content;  // decoded, when a string (what the stub echoes)
  std::string_view result;
  std::string_view error;

  // Served as modern by the stub (its era, and in the dual era the message).
  bool modern = false;

  // Facts the dispatcher adds from the session before the rules see it.
  bool id_reused = false;             // a request whose id came before
  double answered_ping_sent_at = -1;  // a response to a ping of the stub's: when it was sent

  bool is_request(std::string_view name) const noexcept {
    return kind == MessageKind::request && method == name;
  }
  // The line's value, built on first use (the line is one JSON text).
  const json::Value& tree() const;
  // An initialize request's params, located on first use: the first
  // request of a legacy session, read before its reply, without a tree.
  const InitializeFields& initialize_fields() const;

 private:
  mutable std::optional<json::Value> tree_;
  mutable std::optional<InitializeFields> initialize_fields_;
};

// Reads `line` for the rules of a session in `era`.
void read_client_line(const ClientLine& line, stub::Era era, ClientMessage& out);

// The request as the stub reads it (stub::read_request_with_meta), from the
// message's reading: false, and nothing taken, when the line is not one
// JSON object. Its strings are copied, or moved from a message the rules
// are done with.
bool take_stub_request(const ClientMessage& message, stub::MetaRequest& request);
bool take_stub_request(ClientMessage&& message, stub::MetaRequest& request);

// A JSON text of a scalar or a structure, as one canonical text: an integer
// or a string without escapes as it stands, anything else rebuilt compact.
std::string canonical_json(std::string_view source);

// The JSON type of a text, as a phrase: "a string", "an integer", "null"...
std::string_view kind_name(std::string_view source) noexcept;
bool is_string_text(std::string_view source) noexcept;
bool is_integer_text(std::string_view source) noexcept;
bool is_object_text(std::string_view source) noexcept;

// A line the stub wrote, as the rules that listen to it see it. Plain
// replies (an integer or plain string id and a result) to requests no rule
// follows take a fast path and reach no rule: the dispatcher only marks
// their requests answered.
struct ServerMessage {
  std::string_view text;
  std::string id;      // canonical; empty for a notification
  std::string method;  // empty for a reply
  bool reply = false;
  bool error = false;  // a reply with an error (read for the replies rules follow)
  bool answers_legacy_probe = false;  // a reply to server/discover served as legacy
};

}  // namespace vantix::checks
