/*
 * Keeps the running record of a session: open requests, ids seen, pings, the initialize handshake
 * and the versions the stub listed. A client message goes through before_message() and later
 * after_message(), which makes a request the current one; settle_current_request() moves it to the
 * unanswered map if no reply came. Stub output enters through server_message() or reply_written(),
 * which close requests by id. Ids are matched as canonical JSON text, so 3 and "3" differ unless a
 * step converts them. The collections are capped, so a long session cannot grow them without
 * limit.
 */
#include "checks/session_context.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "checks/details.h"
#include "json/member_locator.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::checks {
namespace {

// Revisions a client can be expected to speak; an initialize answer with
// any other (and not the one the client asked for) is one it cannot.
constexpr std::array<std::string_view, 4> kKnownRevisions = {"2024-11-05", "2025-03-26",
                                                             "2025-06-18", "2025-11-25"};
// How many listed versions are kept, and how long each may be.
constexpr std::size_t kMaxOffered = 32;
constexpr std::size_t kMaxVersionBytes = 64;
constexpr std::int64_t kUnsupportedVersionCode = -32022;
constexpr std::int64_t kInvalidParamsCode = -32602;

// What the checks read of a reply the stub wrote, located rather than built
// into a tree: the reply to a session's first request comes before any
// other, and the client waits for it.
using Path = std::span<const std::string_view>;
constexpr std::array<std::string_view, 1> kResult = {"result"};
constexpr std::array<std::string_view, 2> kSupportedVersions = {"result", "supportedVersions"};
constexpr std::array<std::string_view, 2> kAnsweredVersion = {"result", "protocolVersion"};
constexpr std::array<std::string_view, 1> kError = {"error"};
constexpr std::array<std::string_view, 2> kErrorCode = {"error", "code"};
constexpr std::array<std::string_view, 2> kErrorMessage = {"error", "message"};
constexpr std::array<std::string_view, 3> kSupported = {"error", "data", "supported"};
// The order here must match the structured binding in server_message(), which takes the located
// members by position.
constexpr std::array<Path, 7> kReplyPaths = {kResult, kSupportedVersions, kAnsweredVersion, kError,
                                             kErrorCode, kErrorMessage, kSupported};
constexpr json::MemberPaths kReadyReplyPaths(kReplyPaths);

// Whether `source` (a located value's text) is the integer `code`.
bool is_code(std::string_view source, std::int64_t code) {
  if (source.empty()) return false;
  const std::optional<json::Value> value = json::parse_json_text(source);
  // The kind is tested before as_negative() reads the value. Only negative codes can match, which
  // suits both codes used here.
  return value && value->kind() == json::Kind::number &&
         value->number_kind() == json::NumberKind::negative_integer && value->as_negative() == code;
}

// The content of a located value when it is a string.
const std::string* located_string(const json::LocatedMember& member) {
  // The pointer leads into the located member, so it must not outlive the array that holds it.
  return is_string_text(member.source) ? &member.content : nullptr;
}

// The strings of the JSON array at `source`, as a bounded list of versions.
std::vector<std::string> version_list(std::string_view source) {
  std::vector<std::string> versions;
  const std::optional<json::Value> list =
      source.starts_with('[') ? json::parse_json_text(source) : std::nullopt;
  if (!list || !list->is_array()) return versions;
  for (const json::Value& version : list->as_array()) {
    // Entries that are not strings or are over 64 bytes are left out whole and do not count
    // towards the 32 kept.
    if (versions.size() == kMaxOffered) break;
    if (version.is_string() && version.as_string().size() <= kMaxVersionBytes) {
      versions.push_back(version.as_string());
    }
  }
  return versions;
}

// The id a notifications/cancelled names, canonical; empty when none.
std::string cancelled_id(const ClientMessage& message) {
  const json::Value* params = json::object_get(message.tree(), "params");
  const json::Value* id = params != nullptr ? json::object_get(*params, "requestId") : nullptr;
  return id != nullptr ? json::to_compact_string(*id) : std::string();
}

// A number id as a string and a string holding a plain integer as the
// number ("3" for 3, 3 for "3"); empty for any other id.
std::string id_of_other_type(std::string_view id) {
  const auto plain_integer = [](std::string_view digits) {
    // One leading minus is allowed, so -3 becomes "-3" in quotes and back. 1.5, "a" and runs of
    // more than 20 digits yield the empty string.
    if (digits.starts_with('-')) digits.remove_prefix(1);
    return !digits.empty() && digits.size() <= 20 &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (plain_integer(id)) return '"' + std::string(id) + '"';
  if (id.size() >= 2 && id.front() == '"' && id.back() == '"' &&
      plain_integer(id.substr(1, id.size() - 2))) {
    return std::string(id.substr(1, id.size() - 2));
  }
  return {};
}

}  // namespace

void SessionContext::settle_current_request() {
  if (!current_pending) return;
  current_pending = false;
  if (unanswered.size() >= kMaxUnanswered) {
    ++unanswered_not_remembered;
    return;
  }
  // The key is copied first because the whole record, its id included, is moved in the next step.
  // A reused id replaces the older entry.
  std::string id = current.id;
  unanswered.insert_or_assign(std::move(id), std::move(current));
}

bool SessionContext::before_message(ClientMessage& message, double t) {
  if (message.shape != LineShape::object) return false;
  ++messages;
  // Must stay 0 for left_on_answered_version() to hold, so one further JSON object from the
  // client, even a notification, ends that state.
  if (initialize_replied) ++messages_after_initialize_reply;
  const bool was_modern = client_spoke_modern;
  if (stub::carries_protocol_fields(message.meta) || message.is_request("server/discover")) {
    client_spoke_modern = true;
  }
  switch (message.kind) {
    case MessageKind::request:
      ++requests;
      // An id that is too long or comes after the set is full is only counted; id_reused is then
      // left as it was, even for a repeat.
      if (message.id.size() > kMaxRememberedIdBytes || ids.size() >= kMaxRememberedIds) {
        ++ids_not_remembered;
      } else {
        message.id_reused = !ids.insert(message.id).second;
      }
      if (message.method == "initialize" && !initialize_sent) {
        initialize_sent = true;
        const InitializeFields& params = message.initialize_fields();
        if (is_string_text(params.protocol_version)) first_initialize_version = params.protocol_version_content;
      }
      break;
    case MessageKind::response:
      if (!message.id.empty()) {
        if (const auto ping = pings_pending.find(message.id); ping != pings_pending.end()) {
          message.answered_ping_sent_at = ping->second;
          // Erasing the entry keeps a second response to the same ping from being counted again.
          pings_pending.erase(ping);
          ++pings_answered;
        }
      }
      break;
    case MessageKind::notification:
      if (message.method == "notifications/cancelled") {
        const std::string id = cancelled_id(message);
        if (!id.empty() && !is_initialize_id(id)) {
          // The request may still be the current one. Settling it first puts it in the map, where
          // the lookup below can find it and mark it cancelled.
          if (current_pending && current.id == id) settle_current_request();
          if (const auto found = unanswered.find(id); found != unanswered.end()) {
            found->second.cancelled = true;
          } else if (shaped_replies.contains(id)) {
            ++shaped_replies_cancelled;
          }
        }
      }
      break;
    default:
      break;
  }
  (void)t;
  // True only for the message that turns the flag on, as nothing here turns it off again.
  return !was_modern && client_spoke_modern;
}

// Overwrites `current` without looking at it, so a request still pending must be settled before
// this call or its record is lost.
void SessionContext::after_message(const ClientMessage& message, double t) {
  if (message.kind != MessageKind::request) return;
  if (message.method == "server/discover" && probes.size() < kMaxProbes) {
    probes.insert_or_assign(message.id, !message.modern);
  }
  // Differs from initialize_sent, which before_message() sets in either era: an initialize served
  // as modern leaves this handshake unread.
  if (!message.modern && message.method == "initialize" && !initialize_read) {
    initialize_read = true;
    initialize_id = message.id;
    const InitializeFields& params = message.initialize_fields();
    if (is_string_text(params.protocol_version)) requested_version = params.protocol_version_content;
  }
  current_pending = true;
  current = Unanswered{message.id, excerpt(message.method), message.line, t,
                       message.progress_token.empty() ? std::string()
                                                      : canonical_json(message.progress_token),
                       false};
}

bool SessionContext::answer_request(std::string_view id) {
  // The pending flag has to be tested too, because `current` keeps its old id after it has been
  // answered.
  if (current_pending && current.id == id) {
    current_pending = false;
    return true;
  }
  return !unanswered.empty() && unanswered.erase(std::string(id)) > 0;
}

void SessionContext::reply_written(std::string_view id) {
  if (answer_request(id)) return;
  // A reply whose id has the other type (3 and "3") still answers the
  // request: the stub wrote it in full, for that request.
  const std::string flipped = id_of_other_type(id);
  // If the client sent 3 and the stub replied with "3", the flipped id 3 closes the request. That
  // same 3 is remembered, since it is the id a later cancellation would name.
  if (!flipped.empty() && answer_request(flipped)) shaped_reply_written(flipped);
}

void SessionContext::shaped_reply_written(std::string_view id) {
  if (shaped_replies.size() < kMaxUnanswered && id.size() <= kMaxRememberedIdBytes) {
    shaped_replies.emplace(id);
  }
}

void SessionContext::server_message(ServerMessage& message, double t) {
  if (message.method == "ping" && !message.id.empty()) {
    ++pings_sent;
    // Past the cap a ping still counts as sent, but its answer will not be recognised.
    if (pings_pending.size() < kMaxPings) pings_pending.emplace(message.id, t);
    return;
  }
  if (!message.reply) return;
  reply_written(message.id);
  const auto probe = probes.find(message.id);
  const bool answers_probe = probe != probes.end();
  const bool answers_initialize = is_initialize_id(message.id) && !initialize_replied;
  // A cheap text search spares most replies the locating below. A hit proves nothing yet, as the
  // digits may stand in any string; is_code() decides on the error code itself.
  if (!answers_probe && !answers_initialize &&
      (era == stub::Era::legacy || message.text.find("-32022") == std::string_view::npos)) {
    return;
  }
  std::array<json::LocatedMember, kReplyPaths.size()> found;
  auto& [result, supported_versions, protocol_version, error, code, error_message, supported] = found;
  // Only the raw text of these five is used; protocolVersion and the error message keep their
  // content for located_string().
  for (json::LocatedMember* source_only : {&result, &supported_versions, &error, &code, &supported}) {
    source_only->keep_content = false;
  }
  if (!json::locate_members(message.text, kReadyReplyPaths, found)) return;
  message.error = !error.source.empty();
  if (answers_probe) {
    // Read before the erase, which invalidates the iterator.
    message.answers_legacy_probe = probe->second;
    probes.erase(probe);
    if (era != stub::Era::legacy && !message.answers_legacy_probe && !result.source.empty()) {
      discover_answered = true;
      offered = version_list(supported_versions.source);
      offered_seen = true;
      if (modern_answer.empty()) modern_answer = "a server/discover result";
      last_list_refused = false;
    }
  }
  // Not an alternative to the probe branch: a server/discover answered with this error arrives
  // here too, and its list replaces the one offered before.
  if (era != stub::Era::legacy && is_code(code.source, kUnsupportedVersionCode)) {
    offered = version_list(supported.source);
    offered_seen = true;
    if (modern_answer.empty()) modern_answer = "error -32022";
    last_list_refused = true;
  }
  if (!answers_initialize) return;
  initialize_replied = true;
  initialize_reply_just_written = true;
  if (!result.source.empty()) {
    initialize_succeeded = true;
    const std::string* version = located_string(protocol_version);
    answered_version = version != nullptr ? *version : std::string();
    other_version_answered = answered_version != requested_version;
    const bool known = std::find(kKnownRevisions.begin(), kKnownRevisions.end(),
                                 answered_version) != kKnownRevisions.end();
    // Asked for 2025-06-18: an answer of 2025-03-26 is another version but a known one, so
    // initialize still succeeds, while 1999-01-01 is unsupported and undoes the success. Had the
    // client itself asked for 1999-01-01, the same answer would succeed. A missing version counts
    // as an empty one.
    if (!known && answered_version != requested_version) {
      unsupported_version_answered = true;
      initialize_succeeded = false;
    }
  } else if (is_code(code.source, kInvalidParamsCode)) {
    const std::string* text = located_string(error_message);
    // The code alone is not enough, since -32602 covers other invalid parameters; the message must
    // match exactly. The bracketed text then stands in for the version in what the rules report.
    if (text != nullptr && *text == "Unsupported protocol version") {
      unsupported_version_answered = true;
      answered_version = "(error -32602)";
    }
  }
}

}  // namespace vantix::checks
