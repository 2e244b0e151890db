// The modern era's rules: the protocol fields every modern request carries,
// the versions it may name once the stub has listed them, and the era probe
// (server/discover once, never initialize after a modern answer).
#include <algorithm>
#include <optional>

#include "checks/client_checks.h"
#include "checks/details.h"
#include "checks/message_view.h"
#include "json/object.h"
#include "json/reader.h"

namespace vantix::checks {
namespace {

// How many server/discover ids are remembered to recognise their replies.
constexpr std::size_t kMaxDiscoverIds = 64;
// How many listed versions are kept, and how long each may be.
constexpr std::size_t kMaxOffered = 32;
constexpr std::size_t kMaxVersionBytes = 64;
constexpr std::int64_t kUnsupportedVersionCode = -32022;

// The strings of `list` (a JSON array), as a bounded list of versions.
std::vector<std::string> version_list(const json::Value* list) {
  // A null or non-array `list` gives an empty result. Entries that are not strings or exceed
  // kMaxVersionBytes are skipped without using up a place, since the cap counts the versions kept.
  std::vector<std::string> versions;
  if (list == nullptr || !list->is_array()) return versions;
  for (const json::Value& version : list->as_array()) {
    if (versions.size() == kMaxOffered) break;
    if (version.is_string() && version.as_string().size() <= kMaxVersionBytes) {
      versions.push_back(version.as_string());
    }
  }
  return versions;
}

std::string json_list(const std::vector<std::string>& versions) {
  std::string list = "[";
  for (const std::string& version : versions) {
    // A size above 1 means something already follows the opening bracket, so two versions a and b
    // give ["a","b"] and no versions give [].
    if (list.size() > 1) list.push_back(',');
    list.append(json_string(version));
  }
  return list + "]";
}

std::string plain_list(const std::vector<std::string>& versions) {
  std::string list;
  for (const std::string& version : versions) {
    if (!list.empty()) list.append(", ");
    list.append(version);
  }
  // An empty list still has to read as words inside the failure message.
  return list.empty() ? "none" : list;
}

}  // namespace

// Judges one modern request, then does the extra bookkeeping for server/discover. `view.meta` must
// not be null here, as it is dereferenced unchecked. At most one of the two failures is reported
// per request: the version is compared with the offered list only when the protocol fields are not
// malformed.
void ClientChecks::modern_request(const MessageView& view, const RequestKey& request,
                                  double t) {
  const std::string& method = request.method;
  ++modern_requests_;
  const std::string line = std::to_string(view.line);
  const stub::RequestMeta& meta = *view.meta;
  const stub::MetaVerdict verdict =
      stub::judge_request_meta(meta, stub::supported_versions(era_));
  if (verdict == stub::MetaVerdict::malformed) {
    fail(RuleId::modern_meta,
         Details().add("line", view.line).add_string("method", excerpt(method)).object(),
         "line " + line + ": " + excerpt(method) + ": " +
             excerpt(stub::malformed_meta_message(meta), 240),
         t);
  } else if (offered_seen_ &&
             std::find(offered_.begin(), offered_.end(), meta.protocol_version_content) ==
                 offered_.end()) {
    // Reached only once a list has been seen, so a version named before the stub listed any is not
    // held against the client. After an empty list, any version named fails.
    fail(RuleId::modern_version_offered,
         Details()
             .add("line", view.line)
             .add_string("protocolVersion", excerpt(meta.protocol_version_content))
             .add_json("offered", json_list(offered_))
             .object(),
         "line " + line + " names protocol version " + excerpt(meta.protocol_version_content) +
             ", which the stub did not offer (" + plain_list(offered_) + ")",
         t);
  }
  // A failure above does not end the method, so a malformed server/discover is still counted and
  // its id remembered.
  if (method != "server/discover") return;
  ++discovers_;
  // Several discovers sent before the first result draw no warning. The count already includes
  // this request, so the earliest warning reports 2.
  if (discover_answered_) {
    warn(RuleId::discover_once,
         Details().add("line", view.line).add("discovers", discovers_).object(),
         "line " + line +
             ": server/discover again, after a discover result (the era holds for the "
             "life of the process)");
  }
  // Replies take their ids out again, so the bound applies to ids still waiting. Past 64, an id is
  // not stored and a result carrying it will not be recognised as a discover result.
  if (discover_ids_.size() < kMaxDiscoverIds) discover_ids_.insert(request.id);
}

void ClientChecks::initialize_after_modern(const MessageView& view, double t) {
  // The string doubles as a flag: empty until a reply has shown the stub to be modern, then the
  // wording used in the message.
  if (modern_answer_.empty()) return;
  fail(RuleId::no_initialize_after_modern, Details().add("line", view.line).object(),
       "line " + std::to_string(view.line) + ": initialize after " + modern_answer_ +
           " showed the stub to be modern",
       t);
}

// A reply of the stub's: a discover result, or error -32022, lists the
// versions it supports and shows it to be modern.
void ClientChecks::modern_reply(std::string_view text, const std::string& id) {
  // The id is forgotten whatever the reply holds, so a later reply with the same id is not taken
  // for a discover result.
  const bool discover = discover_ids_.erase(id) > 0;
  // A cheap text search spares other replies the parse. It can also match inside a result or a
  // string, so the code member itself is checked further down.
  if (!discover && text.find("-32022") == std::string_view::npos) return;
  const std::optional<json::Value> reply = json::parse_json_text(text);
  if (!reply) return;
  if (const json::Value* result = json::object_get(*reply, "result");
      discover && result != nullptr) {
    // From here on another server/discover draws a warning, while a discover answered by an error
    // leaves this unset.
    discover_answered_ = true;
    offered_ = version_list(json::object_get(*result, "supportedVersions"));
    offered_seen_ = true;
    if (modern_answer_.empty()) modern_answer_ = "a server/discover result";
    return;
  }
  const json::Value* error = json::object_get(*reply, "error");
  const json::Value* code = error != nullptr ? json::object_get(*error, "code") : nullptr;
  // The kind is tested before the number is read, so a code written as the string "-32022" does
  // not count.
  if (code == nullptr || code->kind() != json::Kind::number ||
      code->number_kind() != json::NumberKind::negative_integer ||
      code->as_negative() != kUnsupportedVersionCode) {
    return;
  }
  const json::Value* data = json::object_get(*error, "data");
  // The newest list replaces the earlier one. Without `data` or its `supported` member the list
  // becomes empty, yet still counts as seen.
  offered_ = version_list(data != nullptr ? json::object_get(*data, "supported") : nullptr);
  offered_seen_ = true;
  // The first modern answer keeps its wording, even when the other sort follows.
  if (modern_answer_.empty()) modern_answer_ = "error -32022";
}

// Settles a rule at its end: skipped with a reason when the session never put it to the test,
// passed with its evidence otherwise. Other rule ids are left untouched.
void ClientChecks::finish_modern_rule(RuleId id, double t) {
  const auto skip = [&](std::string_view reason) {
    decide(id, Status::skipped, Details().add_string("reason", reason).object(), {}, t);
  };
  switch (id) {
    case RuleId::modern_meta:
    case RuleId::modern_version_offered:
      if (modern_requests_ == 0) return skip("no request was served as modern");
      return pass(id, Details().add("modernRequests", modern_requests_).object(), t);
    case RuleId::discover_once:
      if (discovers_ == 0) return skip("the client sent no server/discover");
      return pass(id, Details().add("discovers", discovers_).object(), t);
    case RuleId::no_initialize_after_modern:
      if (modern_answer_.empty()) {
        return skip("the stub gave no modern answer (a server/discover result or error -32022)");
      }
      return pass(id, Details().add_string("modernAnswer", modern_answer_).object(), t);
    default:
      return;
  }
}

}  // namespace vantix::checks
