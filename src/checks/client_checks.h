// The client checks: rules a client of the stub must keep, each decided
// from the lines the stub reads from the client, the lines it writes, the
// faults that strike, and how the session ends. Fed live by the journal,
// or again from a journal's events by the report program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "stub/era.h"
#include "stub/request_meta.h"

namespace vantix::checks {

enum class Status { success, failure, warning, skipped, info };

// "SUCCESS", "FAILURE", "WARNING", "SKIPPED", "INFO".
std::string_view status_name(Status status) noexcept;

// Where a rule is written down: a section of one of the protocol's
// revisions.
struct Reference {
  std::string_view id;
  // A path under the 2025-06-18 revision's pages, or a full address.
  std::string_view url;
};

// The eras a rule is checked in, one bit each.
enum EraMask : std::uint8_t {
  kLegacyEra = 1U << 0U,
  kModernEra = 1U << 1U,
  kDualEra = 1U << 2U,
  kEveryEra = kLegacyEra | kModernEra | kDualEra,
  kNewerEras = kModernEra | kDualEra,
};

// One rule: its id, what it asks of a client, and where it is written down
// (a second place when a later revision states it again).
struct Rule {
  std::string_view id;
  std::string_view description;
  std::string_view reference_id;
  std::string_view reference_url;
  Reference also{};  // empty id when the rule has one reference only
  std::uint8_t eras = kEveryEra;
};

// Every rule, in the order their checks are listed; the catalogue
// (checks/rules/catalogue.cpp) holds one unit for each, in this order.
enum class RuleId : std::uint8_t {
  initialize_first,
  initialize_params,
  initialized_sent,
  no_requests_before_init_reply,
  only_negotiated_capabilities,
  jsonrpc_envelope,
  request_id_unique,
  notification_without_id,
  response_to_request,
  no_batch,
  utf8,
  framing,
  answers_ping,
  cancel_valid,
  cancel_on_timeout,
  progress_token_unique,
  tools_refreshed,
  version_disconnect,
  tool_call_valid,
  shutdown,
  // Checked only when the stub serves the modern era (--era modern or dual).
  modern_meta,
  modern_version_offered,
  discover_once,
  no_initialize_after_modern,
  // The probe of a client that speaks both eras, checked in every era.
  discover_first,
  discover_names_version,
  legacy_fallback,
};
inline constexpr std::size_t kRuleCount = 27;
// How many rules a legacy session reports.
inline constexpr std::size_t kLegacyRuleCount = 23;
// Whether the rule is checked in a session of `era`.
bool rule_applies(RuleId id, stub::Era era) noexcept;
// How many rules a session of `era` reports.
std::size_t rule_count(stub::Era era) noexcept;
const Rule& rule(RuleId id) noexcept;
// The full address of the page and section that states the rule.
std::string rule_url(RuleId id);
// The full address of its second reference; empty when it has none.
std::string also_url(RuleId id);
// Every rule's description, in RuleId order.
const std::array<Rule, kRuleCount>& rules() noexcept;

// A decided check.
struct CheckResult {
  RuleId rule = RuleId::initialize_first;
  Status status = Status::success;
  std::string details;        // a JSON object text: the evidence
  std::string error_message;  // why it failed or warned; empty otherwise
  double t = 0;               // milliseconds since start, when decided
};

// A line the client wrote, as the stub read it.
struct ClientLine {
  std::string_view text;  // without its line terminator (LF, or CR LF)
  bool crlf = false;
  bool unterminated = false;  // the last line, cut off by the end of input
  bool valid_utf8 = true;
  // Its bytes had arrived before the stub wrote its reply to initialize.
  bool before_initialize_reply = false;
};

// Bounds on what one session remembers, whatever the client sends; past a
// bound the check goes on with what it remembers and says so in its details.
inline constexpr std::size_t kMaxRememberedIds = 65536;    // request-id-unique, cancel-valid
inline constexpr std::size_t kMaxRememberedIdBytes = 256;  // longer ids are not remembered
inline constexpr std::size_t kMaxUnanswered = 4096;        // cancel-on-timeout, progress tokens
inline constexpr std::size_t kMaxPings = 4096;             // answers-ping
// A ping answered later than this is not answered promptly.
inline constexpr double kPingAnswerBoundMs = 5000;

class RuleUnit;
struct SessionContext;
struct ClientMessage;
struct ServerMessage;
struct RuleState;
class Verdict;

// The dispatcher: it reads each line once, keeps the session's shared facts
// (SessionContext) and hands each event to the rule units that listen for it.
class ClientChecks {
 public:
  ClientChecks();
  ~ClientChecks();
  ClientChecks(const ClientChecks&) = delete;
  ClientChecks& operator=(const ClientChecks&) = delete;
  ClientChecks(ClientChecks&&) noexcept;
  ClientChecks& operator=(ClientChecks&&) noexcept;

  // The era the stub serves (legacy unless told): which rules apply, and
  // which messages are modern. Set before the first line.
  void set_era(stub::Era era) noexcept;

  // A line the client wrote. When `request` is given and the line is one
  // JSON object, it also receives what the stub reads of the line
  // (stub::read_request_with_meta), taken from the same pass over it, and
  // true is returned: the caller need not read the line a second time.
  bool client_line(const ClientLine& line, double t, stub::MetaRequest* request = nullptr);
  // The same in two halves, for a caller that reads the line elsewhere (on
  // another thread, ahead of its turn): the message as read_client_line
  // (client_message.h) reads it, judged at `t`.
  void judge_line(ClientMessage& message, double t);
  // A line the stub wrote, without its line feed (a CR before it is kept);
  // `cut` when only its first bytes were recorded.
  void server_line(std::string_view text, double t, bool cut = false);
  // A fault struck message `message` (numbered from 1 as read; 0 at start
  // or at the end of input); `action` as the catalogue names it.
  void fault_struck(std::string_view action, std::uint64_t message, double t);
  // The input ended: closed by the client, or cut short by the stub (a line
  // that is not UTF-8, a failed read).
  void input_ended(bool closed_by_client, double t);
  // A termination signal arrived; an ignored one changes nothing else.
  void signal_arrived(std::string_view name, bool ignored, double t);
  // The stub ends the session itself (an exit or cut fault, or
  // --exit-after-list), or the process exits after the input ended. The
  // shutdown check of a client that closed the input stays open until then
  // (or a signal), so that a process killed in between is not counted a
  // clean end.
  void stub_ended_session(double t);

  // Checks decided since the last call, in the order they were decided.
  std::vector<CheckResult> take_decided();
  // Whether the last server line was the reply to initialize.
  bool initialize_reply_just_written() const noexcept;
  bool finished() const noexcept { return finished_; }
  // Whether initialize was read and is not answered yet.
  bool awaiting_initialize_reply() const noexcept;
  // Whether the client's initialize was read (answered or not).
  bool initialize_read() const noexcept;

 private:
  struct Units;
  void dispatch_message(ClientMessage& message, double t);
  void dispatch_server(const ServerMessage& message, double t);
  void mark_replied(const std::string& id);
  void reply_id_only(std::string_view text);
  void finish(double t, bool closed_by_client, std::string_view signal, bool ended_by_stub = false);
  void end_process(double t);
  void release_held(double t);
  Verdict verdict(RuleId id, double t);

  std::unique_ptr<SessionContext> context_;
  std::unique_ptr<Units> units_;
  std::vector<CheckResult> decided_;
  bool finished_ = false;
};

}  // namespace vantix::checks
