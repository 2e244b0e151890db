/*
 * Turns one line from the client into a ClientMessage that the rules judge and the stub then reads
 * its request from. The raw bytes settle a provisional shape first; a line that may be JSON then
 * goes through one search for a fixed set of members, from which its kind and era are derived. The
 * costlier readings, the whole value tree and the fields of initialize, wait until they are asked
 * for and are then kept in the message. Handing the message to the stub by move comes last, since
 * it takes strings the rules read.
 */
#include "checks/client_message.h"

#include <algorithm>
#include <array>
#include <span>

#include "json/member_locator.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::checks {
namespace {

using Path = std::span<const std::string_view>;
// Each array is the path of member names from the message object down to one member, so a name at
// another depth does not match.
constexpr std::array<std::string_view, 1> kJsonrpc = {"jsonrpc"};
constexpr std::array<std::string_view, 1> kId = {"id"};
constexpr std::array<std::string_view, 1> kMethod = {"method"};
constexpr std::array<std::string_view, 3> kProgressToken = {"params", "_meta", "progressToken"};
constexpr std::array<std::string_view, 3> kProtocolVersion = {"params", "_meta",
                                                              stub::kProtocolVersionKey};
constexpr std::array<std::string_view, 3> kClientCapabilities = {"params", "_meta",
                                                                 stub::kClientCapabilitiesKey};
constexpr std::array<std::string_view, 2> kToolName = {"params", "name"};
constexpr std::array<std::string_view, 2> kArguments = {"params", "arguments"};
constexpr std::array<std::string_view, 3> kArgumentText = {"params", "arguments", "text"};
constexpr std::array<std::string_view, 1> kResult = {"result"};
constexpr std::array<std::string_view, 1> kError = {"error"};
// The order here is the order of the results: read_client_line unpacks them by position, so a path
// added or moved here must be added or moved in its structured binding too.
constexpr std::array<Path, 11> kPaths = {kJsonrpc,      kId,        kMethod,       kProgressToken,
                                         kProtocolVersion, kClientCapabilities, kToolName,
                                         kArguments,    kArgumentText, kResult,   kError};
constexpr json::MemberPaths kReadyPaths(kPaths);

// Looked up apart from the paths above, by initialize_fields on demand, so that other messages do
// not pay for them. Their order is bound by position there as well.
constexpr std::array<std::string_view, 1> kParams = {"params"};
constexpr std::array<std::string_view, 2> kRequestedVersion = {"params", "protocolVersion"};
constexpr std::array<std::string_view, 2> kCapabilities = {"params", "capabilities"};
constexpr std::array<std::string_view, 2> kClientInfo = {"params", "clientInfo"};
constexpr std::array<std::string_view, 3> kClientName = {"params", "clientInfo", "name"};
constexpr std::array<std::string_view, 3> kClientVersion = {"params", "clientInfo", "version"};
constexpr std::array<Path, 6> kInitializePaths = {kParams,     kRequestedVersion, kCapabilities,
                                                  kClientInfo, kClientName,       kClientVersion};
constexpr json::MemberPaths kReadyInitializePaths(kInitializePaths);

// An empty line counts as blank too. Line feed is not tested because the text comes without its
// terminator.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// Compares ASCII letters without regard to case and looks at the start only: "Content-Length: 42"
// matches, the same header after a space does not.
bool starts_with_content_length(std::string_view text) {
  constexpr std::string_view kHeader = "content-length";
  if (text.size() < kHeader.size()) return false;
  for (std::size_t i = 0; i < kHeader.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHeader[i]) return false;
  }
  return true;
}

// Byte tests written out rather than find_first_of and the like, which
// search the set of bytes once per byte of the text: these run for every
// id read and written.
bool is_json_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first byte of a JSON text that is not white space.
char first_byte(std::string_view text) noexcept {
  // The zero byte stands for a text that is empty or all white space, and matches no JSON value's
  // first byte.
  const auto at = std::find_if_not(text.begin(), text.end(), is_json_space);
  return at == text.end() ? '\0' : *at;
}

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && is_json_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_json_space(text.back())) text.remove_suffix(1);
  return text;
}

// The order matters: bytes that are not UTF-8 are reported as such whatever else they look like,
// and the later tests then see valid text only.
LineShape shape_of(const ClientLine& line) {
  if (!line.valid_utf8) return LineShape::not_utf8;
  if (is_blank(line.text)) return LineShape::blank;
  if (line.text.starts_with("\xEF\xBB\xBF")) return LineShape::byte_order_mark;
  if (starts_with_content_length(line.text)) return LineShape::content_length;
  return LineShape::object;  // until the text is read
}

}  // namespace

// These tests look at the very first byte, so the source must come without leading white space.
bool is_string_text(std::string_view source) noexcept { return source.starts_with('"'); }
bool is_object_text(std::string_view source) noexcept { return source.starts_with('{'); }

// Judges the spelling, not the value, of a source already known to be one JSON value: -7 is an
// integer, while 1.0 and 1e3 are not.
bool is_integer_text(std::string_view source) noexcept {
  if (source.empty() || (source[0] != '-' && (source[0] < '0' || source[0] > '9'))) return false;
  return std::none_of(source.begin(), source.end(),
                      [](char c) { return c == '.' || c == 'e' || c == 'E'; });
}

std::string_view kind_name(std::string_view source) noexcept {
  switch (first_byte(source)) {
    case 'n':
      return "null";
    case 't':
    case 'f':
      return "a boolean";
    case '"':
      return "a string";
    case '[':
      return "an array";
    case '{':
      return "an object";
    default:
      return is_integer_text(trimmed(source)) ? "an integer" : "a fraction";
  }
}

std::string canonical_json(std::string_view source) {
  source = trimmed(source);
  const bool plain_string = is_string_text(source) && source.find('\\') == std::string_view::npos;
  const bool plain_integer = is_integer_text(source) && source != "-0";
  if (plain_string || plain_integer) return std::string(source);
  const std::optional<json::Value> value = json::parse_json_text(source);
  return value ? json::to_compact_string(*value) : std::string(source);
}

// Parsed on the first call and kept. A text that does not parse leaves a default value in its
// place, so it is not tried again.
const json::Value& ClientMessage::tree() const {
  if (!tree_) {
    std::optional<json::Value> parsed = json::parse_json_text(text);
    tree_.emplace(parsed ? std::move(*parsed) : json::Value());
  }
  return *tree_;
}

const InitializeFields& ClientMessage::initialize_fields() const {
  if (!initialize_fields_) {
    std::array<json::LocatedMember, kInitializePaths.size()> found;
    auto& [params, version, capabilities, client_info, name, client_version] = found;
    // Only the source text of these is used; the requested version alone needs its decoded
    // content.
    for (json::LocatedMember* source_only :
         {&params, &capabilities, &client_info, &name, &client_version}) {
      source_only->keep_content = false;
    }
    // Emplaced before the search, so a text that cannot be read leaves empty fields and is not
    // searched again.
    InitializeFields& read = initialize_fields_.emplace();
    if (json::locate_members(text, kReadyInitializePaths, found)) {
      read = {.params = params.source,
              .protocol_version = version.source,
              .protocol_version_content = std::move(version.content),
              .capabilities = capabilities.source,
              .client_info = client_info.source,
              .client_name = name.source,
              .client_version = client_version.source};
    }
  }
  return *initialize_fields_;
}

namespace {

// One body for both overloads: an lvalue message has its strings copied, an rvalue has them moved
// out. Each forward takes a different member, so nothing is read after it was moved. For any shape
// but an object the request stays untouched.
template <class Message>
bool fill_stub_request(Message&& message, stub::MetaRequest& request) {
  if (message.shape != LineShape::object) return false;
  request.request.id = message.id_source;
  request.request.method = std::forward<Message>(message).method;
  request.request.argument_text = std::forward<Message>(message).argument_text_content;
  request.meta.protocol_version = message.meta.protocol_version;
  request.meta.protocol_version_content =
      std::forward<Message>(message).meta.protocol_version_content;
  request.meta.client_capabilities = message.meta.client_capabilities;
  return true;
}

}  // namespace

bool take_stub_request(const ClientMessage& message, stub::MetaRequest& request) {
  return fill_stub_request(message, request);
}

// Afterwards the method, argument text and protocol version content of the message must not be
// relied on, which is why client_line calls this after judging.
bool take_stub_request(ClientMessage&& message, stub::MetaRequest& request) {
  return fill_stub_request(std::move(message), request);
}

// Expects a freshly made message: an early return sets little beyond the shape, and a line without
// an id does not clear an older one.
void read_client_line(const ClientLine& line, stub::Era era, ClientMessage& out) {
  out.crlf = line.crlf;
  out.before_initialize_reply = line.before_initialize_reply;
  out.text = line.text;
  out.shape = shape_of(line);
  out.kind = MessageKind::other;
  if (out.shape != LineShape::object) return;
  std::array<json::LocatedMember, kPaths.size()> found;
  auto& [jsonrpc, id, method, progress_token, protocol_version, client_capabilities, tool_name,
         arguments, argument_text, result, error] = found;
  for (json::LocatedMember* source_only : {&id, &progress_token, &client_capabilities,
                                           &arguments, &result, &error}) {
    source_only->keep_content = false;
  }
  // From here on the text is known to be JSON, so its first byte is enough to tell an object from
  // an array or a bare value.
  if (!json::locate_members(line.text, kReadyPaths, found)) {
    out.shape = LineShape::not_json;
    return;
  }
  const char first = first_byte(line.text);
  if (first != '{') {
    out.shape = first == '[' ? LineShape::array : LineShape::not_object;
    return;
  }
  // The source must be a quoted string, so a bare number 2.0 does not pass.
  out.jsonrpc_2_0 = is_string_text(jsonrpc.source) && jsonrpc.content == "2.0";
  out.id_source = id.source;
  if (!id.source.empty()) out.id = canonical_json(id.source);
  out.method_source = method.source;
  out.method = std::move(method.content);
  out.progress_token = progress_token.source;
  out.meta = {.protocol_version = protocol_version.source,
              .protocol_version_content = std::move(protocol_version.content),
              .client_capabilities = client_capabilities.source};
  out.tool_name_source = tool_name.source;
  // A name that is not a string leaves this empty; tool_name_source still shows what was sent.
  out.tool_name = is_string_text(tool_name.source) ? std::move(tool_name.content) : std::string();
  out.arguments = arguments.source;
  out.argument_text = argument_text.source;
  out.argument_text_content = std::move(argument_text.content);
  out.result = result.source;
  out.error = error.source;
  // Absence is judged by empty source. An object with no method is a response even without result
  // or error, and an id of null still makes a request, since its source is the text null.
  if (method.source.empty()) {
    out.kind = MessageKind::response;
  } else if (!is_string_text(method.source)) {
    out.kind = MessageKind::other;
  } else {
    out.kind = id.source.empty() ? MessageKind::notification : MessageKind::request;
  }
  // In the modern era every message of a known kind is modern. In the dual era server/discover is,
  // and so is one carrying the protocol fields in its _meta, except initialize, which stays legacy
  // even with them.
  if (era != stub::Era::legacy && out.kind != MessageKind::other) {
    // As stub::served_as_modern judges it, without copying the fields.
    out.modern = era == stub::Era::modern || out.method == "server/discover" ||
                 (out.method != "initialize" && stub::carries_protocol_fields(out.meta));
  }
}

}  // namespace vantix::checks
