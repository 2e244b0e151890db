// The dispatcher: reads each line once, keeps the shared facts, and hands
// each event to the rule units that listen for it (checks/rules/).
#include "checks/client_checks.h"

#include <optional>
#include <utility>

#include "checks/client_message.h"
#include "checks/details.h"
#include "checks/rule_unit.h"
#include "checks/rules/catalogue.h"
#include "checks/session_context.h"
#include "json/reader.h"
#include "json/writer.h"
#include "stub/request.h"

namespace vantix::checks {
namespace {

constexpr std::string_view kBase = "https://modelcontextprotocol.io/specification/2025-06-18/";

std::string full_url(std::string_view url) {
  return url.starts_with("https://") ? std::string(url) : std::string(kBase) + std::string(url);
}

std::uint8_t era_bit(stub::Era era) noexcept {
  switch (era) {
    case stub::Era::modern:
      return kModernEra;
    case stub::Era::dual:
      return kDualEra;
    default:
      return kLegacyEra;
  }
}

const RuleDefinition& definition(RuleId id) noexcept {
  return *rule_units::catalogue()[static_cast<std::size_t>(id)];
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Why a modern rule is skipped for a client that spoke only the legacy era:
// the revision its initialize asked for, whichever legacy one that was.
std::string legacy_only_reason(const SessionContext& session) {
  std::string reason = "the client speaks only the legacy era";
  if (session.first_initialize_version.empty()) return reason;
  return reason + " (its initialize asked for " + excerpt(session.first_initialize_version) + ")";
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
  const std::optional<json::Value> id = json::parse_json_text(text.substr(0, end));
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

const Rule& rule(RuleId id) noexcept { return definition(id).rule; }
std::string rule_url(RuleId id) { return full_url(rule(id).reference_url); }
std::string also_url(RuleId id) {
  const Reference& also = rule(id).also;
  return also.id.empty() ? std::string() : full_url(also.url);
}

bool rule_applies(RuleId id, stub::Era era) noexcept {
  return (rule(id).eras & era_bit(era)) != 0;
}

std::size_t rule_count(stub::Era era) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    if (rule_applies(static_cast<RuleId>(i), era)) ++count;
  }
  return count;
}

const std::array<Rule, kRuleCount>& rules() noexcept {
  static const std::array<Rule, kRuleCount> kRules = [] {
    std::array<Rule, kRuleCount> all{};
    for (std::size_t i = 0; i < kRuleCount; ++i) all[i] = rule_units::catalogue()[i]->rule;
    return all;
  }();
  return kRules;
}

// The units, where each rule stands, and who listens to what (the rules of
// the session's era only).
namespace {

// The rules that listen for one kind of event, in catalogue order. In place:
// it is filled before the first reply, and no rule is listed twice.
class Listeners {
 public:
  void clear() noexcept { count_ = 0; }
  void add(RuleId id) noexcept { ids_[count_++] = id; }
  const RuleId* begin() const noexcept { return ids_.data(); }
  const RuleId* end() const noexcept { return ids_.data() + count_; }

 private:
  std::array<RuleId, kRuleCount> ids_{};
  std::size_t count_ = 0;
};

}  // namespace

struct ClientChecks::Units {
  std::array<std::unique_ptr<RuleUnit>, kRuleCount> units;
  std::array<RuleState, kRuleCount> states{};
  Listeners client_listeners;
  Listeners server_listeners;
  Listeners fault_listeners;

  void listen(stub::Era era) noexcept {
    client_listeners.clear();
    server_listeners.clear();
    fault_listeners.clear();
    for (std::size_t i = 0; i < kRuleCount; ++i) {
      const auto id = static_cast<RuleId>(i);
      if (!rule_applies(id, era)) continue;
      const std::uint8_t events = definition(id).events;
      if ((events & kClientLines) != 0) client_listeners.add(id);
      if ((events & kServerLines) != 0) server_listeners.add(id);
      if ((events & kFaults) != 0) fault_listeners.add(id);
    }
  }
};

ClientChecks::ClientChecks()
    : context_(std::make_unique<SessionContext>()), units_(std::make_unique<Units>()) {
  for (std::size_t i = 0; i < kRuleCount; ++i) units_->units[i] = rule_units::catalogue()[i]->make();
  units_->listen(context_->era);
}

ClientChecks::~ClientChecks() = default;
ClientChecks::ClientChecks(ClientChecks&&) noexcept = default;
ClientChecks& ClientChecks::operator=(ClientChecks&&) noexcept = default;

void ClientChecks::set_era(stub::Era era) noexcept {
  context_->era = era;
  units_->listen(era);
}

bool ClientChecks::initialize_reply_just_written() const noexcept {
  return context_->initialize_reply_just_written;
}

bool ClientChecks::awaiting_initialize_reply() const noexcept {
  return context_->initialize_read && !context_->initialize_replied;
}

bool ClientChecks::initialize_read() const noexcept { return context_->initialize_read; }

std::vector<CheckResult> ClientChecks::take_decided() { return std::exchange(decided_, {}); }

Verdict ClientChecks::verdict(RuleId id, double t) {
  const bool hold = definition(id).modern_clients_only && context_->era == stub::Era::modern &&
                    !context_->client_spoke_modern;
  return {id, units_->states[static_cast<std::size_t>(id)], decided_, t, hold};
}

// The client has shown itself modern: what its modern rules held while it
// seemed to speak the legacy revision only is decided now.
void ClientChecks::release_held(double t) {
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    RuleState& state = units_->states[i];
    if (!state.held || state.decided) continue;
    const std::unique_ptr<RuleState::Kept> held = std::move(state.held);
    Verdict(static_cast<RuleId>(i), state, decided_, t, false)
        .decide(Status::failure, std::move(held->details), std::move(held->message));
  }
}

bool ClientChecks::client_line(const ClientLine& line, double t, stub::MetaRequest* request) {
  if (finished_) return false;
  ClientMessage message;
  read_client_line(line, context_->era, message);
  judge_line(message, t);
  // The rules are done with the message: its strings move to the stub.
  return request != nullptr && take_stub_request(std::move(message), *request);
}

void ClientChecks::judge_line(ClientMessage& message, double t) {
  if (finished_) return;
  SessionContext& context = *context_;
  context.settle_current_request();
  message.line = ++context.lines;
  dispatch_message(message, t);
}

void ClientChecks::dispatch_message(ClientMessage& message, double t) {
  SessionContext& context = *context_;
  if (context.before_message(message, t)) release_held(t);
  for (const RuleId id : units_->client_listeners) {
    if (units_->states[static_cast<std::size_t>(id)].decided) continue;
    Verdict said = verdict(id, t);
    units_->units[static_cast<std::size_t>(id)]->client_line(message, context, said);
  }
  context.after_message(message, t);
}

void ClientChecks::server_line(std::string_view text, double t, bool cut) {
  SessionContext& context = *context_;
  context.initialize_reply_just_written = false;
  if (finished_) return;
  if (cut) {
    // Only the reply's first bytes are at hand; its id is among them.
    if (const std::optional<std::string> id = leading_reply_id(text)) mark_replied(*id);
    return;
  }
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (text.starts_with(kByteOrderMark)) {
    // A reply behind a byte order mark was written in full: its request is
    // answered. What the client made of the mark is its own affair, so the
    // reply is not read as the stub's answer beyond that.
    context.multiline_reply.reset();
    reply_id_only(text.substr(kByteOrderMark.size()));
    return;
  }
  if (const std::optional<std::string_view> plain = plain_reply_id(text);
      plain && !context.follows(*plain)) {
    context.multiline_reply.reset();
    context.reply_written(*plain);
    return;
  }
  const std::optional<stub::Request> written = stub::read_request(text);
  if (!written) {
    // One line of a reply spread over several: its head names the id.
    if (const std::optional<std::string> id = context.multiline_reply.line(text)) mark_replied(*id);
    return;
  }
  context.multiline_reply.reset();
  ServerMessage message;
  message.text = text;
  message.method = written->method;
  if (!written->id.empty()) message.id = canonical_json(written->id);
  message.reply = message.method.empty() && !message.id.empty();
  context.server_message(message, t);
  dispatch_server(message, t);
}

// A reply the stub wrote whose request counts as answered, and no more.
void ClientChecks::mark_replied(const std::string& id) {
  context_->reply_written(id);
  context_->shaped_reply_written(id);
  if (context_->is_initialize_id(id)) context_->initialize_replied = true;
}

void ClientChecks::reply_id_only(std::string_view text) {
  const std::optional<stub::Request> written = stub::read_request(text);
  if (written && written->method.empty() && !written->id.empty()) mark_replied(canonical_json(written->id));
}

void ClientChecks::dispatch_server(const ServerMessage& message, double t) {
  for (const RuleId id : units_->server_listeners) {
    if (units_->states[static_cast<std::size_t>(id)].decided) continue;
    Verdict said = verdict(id, t);
    units_->units[static_cast<std::size_t>(id)]->server_line(message, *context_, said);
  }
}

// The message number, then the time, as every event of the checks takes it last.
void ClientChecks::fault_struck(std::string_view action,
                                std::uint64_t message,  // NOLINT(bugprone-easily-swappable-parameters)
                                double t) {
  if (finished_) return;
  for (const RuleId id : units_->fault_listeners) {
    if (units_->states[static_cast<std::size_t>(id)].decided) continue;
    Verdict said = verdict(id, t);
    units_->units[static_cast<std::size_t>(id)]->fault(action, message, *context_, said);
  }
}

void ClientChecks::input_ended(bool closed_by_client, double t) {
  if (finished_) return;
  context_->input_closed = closed_by_client;
  context_->eof_t = t;
  finish(t, closed_by_client, {});
}

void ClientChecks::signal_arrived(std::string_view name, bool ignored, double t) {
  if (context_->first_signal.empty()) {
    context_->first_signal = std::string(name);
    context_->signal_t = t;
  }
  if (ignored) return;
  if (finished_) {
    end_process(t);  // input closed first, then the signal: the escalation asked for
    return;
  }
  finish(t, false, name);
}

void ClientChecks::stub_ended_session(double t) {
  if (finished_) {
    end_process(t);
    return;
  }
  finish(t, false, {}, true);
}

void ClientChecks::finish(double t, bool closed_by_client, std::string_view signal, bool ended_by_stub) {
  SessionContext& context = *context_;
  context.settle_current_request();
  const Ending ending{.closed_by_client = closed_by_client, .signal = signal, .ended_by_stub = ended_by_stub};
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    const auto id = static_cast<RuleId>(i);
    RuleState& state = units_->states[i];
    if (state.decided || !rule_applies(id, context.era)) continue;
    Verdict said(id, state, decided_, t, false);
    if (definition(id).modern_clients_only && context.era == stub::Era::modern &&
        context.speaks_only_legacy()) {
      said.skip(legacy_only_reason(context));
    } else if (state.held) {
      said.decide(Status::failure, std::move(state.held->details), std::move(state.held->message));
    } else if (state.warning) {
      said.decide(Status::warning, state.warning->details, state.warning->message);
    } else {
      units_->units[i]->end(ending, context, said);
    }
  }
  finished_ = true;
}

// The process ends after the input ended: whatever is still open (the
// shutdown check of a client that closed the input) is decided now. A
// process killed (SIGKILL) before it could exit never gets here; the report
// program then decides it from the times the journal recorded.
void ClientChecks::end_process(double t) {
  const Ending ending{.closed_by_client = context_->input_closed, .signal = {}, .process_exit = true};
  for (std::size_t i = 0; i < kRuleCount; ++i) {
    const auto id = static_cast<RuleId>(i);
    RuleState& state = units_->states[i];
    if (state.decided || !rule_applies(id, context_->era)) continue;
    Verdict said(id, state, decided_, t, false);
    units_->units[i]->end(ending, *context_, said);
  }
}

// Verdict

void Verdict::decide(Status status, std::string details, std::string message) {
  if (state_.decided) return;
  state_.decided = true;
  decided_.push_back(CheckResult{id_, status, std::move(details), std::move(message), t_});
}

void Verdict::fail(std::string details, std::string message) {
  ++state_.occurrences;
  if (state_.decided) return;
  if (hold_) {
    if (!state_.held) {
      state_.held = std::make_unique<RuleState::Kept>(RuleState::Kept{std::move(details), std::move(message)});
    }
    return;
  }
  decide(Status::failure, std::move(details), std::move(message));
}

void Verdict::warn(std::string details, std::string message) {
  ++state_.occurrences;
  if (state_.decided || state_.warning) return;
  state_.warning = std::make_unique<RuleState::Kept>(RuleState::Kept{std::move(details), std::move(message)});
}

void Verdict::pass(std::string details) { decide(Status::success, std::move(details), {}); }

void Verdict::skip(std::string_view reason) {
  decide(Status::skipped, Details().add_string("reason", reason).object(), {});
}

void Verdict::info(std::string details, std::string message) {
  decide(Status::info, std::move(details), std::move(message));
}

}  // namespace vantix::checks
