// What a rule unit is: the events it listens to, what it decides them from,
// and how it says what it decided.
//
// A unit keeps its own state and sees the session through three things the
// dispatcher (ClientChecks) hands it: the line it reads (ClientMessage, read
// once for every unit), the stub's line (ServerMessage), and the facts
// several rules share (SessionContext), which the dispatcher brings up to
// date before the units see a message and after they have.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks/client_checks.h"

namespace vantix::checks {

struct ClientMessage;
struct ServerMessage;
struct SessionContext;

// The events a unit listens to, one bit each.
enum Events : std::uint8_t {
  kClientLines = 1U << 0U,   // every line the client wrote, however it reads
  kServerLines = 1U << 1U,   // lines the stub wrote, read past the fast path (see ServerMessage)
  kFaults = 1U << 2U,        // a fault that struck
};

// How the session ends, as the end event tells the units.
struct Ending {
  bool closed_by_client = false;  // the client closed the stub's input
  std::string_view signal;        // the signal that ended it; empty when none
  // The second end: the process exits after the input ended (only the
  // shutdown check, left open at the end of input, is still undecided).
  bool process_exit = false;
  // The stub ended the session itself (an exit fault, --exit-after-list)
  // before the client closed its input or signalled it.
  bool ended_by_stub = false;
};

// Where a rule stands: decided once; a warning is kept until the end (a
// later failure replaces it); a failure of a rule judged for modern clients
// only is held while the client has spoken only the legacy revision.
struct RuleState {
  // A verdict kept for later: its details and message.
  struct Kept {
    std::string details;
    std::string message;
  };

  bool decided = false;
  // Out of line: few rules ever warn or hold, and every rule's state is made
  // with each session, before its first reply.
  std::unique_ptr<Kept> warning;
  std::unique_ptr<Kept> held;
  std::uint64_t occurrences = 0;
};

// What a unit says about its rule, at one moment of the session.
class Verdict {
 public:
  Verdict(RuleId id, RuleState& state, std::vector<CheckResult>& decided, double t,
          bool hold) noexcept
      : id_(id), state_(state), decided_(decided), t_(t), hold_(hold) {}

  // Broken: decided at once (or held, see RuleState).
  [[gnu::cold]] void fail(std::string details, std::string message);
  // Broken where the text allows it, or a doubt: reported at the end unless
  // a failure decides the rule first. Only the first warning is kept.
  [[gnu::cold]] void warn(std::string details, std::string message);
  void pass(std::string details);
  [[gnu::cold]] void skip(std::string_view reason);
  // A finding that neither keeps nor breaks the rule.
  [[gnu::cold]] void info(std::string details, std::string message);
  void decide(Status status, std::string details, std::string message);
  bool decided() const noexcept { return state_.decided; }
  // Whether a warning would still be kept: the evidence of one that would
  // not is not worth building.
  bool takes_warning() const noexcept { return !state_.decided && !state_.warning; }
  double t() const noexcept { return t_; }

 private:
  RuleId id_;
  RuleState& state_;
  std::vector<CheckResult>& decided_;
  double t_;
  bool hold_;
};

// One rule. Each unit overrides the events it listens to (as its
// definition's `events` says) and the end, where whatever it has not
// decided yet is decided.
class RuleUnit {
 public:
  RuleUnit() = default;
  virtual ~RuleUnit() = default;
  RuleUnit(const RuleUnit&) = delete;
  RuleUnit& operator=(const RuleUnit&) = delete;
  RuleUnit(RuleUnit&&) = delete;
  RuleUnit& operator=(RuleUnit&&) = delete;

  virtual void client_line(const ClientMessage& /*message*/, const SessionContext& /*session*/,
                           Verdict& /*verdict*/) {}
  virtual void server_line(const ServerMessage& /*message*/, const SessionContext& /*session*/,
                           Verdict& /*verdict*/) {}
  virtual void fault(std::string_view /*action*/, std::uint64_t /*message*/,
                     const SessionContext& /*session*/, Verdict& /*verdict*/) {}
  // Called once for an undecided rule when the session ends (and again,
  // with process_exit, for one still undecided then).
  virtual void end(const Ending& ending, const SessionContext& session, Verdict& verdict) = 0;
};

// A rule as the catalogue lists it: what it is, what it listens to, and how
// its unit is made.
struct RuleDefinition {
  Rule rule;
  std::uint8_t events = 0;
  // Judged only for clients that speak the modern revision: a client that
  // speaks only the legacy one gets it skipped instead (modern era).
  bool modern_clients_only = false;
  std::unique_ptr<RuleUnit> (*make)() = nullptr;
  // For the reader of docs/checks.md, which is printed from the catalogue:
  // the status a broken rule gets, and the fault or session that puts the
  // rule to the test.
  std::string_view when_broken;
  std::string_view exercised_by;
};

// A unit's factory, for its definition.
template <typename Unit>
std::unique_ptr<RuleUnit> make_unit() {
  return std::make_unique<Unit>();
}

}  // namespace vantix::checks
