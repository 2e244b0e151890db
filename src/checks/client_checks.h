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
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stub/era.h"

namespace vantix::checks {

enum class Status { success, failure, warning, skipped, info };

// "SUCCESS", "FAILURE", "WARNING", "SKIPPED", "INFO".
std::string_view status_name(Status status) noexcept;

// One rule: its id, what it asks of a client, and where it is written down.
struct Rule {
  std::string_view id;
  std::string_view description;
  std::string_view reference_id;
  std::string_view reference_url;
};

// Every rule, in the order their checks are listed.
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
  // The modern era's rules, checked only when the stub serves it (--era
  // modern or dual); a legacy session reports the twenty above.
  modern_meta,
  modern_version_offered,
  discover_once,
  no_initialize_after_modern,
};
inline constexpr std::size_t kRuleCount = 24;
inline constexpr std::size_t kLegacyRuleCount = 20;
// Whether the rule is checked in a session of `era`.
bool rule_applies(RuleId id, stub::Era era) noexcept;
const Rule& rule(RuleId id) noexcept;
// The full address of the page and section that states the rule.
std::string rule_url(RuleId id);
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

class ClientChecks {
 public:
  ClientChecks();

  // The era the stub serves (legacy unless told): which rules apply, and
  // which messages are modern. Set before the first line.
  void set_era(stub::Era era) noexcept { era_ = era; }

  void client_line(const ClientLine& line, double t);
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
  bool initialize_reply_just_written() const noexcept { return initialize_reply_just_written_; }
  bool finished() const noexcept { return finished_; }
  // Whether initialize was read and is not answered yet.
  bool awaiting_initialize_reply() const noexcept {
    return initialize_read_ && !initialize_replied_;
  }

 private:
  struct Open {
    bool decided = false;
    Status warned = Status::success;  // WARNING once a warning was seen
    std::string warning_details;
    std::string warning_message;
    std::uint64_t occurrences = 0;
  };
  struct Unanswered {
    std::string id;
    std::string method;
    std::uint64_t message = 0;
    double t = 0;
    std::string progress_token;  // canonical text; empty when none
    bool cancelled = false;
  };

  void message(const struct MessageView& view, double t);
  void request(const struct MessageView& view, double t);
  void notification(const struct MessageView& view, double t);
  void response(const struct MessageView& view, double t);
  struct RequestKey {
    const std::string& method;
    const std::string& id;  // compacted
  };
  void modern_request(const struct MessageView& view, const RequestKey& request, double t);
  void initialize_after_modern(const struct MessageView& view, double t);
  void modern_reply(std::string_view text, const std::string& id);
  void finish_modern_rule(RuleId id, double t);
  void settle_current_request();
  void decide(RuleId id, Status status, std::string details, std::string message, double t);
  void fail(RuleId id, std::string details, std::string message, double t);
  void warn(RuleId id, std::string details, std::string message);
  void pass(RuleId id, std::string details, double t);
  void finish(double t, bool closed_by_client, std::string_view signal);
  void finish_rule(RuleId id, double t, bool closed_by_client, std::string_view signal);
  void end_after_input(double t);
  bool remember_id(const std::string& id);
  Open& state(RuleId id) { return open_[static_cast<std::size_t>(id)]; }

  std::array<Open, kRuleCount> open_{};
  std::vector<CheckResult> decided_;
  bool finished_ = false;

  std::uint64_t lines_ = 0;
  std::uint64_t messages_ = 0;
  std::uint64_t requests_ = 0;
  bool first_message_seen_ = false;

  // initialize
  bool initialize_read_ = false;
  std::string initialize_id_;
  std::uint64_t initialize_message_ = 0;
  std::string requested_version_;
  bool initialize_delayed_ = false;
  bool initialize_replied_ = false;
  bool initialize_succeeded_ = false;
  bool initialize_reply_just_written_ = false;
  bool early_bytes_seen_ = false;
  bool initialized_seen_ = false;
  bool unsupported_version_answered_ = false;
  std::string answered_version_;

  // ids and requests
  std::unordered_set<std::string> ids_;
  std::uint64_t ids_not_remembered_ = 0;
  bool current_pending_ = false;  // the last request read, not yet answered
  Unanswered current_;
  std::unordered_map<std::string, Unanswered> unanswered_;
  std::uint64_t unanswered_not_remembered_ = 0;
  std::uint64_t progress_tokens_ = 0;
  std::uint64_t cancellations_ = 0;
  std::uint64_t tool_calls_ = 0;

  // what the stub sent
  std::unordered_map<std::string, double> pings_pending_;
  std::uint64_t pings_sent_ = 0;
  std::uint64_t pings_answered_ = 0;
  bool list_changed_sent_ = false;
  double list_changed_t_ = 0;
  bool tools_refreshed_ = false;

  // the modern era
  stub::Era era_ = stub::Era::legacy;
  bool legacy_message_seen_ = false;
  std::uint64_t modern_requests_ = 0;
  std::uint64_t discovers_ = 0;
  std::unordered_set<std::string> discover_ids_;  // server/discover requests, a few
  bool discover_answered_ = false;
  std::vector<std::string> offered_;  // the versions the stub listed last
  bool offered_seen_ = false;
  std::string modern_answer_;  // what identified the stub as modern; empty before

  // the end
  bool input_closed_ = false;
  double eof_t_ = -1;
  std::string first_signal_;
  double signal_t_ = -1;
};

}  // namespace vantix::checks
