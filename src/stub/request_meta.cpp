/*
 * Reads a message together with its protocol fields, judges those fields, and words the complaint
 * when they are malformed. The reader keeps each field's JSON text, and the later steps work from
 * that text without parsing the line again: empty text means the field is absent, and the first
 * byte gives its type. The verdict and the message use the same type tests, so they agree on what
 * is malformed.
 */
#include "stub/request_meta.h"

#include <algorithm>
#include <array>
#include <utility>

#include "json/member_locator.h"

namespace vantix::stub {
namespace {

constexpr std::array<std::string_view, 1> kIdPath = {"id"};
constexpr std::array<std::string_view, 1> kMethodPath = {"method"};
constexpr std::array<std::string_view, 3> kArgumentTextPath = {"params", "arguments", "text"};
constexpr std::array<std::string_view, 3> kProtocolVersionPath = {"params", "_meta",
                                                                  kProtocolVersionKey};
constexpr std::array<std::string_view, 3> kClientCapabilitiesPath = {"params", "_meta",
                                                                     kClientCapabilitiesKey};
// The order must match the names bound in read_request_with_meta, which takes the results by
// position. A new path needs a new name at the same place.
constexpr std::array<json::MemberPath, 5> kPaths = {
    kIdPath, kMethodPath, kArgumentTextPath, kProtocolVersionPath, kClientCapabilitiesPath};
constexpr json::MemberPaths kReadyPaths(kPaths);

// The first byte of a checked JSON text tells its type.
bool is_string_text(std::string_view text) noexcept { return text.starts_with('"'); }
bool is_object_text(std::string_view text) noexcept { return text.starts_with('{'); }

// One protocol field as the request carries it.
struct Field {
  std::string_view key;
  std::string_view text;  // empty when absent
  // Matters only when text is not empty; an absent field is reported as missing whatever this
  // says.
  bool well_typed;
  std::string_view type;  // what it must be, as a phrase
};

// Adds the field's trouble to `message`, or nothing when it is present and
// of its type.
void describe_field(const Field& field, std::string& message) {
  if (!field.text.empty() && field.well_typed) return;
  // An empty message means that this is the first trouble found, so it gets the opening phrase; a
  // later one is joined on with a semicolon.
  message.append(message.empty() ? "Invalid params: " : "; ");
  if (field.text.empty()) {
    message.append("missing _meta field ").append(field.key);
  } else {
    message.append("_meta field ").append(field.key).append(" is not ").append(field.type);
  }
}

}  // namespace

std::optional<MetaRequest> read_request_with_meta(std::string_view line) {
  std::array<json::LocatedMember, kPaths.size()> found;
  auto& [id, method, argument_text, protocol_version, client_capabilities] = found;
  id.keep_content = false;                   // written back from its text
  client_capabilities.keep_content = false;  // only its type is looked at
  // A line that fails the check yields no request at all, so members located before the failure
  // are dropped with found.
  if (!json::locate_members(line, kReadyPaths, found)) return std::nullopt;
  return MetaRequest{
      .request = {.id = id.source,
                  .method = std::move(method.content),
                  .argument_text = std::move(argument_text.content)},
      .meta = {.protocol_version = protocol_version.source,
               .protocol_version_content = std::move(protocol_version.content),
               .client_capabilities = client_capabilities.source}};
}

MetaVerdict judge_request_meta(const RequestMeta& meta, Versions supported) noexcept {
  // Absent fields have empty text, which begins with neither a quote nor a brace, so missing and
  // wrongly typed fields both end here. Past this test the decoded version is known to come from a
  // string.
  if (!is_string_text(meta.protocol_version) || !is_object_text(meta.client_capabilities)) {
    return MetaVerdict::malformed;
  }
  // Compares the decoded content, since the source text still has its quotes and any escapes. The
  // match is exact: a version is not accepted for being newer or older than a supported one.
  const bool known = std::find(supported.begin(), supported.end(),
                               meta.protocol_version_content) != supported.end();
  return known ? MetaVerdict::accepted : MetaVerdict::unsupported_version;
}

// The version is described before the capabilities. With no version and capabilities of 5, the
// text is "Invalid params: missing _meta field" and the version key, then "; _meta field", the
// capabilities key and "is not an object". If both fields pass, the string stays empty.
std::string malformed_meta_message(const RequestMeta& meta) {
  std::string message;
  describe_field({.key = kProtocolVersionKey,
                  .text = meta.protocol_version,
                  .well_typed = is_string_text(meta.protocol_version),
                  .type = "a string"},
                 message);
  describe_field({.key = kClientCapabilitiesKey,
                  .text = meta.client_capabilities,
                  .well_typed = is_object_text(meta.client_capabilities),
                  .type = "an object"},
                 message);
  return message;
}

}  // namespace vantix::stub
