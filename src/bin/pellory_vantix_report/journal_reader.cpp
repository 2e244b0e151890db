#include "journal_reader.h"

#include <fstream>
#include <map>

#include "check_object.h"
#include "checks/client_checks.h"
#include "checks/details.h"
#include "json/object.h"
#include "json/reader.h"

namespace vantix::report {
namespace {

const json::Value* member(const json::Value& object, std::string_view key, json::Kind kind) {
  const json::Value* value = json::object_get(object, key);
  return value != nullptr && value->kind() == kind ? value : nullptr;
}

// A journal rule's check object, as the journal writes it.
json::Value rule_check(checks::RuleId id, checks::Status status, const std::string& message,
                         const checks::Details& details) {
  const checks::Rule& rule = checks::rule(id);
  std::vector<CheckReference> references = {{rule.reference_id, checks::rule_url(id)}};
  if (!rule.also.id.empty()) references.push_back({rule.also.id, checks::also_url(id)});
  return check_object(rule.id, rule.description, checks::status_name(status), references,
                              details, message);
}

// What a session that ended without an exit or a signal of its own (killed
// by SIGKILL, or its machine stopped) leaves undecided: the shutdown check
// is read from the journal, the others say they were never decided.
struct ReadBack {
  stub::Era era = stub::Era::legacy;  // as the start event names it
  double eof_t = -1;
  double signal_t = -1;
  double last_t = 0;
  std::string signal;
};

void decide_killed(Session& session, const ReadBack& back) {
  std::map<std::string, bool> reported;
  for (const json::Value& check : session.checks) {
    reported[json::object_get(check, "id")->as_string()] = true;
  }
  for (std::size_t i = 0; i < checks::kRuleCount; ++i) {
    const auto id = static_cast<checks::RuleId>(i);
    if (!checks::rule_applies(id, back.era)) continue;
    if (reported.contains(std::string(checks::rule(id).id))) continue;
    if (id != checks::RuleId::shutdown) {
      const std::string reason =
          "not decided: the stub was killed before the session ended";
      session.checks.push_back(rule_check(
          id, checks::Status::skipped, {},
          checks::Details().add_string("reason", reason)));
      continue;
    }
    checks::Details details;
    details.add("lastEventAtMs", back.last_t);
    if (back.eof_t >= 0) details.add("eofAtMs", back.eof_t);
    if (back.signal_t >= 0) details.add_string("signal", back.signal).add("signalAtMs", back.signal_t);
    std::string message = back.eof_t >= 0
                              ? "killed after the end of input"
                              : "killed while standard input was still open";
    if (back.signal_t >= 0) message += ", after " + back.signal + " (ignored)";
    message += "; the journal ends at " + checks::milliseconds_text(back.last_t) + " ms";
    const bool escalated = back.eof_t >= 0 && back.signal_t >= 0;
    session.checks.push_back(rule_check(id,
                                        escalated ? checks::Status::success
                                                  : checks::Status::warning,
                                        escalated ? std::string() : message, details));
  }
}

// Why a parsed line is not a journal event, or nothing when it is one.
std::optional<std::string> refusal(const std::optional<json::Value>& event) {
  const json::Value* name = event ? member(*event, "event", json::Kind::string) : nullptr;
  const json::Value* pid = event ? member(*event, "pid", json::Kind::number) : nullptr;
  const json::Value* t = event ? member(*event, "t", json::Kind::number) : nullptr;
  if (name == nullptr || pid == nullptr || t == nullptr ||
      pid->number_kind() != json::NumberKind::unsigned_integer) {
    return "not a journal event";
  }
  if (name->as_string() == "check") {
    const json::Value* check = member(*event, "check", json::Kind::object);
    if (check == nullptr || member(*check, "id", json::Kind::string) == nullptr ||
        member(*check, "status", json::Kind::string) == nullptr) {
      return "a check event without a check object (id, status)";
    }
  }
  return std::nullopt;
}

// The pid a cut line names at its start, `{"t":T,"pid":N,`, when its digits
// are all there (followed by the comma); nothing otherwise.
std::optional<std::uint64_t> pid_of_cut_line(std::string_view line) {
  constexpr std::string_view kTime = R"({"t":)";
  constexpr std::string_view kPid = R"(,"pid":)";
  if (!line.starts_with(kTime)) return std::nullopt;
  const std::size_t pid_at = line.find(kPid);
  const std::size_t comma = line.find(',', kTime.size());
  if (pid_at == std::string_view::npos || pid_at != comma) return std::nullopt;
  std::uint64_t pid = 0;
  std::size_t at = pid_at + kPid.size();
  const std::size_t digits_at = at;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    if (at - digits_at >= 19) return std::nullopt;  // beyond what a pid can be
    pid = pid * 10 + static_cast<std::uint64_t>(line[at] - '0');
  }
  if (at == digits_at || at == line.size() || line[at] != ',') return std::nullopt;
  return pid;
}

// A cut last line's event is lost: the session of the pid it names, or,
// when its pid was cut too, every session that has not recorded its end
// (the killed writer's is among them), is marked incomplete.
void mark_cut_event_lost(std::string_view line, const std::map<std::uint64_t, std::size_t>& open,
                         std::vector<Session>& sessions) {
  if (const std::optional<std::uint64_t> pid = pid_of_cut_line(line)) {
    if (const auto found = open.find(*pid); found != open.end()) sessions[found->second].incomplete = true;
    return;
  }
  for (Session& session : sessions) {
    if (session.ended.empty()) session.incomplete = true;
  }
}

}  // namespace

std::optional<std::vector<Session>> read_sessions(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::vector<Session> sessions;
  std::vector<ReadBack> backs;
  std::map<std::uint64_t, std::size_t> open;  // pid -> its current session
  std::string line;
  std::uint64_t number = 0;
  while (std::getline(file, line)) {
    ++number;
    const std::optional<json::Value> event = json::parse_json_text(line);
    if (const std::optional<std::string> why = refusal(event)) {
      // A last line without a line feed is what a process killed in the
      // middle of writing its events leaves (a write to a file stops
      // between pages): its event is lost, not the journal.
      if (file.eof()) {
        mark_cut_event_lost(line, open, sessions);
        break;
      }
      error = path + ":" + std::to_string(number) + ": " + *why;
      return std::nullopt;
    }
    const json::Value* name = member(*event, "event", json::Kind::string);
    const json::Value* pid = member(*event, "pid", json::Kind::number);
    const json::Value* t = member(*event, "t", json::Kind::number);
    const std::uint64_t process = pid->as_unsigned();
    const std::string& kind = name->as_string();
    if (kind == "start" || !open.contains(process)) {
      open[process] = sessions.size();
      sessions.push_back(Session{path, process, {}, false, {}});
      backs.emplace_back();
    }
    Session& session = sessions[open[process]];
    ReadBack& back = backs[open[process]];
    back.last_t = t->number_kind() == json::NumberKind::floating ? t->as_double()
                                                                 : static_cast<double>(t->as_unsigned());
    if (kind == "start") {
      const json::Value* era = member(*event, "era", json::Kind::string);
      const std::string_view name_of_era =
          era != nullptr ? std::string_view(era->as_string()) : std::string_view("legacy");
      back.era = name_of_era == "modern" ? stub::Era::modern
                 : name_of_era == "dual" ? stub::Era::dual
                                         : stub::Era::legacy;
    }
    if (kind == "check") {
      session.checks.push_back(json::copy_value(*member(*event, "check", json::Kind::object)));
    } else if (kind == "exit") {
      const json::Value* status = member(*event, "status", json::Kind::number);
      session.ended = "exit " + (status != nullptr && status->number_kind() == json::NumberKind::unsigned_integer
                                     ? std::to_string(status->as_unsigned())
                                     : std::string("?"));
    } else if (kind == "signal") {
      const json::Value* signal = member(*event, "signal", json::Kind::string);
      const std::string signal_name = signal != nullptr ? signal->as_string() : "signal";
      const json::Value* ignored = member(*event, "ignored", json::Kind::boolean);
      if (ignored != nullptr && ignored->as_boolean()) {
        back.signal = signal_name;
        back.signal_t = back.last_t;
      } else {
        session.ended = signal_name;
      }
    } else if (kind == "eof") {
      back.eof_t = back.last_t;
    } else if (kind == "lost") {
      session.incomplete = true;
    }
  }
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (sessions[i].ended.empty()) decide_killed(sessions[i], backs[i]);
  }
  return sessions;
}

}  // namespace vantix::report
