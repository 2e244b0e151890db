#include "checks/client_checks.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "checks/details.h"
#include "checks/message_view.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"
#include "stub/request.h"
#include "stub/request_meta.h"

namespace vantix::checks {

using json::Value;

namespace {

constexpr std::string_view kBase = "https://modelcontextprotocol.io/specification/2025-06-18/";

constexpr std::array<Rule, kRuleCount> kRules = {{
    {"initialize-first",
     "The first message the client sends is initialize (a ping may come before it).",
     "lifecycle-initialization", "basic/lifecycle#initialization"},
    {"initialize-params",
     "initialize carries protocolVersion (a string), capabilities (an object) and clientInfo "
     "with a name and a version (strings).",
     "lifecycle-initialization", "basic/lifecycle#initialization"},
    {"initialized-sent",
     "After a successful initialize reply the client sends notifications/initialized, before "
     "any request other than ping.",
     "lifecycle-initialization", "basic/lifecycle#initialization"},
    {"no-requests-before-init-reply",
     "The client sends no request but ping before the initialize reply.",
     "lifecycle-initialization", "basic/lifecycle#initialization"},
    {"only-negotiated-capabilities",
     "The client requests nothing the stub did not declare: no resources/*, prompts/*, "
     "logging/* or completion/* request (the stub declares tools only).",
     "lifecycle-operation", "basic/lifecycle#operation"},
    {"jsonrpc-envelope",
     "Every message is a JSON-RPC 2.0 object: \"jsonrpc\":\"2.0\", a method that is a string, a "
     "request id that is a string or an integer (never null, a fraction, a boolean or a "
     "structure), a response with its id and exactly one of result and error.",
     "basic-messages", "basic#messages"},
    {"request-id-unique", "No request id is used twice in the session.", "basic-requests",
     "basic#requests"},
    {"notification-without-id", "A notification (notifications/*) carries no id.",
     "basic-notifications", "basic#notifications"},
    {"response-to-request",
     "A response the client sends answers a request the stub sent (its pings), once.",
     "basic-responses", "basic#responses"},
    {"no-batch", "The client sends no JSON array (no batch).", "basic-messages",
     "basic#messages"},
    {"utf8", "Every line the client writes is valid UTF-8.", "transports-stdio",
     "basic/transports#stdio"},
    {"framing",
     "One JSON text per line: no byte order mark, no Content-Length header, no message across "
     "several lines; CR LF line ends and blank lines are warned about.",
     "transports-stdio", "basic/transports#stdio"},
    {"answers-ping",
     "The client answers each ping of the stub with its id and an empty result, within 5000 "
     "ms.",
     "ping-behavior", "basic/utilities/ping#behavior-requirements"},
    {"cancel-valid",
     "notifications/cancelled names a request of the client's that is still unanswered, and "
     "never initialize.",
     "cancellation-behavior", "basic/utilities/cancellation#behavior-requirements"},
    {"cancel-on-timeout",
     "A request the stub never answers is cancelled before the session ends.",
     "lifecycle-timeouts", "basic/lifecycle#timeouts"},
    {"progress-token-unique",
     "A _meta.progressToken is a string or an integer, and not one of a request still "
     "unanswered.",
     "progress-flow", "basic/utilities/progress#progress-flow"},
    {"tools-refreshed", "After notifications/tools/list_changed the client sends tools/list.",
     "tools-list-changed", "server/tools#list-changed-notification"},
    {"version-disconnect",
     "After an initialize answer with a revision the client cannot speak (or an unsupported "
     "version error), the client sends no further request and closes the connection.",
     "lifecycle-version-negotiation", "basic/lifecycle#version-negotiation"},
    {"tool-call-valid",
     "tools/call names a tool of the list (echo) with arguments that match its inputSchema "
     "(an object with a string text).",
     "tools-calling", "server/tools#calling-tools"},
    {"shutdown",
     "The client ends the session by closing the stub's standard input first; a signal "
     "while input is still open is reported with the times.",
     "lifecycle-shutdown-stdio", "basic/lifecycle#stdio"},
    {"modern-meta",
     "Every request served as modern carries params._meta with "
     "io.modelcontextprotocol/protocolVersion (a string) and "
     "io.modelcontextprotocol/clientCapabilities (an object).",
     "versioning-protocol-version-negotiation",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
     "versioning#protocol-version-negotiation"},
    {"modern-version-offered",
     "Once the stub has listed the versions it supports (a server/discover result, or "
     "error -32022), every modern request names one of them.",
     "versioning-protocol-version-negotiation",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
     "versioning#protocol-version-negotiation"},
    {"discover-once",
     "The client probes with server/discover once per process: after a discover result "
     "the era is known for the life of the process.",
     "versioning-backward-compatibility",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
     "versioning#backward-compatibility-with-initialization-based-versions"},
    {"no-initialize-after-modern",
     "After a server/discover result or error -32022 (the stub is modern) the client never "
     "falls back to initialize.",
     "stdio-backward-compatibility",
     "https://modelcontextprotocol.io/specification/2026-07-28/basic/transports/"
     "stdio#backward-compatibility"},
}};

// Revisions a client can be expected to speak; an initialize answer with
// any other (and not the one the client asked for) is one it cannot.
constexpr std::array<std::string_view, 4> kKnownRevisions = {"2024-11-05", "2025-03-26",
                                                             "2025-06-18", "2025-11-25"};

bool is_integer(const Value& value) {
  return value.kind() == json::Kind::number && value.number_kind() != json::NumberKind::floating;
}

std::string_view kind_name(const Value& value) {
  switch (value.kind()) {
    case json::Kind::null:
      return "null";
    case json::Kind::boolean:
      return "a boolean";
    case json::Kind::number:
      return is_integer(value) ? "an integer" : "a fraction";
    case json::Kind::string:
      return "a string";
    case json::Kind::array:
      return "an array";
    default:
      return "an object";
  }
}

const std::string* string_member(const Value& object, std::string_view key) {
  const Value* member = json::object_get(object, key);
  return member != nullptr && member->is_string() ? &member->as_string() : nullptr;
}

bool starts_with_any(std::string_view method, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return method.starts_with(prefix); });
}

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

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

// An id or token, compacted JSON, as a details member: the JSON itself, or
// an excerpt of it as a string when it is too long to keep whole.
std::string json_or_excerpt(const std::string& json) {
  return json.size() <= kMaxRememberedIdBytes ? json : json_string(excerpt(json));
}

// The method and protocol fields of a parsed message, as the stub reads them
// to choose its era and judge the fields. The fields' texts stand only for
// the values' types (what the judgement looks at): "" when absent, a quote
// for a string, braces for an object, "0" for anything else.
stub::MetaRequest protocol_fields(const Value& message) {
  stub::MetaRequest read;
  if (const std::string* method = string_member(message, "method")) read.request.method = *method;
  const Value* params = json::object_get(message, "params");
  const Value* meta = params != nullptr ? json::object_get(*params, "_meta") : nullptr;
  if (meta == nullptr) return read;
  if (const Value* version = json::object_get(*meta, stub::kProtocolVersionKey)) {
    read.meta.protocol_version = version->is_string() ? R"("")" : "0";
    if (version->is_string()) read.meta.protocol_version_content = version->as_string();
  }
  if (const Value* capabilities = json::object_get(*meta, stub::kClientCapabilitiesKey)) {
    read.meta.client_capabilities = capabilities->is_object() ? "{}" : "0";
  }
  return read;
}

// The id of a reply of the stub's, read from the line's first bytes: the
// stub writes "jsonrpc" first and the id second, so a reply recorded cut (a
// padded one past 16 MiB) still shows whose it is. Nothing when the line
// does not start that way.
std::optional<std::string> leading_reply_id(std::string_view text) {
  constexpr std::string_view kPrefix = R"({"jsonrpc":"2.0","id":)";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  std::size_t end = 0;
  if (text.starts_with('"')) {
    for (end = 1; end < text.size() && text[end] != '"'; ++end) {
      if (text[end] == '\\') ++end;
    }
    ++end;  // past the closing quote
  } else {
    end = text.find(',');
  }
  if (end >= text.size() || text[end] != ',') return std::nullopt;
  const std::string_view rest = text.substr(end + 1);
  if (!rest.starts_with(R"("result":)") && !rest.starts_with(R"("error":)")) return std::nullopt;
  const std::optional<Value> id = json::parse_json_text(text.substr(0, end));
  if (!id) return std::nullopt;
  return json::to_compact_string(*id);
}

// The id of a result the stub wrote, when it stands in the line's first
// bytes as plainly as a client writes it (an integer, or a string without
// escapes): most of what the stub writes, known without reading the rest.
std::optional<std::string_view> plain_reply_id(std::string_view text) {
  constexpr std::string_view kPrefix = R"({"jsonrpc":"2.0","id":)";
  constexpr std::string_view kResult = R"(,"result":)";
  if (!text.starts_with(kPrefix)) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  std::size_t end = 0;
  if (text.starts_with('"')) {
    end = text.find_first_of("\"\\", 1);
    if (end == std::string_view::npos || text[end] != '"') return std::nullopt;
    ++end;
  } else {
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == 0 || (end > 1 && text[0] == '0')) return std::nullopt;
  }
  if (!text.substr(end).starts_with(kResult)) return std::nullopt;
  return text.substr(0, end);
}

}  // namespace


std::string_view status_name(Status status) noexcept {
  switch (status) {
    case Status::success:
      return "SUCCESS";
    case Status::failure:
      return "FAILURE";
    case Status::warning:
      return "WARNING";
    case Status::skipped:
      return "SKIPPED";
    default:
      return "INFO";
  }
}

const Rule& rule(RuleId id) noexcept { return kRules[static_cast<std::size_t>(id)]; }
std::string rule_url(RuleId id) {
  const std::string_view url = rule(id).reference_url;
  return url.starts_with("https://") ? std::string(url) : std::string(kBase) + std::string(url);
}

bool rule_applies(RuleId id, stub::Era era) noexcept {
  return era != stub::Era::legacy || static_cast<std::size_t>(id) < kLegacyRuleCount;
}
const std::array<Rule, kRuleCount>& rules() noexcept { return kRules; }

ClientChecks::ClientChecks() = default;

std::vector<CheckResult> ClientChecks::take_decided() { return std::exchange(decided_, {}); }

void ClientChecks::decide(RuleId id, Status status, std::string details, std::string message,
                          double t) {
  Open& open = state(id);
  if (open.decided) return;
  open.decided = true;
  decided_.push_back(CheckResult{id, status, std::move(details), std::move(message), t});
}

void ClientChecks::fail(RuleId id, std::string details, std::string message, double t) {
  Open& open = state(id);
  ++open.occurrences;
  decide(id, Status::failure, std::move(details), std::move(message), t);
}

void ClientChecks::warn(RuleId id, std::string details, std::string message) {
  Open& open = state(id);
  ++open.occurrences;
  if (open.decided || open.warned == Status::warning) return;
  open.warned = Status::warning;
  open.warning_details = std::move(details);
  open.warning_message = std::move(message);
}

void ClientChecks::pass(RuleId id, std::string details, double t) {
  decide(id, Status::success, std::move(details), {}, t);
}

bool ClientChecks::remember_id(const std::string& id) {
  if (id.size() > kMaxRememberedIdBytes || ids_.size() >= kMaxRememberedIds) {
    ++ids_not_remembered_;
    return true;
  }
  return ids_.insert(id).second;
}

// The request read before this line got no reply while it was handled: it
// joins the unanswered ones.
void ClientChecks::settle_current_request() {
  if (!current_pending_) return;
  current_pending_ = false;
  if (unanswered_.size() >= kMaxUnanswered) {
    ++unanswered_not_remembered_;
    return;
  }
  std::string id = current_.id;
  unanswered_.insert_or_assign(std::move(id), std::move(current_));
}

void ClientChecks::client_line(const ClientLine& line, double t) {
  if (finished_) return;
  settle_current_request();
  const std::uint64_t number = ++lines_;
  if (line.before_initialize_reply) early_bytes_seen_ = true;
  if (!line.valid_utf8) {
    fail(RuleId::utf8, Details().add("line", number).object(),
         "line " + std::to_string(number) + " is not valid UTF-8", t);
    return;
  }
  if (line.crlf) {
    warn(RuleId::framing, Details().add("line", number).object(),
         "line " + std::to_string(number) + " ends with CR LF");
  }
  if (is_blank(line.text)) {
    warn(RuleId::framing, Details().add("line", number).object(),
         "line " + std::to_string(number) + " is blank");
    return;
  }
  if (line.text.starts_with("\xEF\xBB\xBF")) {
    fail(RuleId::framing, Details().add("line", number).object(),
         "line " + std::to_string(number) + " starts with a byte order mark", t);
    return;
  }
  if (starts_with_content_length(line.text)) {
    fail(RuleId::framing,
         Details().add("line", number).add_string("text", excerpt(line.text)).object(),
         "line " + std::to_string(number) + " is a Content-Length header", t);
    return;
  }
  const std::optional<Value> value = json::parse_json_text(line.text);
  if (!value) {
    fail(RuleId::framing,
         Details().add("line", number).add_string("text", excerpt(line.text)).object(),
         "line " + std::to_string(number) +
             " is not one JSON text (a message across several lines, or not JSON)",
         t);
    return;
  }
  if (value->is_array()) {
    fail(RuleId::no_batch, Details().add("line", number).object(),
         "line " + std::to_string(number) + " is a JSON array (a batch)", t);
    return;
  }
  if (!value->is_object()) {
    fail(RuleId::jsonrpc_envelope, Details().add("line", number).object(),
         "line " + std::to_string(number) + " is " + std::string(kind_name(*value)) +
             ", not a message object",
         t);
    return;
  }
  MessageView view{*value, number, line.before_initialize_reply};
  stub::MetaRequest read;
  if (era_ != stub::Era::legacy) {
    read = protocol_fields(*value);
    view.modern = stub::served_as_modern(era_, read);
    view.meta = &read.meta;
  }
  message(view, t);
}

void ClientChecks::message(const MessageView& view, double t) {
  ++messages_;
  const Value& message = view.value;
  const std::string line = std::to_string(view.line);
  const std::string* version = string_member(message, "jsonrpc");
  if (version == nullptr || *version != "2.0") {
    fail(RuleId::jsonrpc_envelope, Details().add("line", view.line).object(),
         "line " + line + R"( lacks "jsonrpc":"2.0")", t);
  }
  const Value* method = json::object_get(message, "method");
  if (method != nullptr && !method->is_string()) {
    fail(RuleId::jsonrpc_envelope, Details().add("line", view.line).object(),
         "line " + line + ": method is " + std::string(kind_name(*method)) + ", not a string", t);
    return;
  }
  const bool has_id = json::object_get(message, "id") != nullptr;
  if (method == nullptr) {
    response(view, t);
    return;
  }
  const std::string& name = method->as_string();
  if (!view.modern) legacy_message_seen_ = true;
  if (!view.modern && !first_message_seen_ && !(has_id && name == "ping")) {
    first_message_seen_ = true;
    if (name == "initialize" && has_id) {
      pass(RuleId::initialize_first, Details().add("line", view.line).object(), t);
    } else {
      fail(RuleId::initialize_first,
           Details().add("line", view.line).add_string("method", excerpt(name)).object(),
           "the first message is " + excerpt(name) + ", not initialize", t);
    }
  }
  if (name.starts_with("notifications/") && has_id) {
    fail(RuleId::notification_without_id,
         Details().add("line", view.line).add_string("method", excerpt(name)).object(),
         "line " + line + ": notification " + excerpt(name) + " carries an id", t);
  }
  if (has_id) {
    request(view, t);
  } else {
    notification(view, t);
  }
}

void ClientChecks::request(const MessageView& view, double t) {
  ++requests_;
  const Value& message = view.value;
  const std::string line = std::to_string(view.line);
  const std::string& method = json::object_get(message, "method")->as_string();
  const Value& id_value = *json::object_get(message, "id");
  if (!id_value.is_string() && !is_integer(id_value)) {
    fail(RuleId::jsonrpc_envelope,
         Details().add("line", view.line).add_string("method", excerpt(method)).object(),
         "line " + line + ": the request id is " + std::string(kind_name(id_value)), t);
  }
  const std::string id = json::to_compact_string(id_value);
  if (!remember_id(id)) {
    fail(RuleId::request_id_unique,
         Details().add("line", view.line).add_json("id", json_or_excerpt(id)).object(),
         "line " + line + " reuses the request id " + excerpt(id), t);
  }
  if (starts_with_any(method, {"resources/", "prompts/", "logging/", "completion/"})) {
    fail(RuleId::only_negotiated_capabilities,
         Details().add("line", view.line).add_string("method", excerpt(method)).object(),
         "line " + line + " requests " + excerpt(method) + ", which the stub did not declare",
         t);
  }
  if (view.modern) modern_request(view, {.method = method, .id = id}, t);
  if (method == "initialize" && era_ != stub::Era::legacy) initialize_after_modern(view, t);
  const bool ping = method == "ping";
  const bool legacy = !view.modern;  // the handshake's rules: legacy messages only
  if (legacy && !ping && method != "initialize" &&
      (view.before_initialize_reply || (initialize_read_ && !initialize_replied_))) {
    warn(RuleId::no_requests_before_init_reply,
         Details().add("line", view.line).add_string("method", excerpt(method)).object(),
         "line " + line + ": " + excerpt(method) + " sent before the initialize reply");
  }
  if (legacy && !ping && initialize_succeeded_ && !state(RuleId::initialized_sent).decided) {
    if (initialized_seen_) {
      pass(RuleId::initialized_sent, Details().add("line", view.line).object(), t);
    } else {
      fail(RuleId::initialized_sent,
           Details().add("line", view.line).add_string("method", excerpt(method)).object(),
           "line " + line + ": " + excerpt(method) + " sent before notifications/initialized",
           t);
    }
  }
  if (legacy && unsupported_version_answered_ && method != "initialize") {
    warn(RuleId::version_disconnect,
         Details()
             .add("line", view.line)
             .add_string("method", excerpt(method))
             .add_string("answeredVersion", excerpt(answered_version_))
             .object(),
         "line " + line + ": " + excerpt(method) + " sent after an unsupported revision");
  }

  const Value* params = json::object_get(message, "params");
  std::string token;
  if (const Value* meta = params != nullptr ? json::object_get(*params, "_meta") : nullptr) {
    if (const Value* progress = json::object_get(*meta, "progressToken")) {
      ++progress_tokens_;
      token = json::to_compact_string(*progress);
      if (!progress->is_string() && !is_integer(*progress)) {
        fail(RuleId::progress_token_unique, Details().add("line", view.line).object(),
             "line " + line + ": the progress token is " + std::string(kind_name(*progress)), t);
      } else {
        for (const auto& [other_id, other] : unanswered_) {
          if (other.progress_token == token && !other.cancelled) {
            fail(RuleId::progress_token_unique,
                 Details()
                     .add("line", view.line)
                     .add_json("progressToken", json_or_excerpt(token))
                     .add("activeRequestLine", other.message)
                     .object(),
                 "line " + line + " reuses the progress token " + excerpt(token) +
                     " of the unanswered request of line " + std::to_string(other.message),
                 t);
            break;
          }
        }
      }
    }
  }

  if (method == "tools/list" && list_changed_sent_) tools_refreshed_ = true;
  if (method == "tools/call") {
    ++tool_calls_;
    const std::string* tool = params != nullptr ? string_member(*params, "name") : nullptr;
    const Value* arguments = params != nullptr ? json::object_get(*params, "arguments") : nullptr;
    std::string problem;
    if (tool == nullptr) {
      problem = "params.name is missing or not a string";
    } else if (*tool != "echo") {
      problem = "names the tool " + excerpt(*tool) + ", which tools/list does not list";
    } else if (arguments == nullptr || !arguments->is_object()) {
      problem = "arguments is missing or not an object";
    } else if (string_member(*arguments, "text") == nullptr) {
      problem = "arguments.text is missing or not a string";
    }
    if (!problem.empty()) {
      fail(RuleId::tool_call_valid, Details().add("line", view.line).object(),
           "line " + line + ": tools/call " + problem, t);
    }
  }
  if (legacy && method == "initialize" && !initialize_read_) {
    initialize_read_ = true;
    initialize_id_ = id;
    initialize_message_ = view.line;
    std::string problem;
    const Value* version = params != nullptr ? json::object_get(*params, "protocolVersion") : nullptr;
    const Value* capabilities =
        params != nullptr ? json::object_get(*params, "capabilities") : nullptr;
    const Value* info = params != nullptr ? json::object_get(*params, "clientInfo") : nullptr;
    if (params == nullptr || !params->is_object()) {
      problem = "params is missing or not an object";
    } else if (version == nullptr || !version->is_string()) {
      problem = "protocolVersion is missing or not a string";
    } else if (capabilities == nullptr || !capabilities->is_object()) {
      problem = "capabilities is missing or not an object";
    } else if (info == nullptr || !info->is_object()) {
      problem = "clientInfo is missing or not an object";
    } else if (string_member(*info, "name") == nullptr) {
      problem = "clientInfo.name is missing or not a string";
    } else if (string_member(*info, "version") == nullptr) {
      problem = "clientInfo.version is missing or not a string";
    }
    if (version != nullptr && version->is_string()) requested_version_ = version->as_string();
    if (problem.empty()) {
      pass(RuleId::initialize_params, Details().add("line", view.line).object(), t);
    } else {
      fail(RuleId::initialize_params, Details().add("line", view.line).object(),
           "line " + line + ": initialize " + problem, t);
    }
  }
  current_pending_ = true;
  current_ = Unanswered{id, excerpt(method), view.line, t, std::move(token), false};
}

void ClientChecks::notification(const MessageView& view, double t) {
  const Value& message = view.value;
  const std::string line = std::to_string(view.line);
  const std::string& method = json::object_get(message, "method")->as_string();
  if (method == "notifications/initialized") {
    initialized_seen_ = true;
    return;
  }
  if (method != "notifications/cancelled") return;
  ++cancellations_;
  const Value* params = json::object_get(message, "params");
  const Value* request_id = params != nullptr ? json::object_get(*params, "requestId") : nullptr;
  if (request_id == nullptr) {
    fail(RuleId::cancel_valid, Details().add("line", view.line).object(),
         "line " + line + ": notifications/cancelled without params.requestId", t);
    return;
  }
  const std::string id = json::to_compact_string(*request_id);
  Details details;
  details.add("line", view.line).add_json("requestId", json_or_excerpt(id));
  if (initialize_read_ && id == initialize_id_) {
    fail(RuleId::cancel_valid, details.object(), "line " + line + " cancels initialize", t);
    return;
  }
  if (current_pending_ && current_.id == id) settle_current_request();
  if (auto found = unanswered_.find(id); found != unanswered_.end()) {
    found->second.cancelled = true;
    return;
  }
  if (id.size() <= kMaxRememberedIdBytes && ids_.contains(id)) {
    warn(RuleId::cancel_valid, details.object(),
         "line " + line + " cancels request " + excerpt(id) +
             ", already answered (allowed when the reply crossed the cancellation)");
    return;
  }
  if (ids_not_remembered_ > 0) return;  // it may be one of those not remembered
  fail(RuleId::cancel_valid, details.object(),
       "line " + line + " cancels request " + excerpt(id) + ", which the client never sent", t);
}

void ClientChecks::response(const MessageView& view, double t) {
  const Value& message = view.value;
  const std::string line = std::to_string(view.line);
  const Value* id_value = json::object_get(message, "id");
  const Value* result = json::object_get(message, "result");
  const Value* error = json::object_get(message, "error");
  if (id_value == nullptr) {
    fail(RuleId::jsonrpc_envelope, Details().add("line", view.line).object(),
         "line " + line + " has neither method nor id", t);
    return;
  }
  if ((result == nullptr) == (error == nullptr)) {
    fail(RuleId::jsonrpc_envelope, Details().add("line", view.line).object(),
         "line " + line + ": a response needs exactly one of result and error", t);
  }
  if (error != nullptr) {
    const Value* code = json::object_get(*error, "code");
    if (!error->is_object() || code == nullptr || !is_integer(*code) ||
        string_member(*error, "message") == nullptr) {
      fail(RuleId::jsonrpc_envelope, Details().add("line", view.line).object(),
           "line " + line + ": an error needs an integer code and a string message", t);
    }
  }
  if (!first_message_seen_ && era_ != stub::Era::modern) {
    first_message_seen_ = true;
    fail(RuleId::initialize_first, Details().add("line", view.line).object(),
         "the first message is a response, not initialize", t);
  }
  const std::string id = json::to_compact_string(*id_value);
  const auto ping = pings_pending_.find(id);
  if (ping == pings_pending_.end()) {
    fail(RuleId::response_to_request,
         Details().add("line", view.line).add_json("id", json_or_excerpt(id)).object(),
         "line " + line + " answers " + excerpt(id) + ", which the stub never asked (or asked once)",
         t);
    return;
  }
  const double waited = t - ping->second;
  pings_pending_.erase(ping);
  ++pings_answered_;
  Details details;
  details.add("line", view.line).add_json("id", json_or_excerpt(id)).add("answeredAfterMs", waited);
  if (error != nullptr) {
    fail(RuleId::answers_ping, details.object(),
         "line " + line + " answers the ping " + excerpt(id) + " with an error", t);
  } else if (result == nullptr || !result->is_object() || !result->as_object().empty()) {
    fail(RuleId::answers_ping, details.object(),
         "line " + line + " answers the ping " + excerpt(id) + " with a result other than {}", t);
  } else if (waited > kPingAnswerBoundMs) {
    fail(RuleId::answers_ping, details.object(),
         "the ping " + excerpt(id) + " was answered after " + milliseconds_text(waited) + " ms",
         t);
  }
}

void ClientChecks::server_line(std::string_view text, double t, bool cut) {
  initialize_reply_just_written_ = false;
  if (finished_) return;
  if (cut) {
    // Only the reply's first bytes are at hand; its id is among them.
    if (const std::optional<std::string> id = leading_reply_id(text)) {
      if (current_pending_ && current_.id == *id) {
        current_pending_ = false;
      } else {
        unanswered_.erase(*id);
      }
      if (initialize_read_ && *id == initialize_id_) initialize_replied_ = true;
    }
    return;
  }
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (const std::optional<std::string_view> plain = plain_reply_id(text)) {
    const std::string id(*plain);
    const bool read_further = (initialize_read_ && id == initialize_id_) || discover_ids_.contains(id);
    if (!read_further) {
      if (current_pending_ && current_.id == id) {
        current_pending_ = false;
      } else {
        unanswered_.erase(id);
      }
      return;
    }
  }
  const std::optional<stub::Request> written = stub::read_request(text);
  if (!written || written->id.empty()) {
    if (written && written->method == "notifications/tools/list_changed") {
      list_changed_sent_ = true;
      list_changed_t_ = t;
      tools_refreshed_ = false;
    }
    return;
  }
  const std::string id(written->id);
  if (written->method == "ping") {
    ++pings_sent_;
    if (pings_pending_.size() < kMaxPings) pings_pending_.emplace(id, t);
    return;
  }
  if (!written->method.empty()) return;
  if (current_pending_ && current_.id == id) {
    current_pending_ = false;
  } else {
    unanswered_.erase(id);
  }
  if (era_ != stub::Era::legacy) modern_reply(text, id);
  if (initialize_read_ && !initialize_replied_ && id == initialize_id_) {
    initialize_replied_ = true;
    initialize_reply_just_written_ = true;
    const std::optional<Value> reply = json::parse_json_text(text);
    const Value* result = reply ? json::object_get(*reply, "result") : nullptr;
    const Value* error = reply ? json::object_get(*reply, "error") : nullptr;
    if (result != nullptr) {
      initialize_succeeded_ = true;
      const std::string* version = string_member(*result, "protocolVersion");
      answered_version_ = version != nullptr ? *version : std::string();
      const bool known =
          std::find(kKnownRevisions.begin(), kKnownRevisions.end(), answered_version_) !=
          kKnownRevisions.end();
      if (!known && answered_version_ != requested_version_) {
        unsupported_version_answered_ = true;
        initialize_succeeded_ = false;
      }
    } else if (error != nullptr) {
      const Value* code = json::object_get(*error, "code");
      const std::string* message = string_member(*error, "message");
      if (code != nullptr && is_integer(*code) && code->number_kind() == json::NumberKind::negative_integer &&
          code->as_negative() == -32602 && message != nullptr &&
          *message == "Unsupported protocol version") {
        unsupported_version_answered_ = true;
        answered_version_ = "(error -32602)";
      }
    }
  }
}

void ClientChecks::fault_struck(std::string_view action, std::uint64_t message, double) {
  if (action == "delay" && message != 0 && message == lines_ && current_pending_ &&
      initialize_read_ && current_.id == initialize_id_ && !initialize_replied_) {
    initialize_delayed_ = true;
  }
}

void ClientChecks::input_ended(bool closed_by_client, double t) {
  if (finished_) return;
  input_closed_ = closed_by_client;
  eof_t_ = t;
  finish(t, closed_by_client, {});
}

void ClientChecks::signal_arrived(std::string_view name, bool ignored, double t) {
  if (first_signal_.empty()) {
    first_signal_ = std::string(name);
    signal_t_ = t;
  }
  if (ignored) return;
  if (finished_) {
    end_after_input(t);  // input closed first, then the signal: the escalation asked for
    return;
  }
  finish(t, false, name);
}

void ClientChecks::stub_ended_session(double t) {
  if (finished_) {
    end_after_input(t);
    return;
  }
  finish(t, false, {});
}

// The process ends after the client closed its input: the shutdown check,
// left open at the end of input, is kept. A process killed (SIGKILL) before
// it could exit never gets here; the journal then has no shutdown check, and
// the report program decides it from the times it recorded.
void ClientChecks::end_after_input(double t) {
  if (state(RuleId::shutdown).decided || !input_closed_) return;
  Details details;
  details.add("eofAtMs", eof_t_);
  if (signal_t_ >= 0) details.add_string("signal", first_signal_).add("signalAtMs", signal_t_);
  pass(RuleId::shutdown, details.object(), t);
}

void ClientChecks::finish(double t, bool closed_by_client, std::string_view signal) {
  settle_current_request();
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    const auto id = static_cast<RuleId>(i);
    Open& open = state(id);
    if (open.decided || !rule_applies(id, era_)) continue;
    // Closed by the client: kept open until the process ends (see end_after_input).
    if (id == RuleId::shutdown && closed_by_client) continue;
    if (open.warned == Status::warning) {
      decide(id, Status::warning, open.warning_details, open.warning_message, t);
      continue;
    }
    finish_rule(id, t, closed_by_client, signal);
  }
  finished_ = true;
}

void ClientChecks::finish_rule(RuleId id, double t, bool closed_by_client,
                               std::string_view signal) {
  const auto skip = [&](std::string_view reason) {
    decide(id, Status::skipped, Details().add_string("reason", reason).object(), {}, t);
  };
  switch (id) {
    case RuleId::initialize_first:
      if (era_ == stub::Era::modern) return skip("the modern era has no initialize");
      if (messages_ > 0 && !legacy_message_seen_) {
        return skip("every message was served as modern");
      }
      return skip("the client sent no message");
    case RuleId::initialize_params:
      return skip("the client sent no initialize request");
    case RuleId::initialized_sent:
      if (unsupported_version_answered_) {
        return skip("initialize was answered with a revision the client cannot speak");
      }
      if (!initialize_succeeded_) return skip("no initialize request was answered with a result");
      if (initialized_seen_) return pass(id, "{}", t);
      return fail(id, "{}", "notifications/initialized was never sent", t);
    case RuleId::no_requests_before_init_reply:
      if (initialize_delayed_ || early_bytes_seen_) return pass(id, "{}", t);
      return skip("add the fault initialize:delay:200 to give the client time to send early");
    case RuleId::only_negotiated_capabilities:
    case RuleId::request_id_unique:
      return pass(id,
                  Details()
                      .add("requests", requests_)
                      .add("idsRemembered", static_cast<std::uint64_t>(ids_.size()))
                      .add("idsNotRemembered", ids_not_remembered_)
                      .object(),
                  t);
    case RuleId::jsonrpc_envelope:
    case RuleId::notification_without_id:
    case RuleId::response_to_request:
    case RuleId::no_batch:
      return pass(id, Details().add("messages", messages_).object(), t);
    case RuleId::utf8:
    case RuleId::framing:
      return pass(id, Details().add("lines", lines_).object(), t);
    case RuleId::answers_ping:
      if (pings_sent_ == 0) return skip("add the fault tools/call:ping (or initialize:ping)");
      if (!pings_pending_.empty()) {
        const auto& [ping, sent] = *pings_pending_.begin();
        return fail(id,
                    Details().add_json("id", json_or_excerpt(ping)).add("sentAtMs", sent).object(),
                    "the ping " + excerpt(ping) + " was never answered", t);
      }
      return pass(id, Details().add("pings", pings_answered_).object(), t);
    case RuleId::cancel_valid:
      if (cancellations_ == 0) {
        return skip("the client cancelled nothing; add tools/call:drop and a client timeout");
      }
      return pass(id, Details().add("cancellations", cancellations_).object(), t);
    case RuleId::cancel_on_timeout: {
      std::uint64_t open_requests = 0;
      const Unanswered* first = nullptr;
      for (const auto& [request_id, request] : unanswered_) {
        if (request.id == initialize_id_ && initialize_read_) continue;  // never cancelled
        ++open_requests;
        if (!request.cancelled && (first == nullptr || request.message < first->message)) {
          first = &request;
        }
      }
      if (open_requests == 0) return skip("add the fault tools/call:drop or tools/call:stall");
      if (first == nullptr) return pass(id, Details().add("cancelled", open_requests).object(), t);
      return decide(id, Status::warning,
                    Details()
                        .add("line", first->message)
                        .add_json("id", json_or_excerpt(first->id))
                        .add_string("method", first->method)
                        .add("sentAtMs", first->t)
                        .object(),
                    "request " + excerpt(first->id) + " (" + first->method + ", line " +
                        std::to_string(first->message) +
                        ") was never answered and never cancelled",
                    t);
    }
    case RuleId::progress_token_unique:
      if (progress_tokens_ == 0) return skip("no request carried _meta.progressToken");
      return pass(id, Details().add("progressTokens", progress_tokens_).object(), t);
    case RuleId::tools_refreshed:
      if (!list_changed_sent_) return skip("add the fault tools/call:list-changed");
      if (tools_refreshed_) return pass(id, "{}", t);
      return decide(id, Status::info, Details().add("listChangedAtMs", list_changed_t_).object(),
                    "no tools/list after notifications/tools/list_changed", t);
    case RuleId::version_disconnect:
      if (!unsupported_version_answered_) {
        return skip("add the fault initialize:version:1999-01-01 or initialize:reject-version");
      }
      if (closed_by_client) {
        return pass(id, Details().add_string("answeredVersion", excerpt(answered_version_)).object(),
                    t);
      }
      return decide(id, Status::warning,
                    Details().add_string("answeredVersion", excerpt(answered_version_)).object(),
                    "the client did not close the connection after an unsupported revision", t);
    case RuleId::tool_call_valid:
      if (tool_calls_ == 0) return skip("the client sent no tools/call");
      return pass(id, Details().add("calls", tool_calls_).object(), t);
    case RuleId::shutdown: {
      Details details;
      if (eof_t_ >= 0) details.add("eofAtMs", eof_t_);
      if (signal_t_ >= 0) details.add_string("signal", first_signal_).add("signalAtMs", signal_t_);
      if (closed_by_client) return pass(id, details.object(), t);
      if (!signal.empty() || signal_t_ >= 0) {
        return decide(id, Status::warning, details.object(),
                      first_signal_ + " arrived while standard input was still open", t);
      }
      if (eof_t_ >= 0) return skip("the stub stopped reading (a line not UTF-8, or a failed read)");
      return skip("the stub ended the session itself (a fault or --exit-after-list)");
    }
    default:
      return finish_modern_rule(id, t);
  }
}

}  // namespace vantix::checks
