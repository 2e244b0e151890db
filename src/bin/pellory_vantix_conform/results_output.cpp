/*
 * Writes the scenario verdicts out in several forms: a terminal table, a folder per scenario,
 * JUnit XML, GitHub error lines and a Markdown summary. The writers share the same
 * ScenarioVerdict, and check_named finds the check behind a failing id; status_word and tally keep
 * the table and the Markdown in agreement. Evidence is escaped for where it goes: one_line for the
 * terminal, xml_text for JUnit, percent codes for GitHub. write_scenario_folder clears an earlier
 * run's files before it copies this run's.
 */
#include "results_output.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "json/utf8.h"
#include "printable_text.h"

namespace vantix::conform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr TailBounds kStderrTail{.lines = 10, .bytes = 2048};
// print_failing_checks gathers the checks whose errorMessage starts with this, so it must match
// the text those checks are written with.
constexpr std::string_view kNotDecided = "not decided: ";
// client_end_text and write_junit also spell 77 out in their messages, so a change here has to
// reach them too.
constexpr int kNotTakingPart = 77;

// Null when no check has that id, which callers must allow for. The pointer goes into
// verdict.checks and is valid only as long as that is; of two checks with one id the first counts.
const json::Value* check_named(const ScenarioVerdict& verdict, const std::string& id) {
  for (const json::Value& check : verdict.checks) {
    if (text_of(check, "id") == id) return &check;
  }
  return nullptr;
}

// One line of evidence for the table: line ends as blanks, anything else
// a terminal could act on written as \xNN.
std::string one_line(std::string text, std::size_t limit = 300) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  const bool cut = text.size() > limit;
  // The limit counts raw bytes before escaping: 300 escape characters come out as 1200 characters
  // and the dots. A UTF-8 sequence cut in two shows as \xNN.
  if (cut) text.resize(limit);
  return printable_line(text) + (cut ? "..." : "");
}

bool write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a write error still held back in the buffer; a file that failed to
  // open also gives false.
  return static_cast<bool>(out.flush());
}

std::string captured(const platform::CapturedStream& stream) {
  std::string text = stream.kept;
  if (stream.truncated()) {
    // With 4096 of 5000 bytes kept, the note says 904 more bytes not kept, 5000 in all.
    text += "\n[pellory_vantix_conform: " + std::to_string(stream.total - stream.kept.size()) +
            " more bytes not kept; " + std::to_string(stream.total) + " in all]\n";
  }
  return text;
}


// A null check counts as decided, so its id still gets a line of its own.
bool undecided(const json::Value* check) {
  return check != nullptr && text_of(*check, "errorMessage").starts_with(kNotDecided);
}

// The failing checks, each on a line with its evidence; the checks nothing
// decided, which all say the same when the client never started the
// server, on one line.
void print_failing_checks(std::ostream& out, const ScenarioVerdict& verdict) {
  std::vector<std::string> not_decided;
  for (const std::string& id : verdict.failing) {
    const json::Value* check = check_named(verdict, id);
    if (undecided(check)) {
      not_decided.push_back(id);
      continue;
    }
    const bool listed = std::find(verdict.unexpected.begin(), verdict.unexpected.end(), id) == verdict.unexpected.end();
    out << "    " << (check != nullptr ? text_of(*check, "status") : "") << " " << id
        << (listed ? " (expected)" : "") << ": " << (check != nullptr ? one_line(evidence(*check)) : "") << "\n";
  }
  if (not_decided.empty()) return;
  if (verdict.run.journals.empty()) {
    out << "    the client never started the server: " << not_decided.size() << " check"
        << (not_decided.size() == 1 ? "" : "s") << " not decided\n";
    return;
  }
  std::string ids;
  for (const std::string& id : not_decided) ids += (ids.empty() ? "" : ", ") + id;
  out << "    not decided by any launch: " << one_line(ids) << "\n";
}

// The end of what the client wrote to standard error, which most often
// says why it failed.
void print_stderr_tail(std::ostream& out, const platform::CapturedStream& error) {
  const TextTail tail = printable_tail(error.kept, kStderrTail);
  if (tail.lines.empty()) {
    out << "    the client wrote nothing to standard error\n";
    return;
  }
  out << "    the client's standard error" << (tail.cut || error.truncated() ? ", its last lines" : "") << ":\n";
  for (const std::string& line : tail.lines) out << "    | " << line << "\n";
}

void print_details(std::ostream& out, const ScenarioVerdict& verdict) {
  if (!verdict.error.empty()) out << "    error: " << one_line(verdict.error) << "\n";
  print_failing_checks(out, verdict);
  for (const std::string& entry : verdict.stale) {
    out << "    stale baseline entry '" << entry << "': it no longer fails\n";
  }
  // No tail for a run that does not count as failed, nor for one with a harness error, where the
  // client's words need not explain the failure.
  if (fails_run(verdict) && verdict.run.harness_error.empty()) print_stderr_tail(out, verdict.run.client.error);
}

}  // namespace

// Makes any bytes fit for XML 1.0 text or a double-quoted attribute. The single quote is left as
// it is, so attributes must be written with double quotes.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      switch (byte) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
          // XML 1.0 does not allow these control characters even as character references, so they
          // are replaced, not escaped.
          if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out += kReplacement;
          } else {
            out.push_back(static_cast<char>(byte));
          }
      }
      ++i;
      continue;
    }
    const std::size_t length = json::utf8_sequence_length(text.substr(i));
    // One replacement for each bad byte, then on by one, so a valid character after it is still
    // read.
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t decoded = 0;
    const char32_t code_point = json::decode_utf8(text.substr(i, length), &decoded);
    // Valid UTF-8, yet outside the characters XML 1.0 allows.
    if (code_point == 0xFFFE || code_point == 0xFFFF) {
      out += kReplacement;
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

void print_table(std::ostream& out, const std::vector<ScenarioVerdict>& verdicts) {
  std::size_t width = 8;
  for (const ScenarioVerdict& verdict : verdicts) width = std::max(width, verdict.run.scenario.name.size());
  for (const ScenarioVerdict& verdict : verdicts) {
    std::string name = verdict.run.scenario.name;
    name.resize(width, ' ');
    std::string status = status_word(verdict);
    // The max keeps a longer word whole: a plain resize to 9 would cut WARNING (allowed), which
    // has 17 characters.
    status.resize(std::max<std::size_t>(status.size(), 9), ' ');
    const std::size_t launches = verdict.run.journals.size();
    out << status << " " << name << "  expected " << expect_name(verdict.run.scenario.expect) << ", got "
        << client_end_text(verdict.run.client) << ", " << launches << " server launch"
        << (launches == 1 ? "" : "es") << "\n";
    print_details(out, verdict);
  }
  print_totals(out, tally(verdicts));
}

std::string status_word(const ScenarioVerdict& verdict) {
  // The order decides: a stale entry outranks everything, and an expected failure hides the
  // verdict's own name, even an error. A warning verdict gets (allowed) only when nothing is
  // unexpected.
  if (!verdict.stale.empty()) return "STALE";
  if (verdict.expected) return "EXPECTED";
  if (verdict.verdict == Verdict::error) return "ERROR";
  if (!verdict.unexpected.empty()) return std::string(verdict_name(verdict.verdict));
  if (verdict.verdict == Verdict::warning) return "WARNING (allowed)";
  return std::string(verdict_name(verdict.verdict));
}

std::string client_end_text(const platform::ClientEnd& client) {
  // The order matters: a client that ran out of time and also carries a signal reads as still
  // running at the bound. The exit status is used only when the client started and neither of the
  // two applies.
  if (client.timed_out) return "still running at the bound";
  if (!client.signal.empty()) return "killed by " + client.signal;
  if (!client.started) {
    return "not started" + (client.start_error.empty() ? "" : " (" + one_line(client.start_error) + ")");
  }
  if (client.status == 0) return "exit 0 (ok)";
  if (client.status == kNotTakingPart) return "exit 77 (does not take part)";
  return "exit " + std::to_string(client.status) + " (error)";
}

RunTotals tally(const std::vector<ScenarioVerdict>& verdicts) {
  RunTotals totals;
  for (const ScenarioVerdict& verdict : verdicts) {
    // Each verdict lands in exactly one of failed, skipped, expected and passed, so the four add
    // up to the number of scenarios. warnings_allowed is a part of passed, not a fifth group.
    if (fails_run(verdict)) {
      ++totals.failed;
    } else if (verdict.verdict == Verdict::skipped) {
      ++totals.skipped;
    } else if (verdict.expected) {
      ++totals.expected;
    } else {
      ++totals.passed;
      if (verdict.verdict == Verdict::warning) ++totals.warnings_allowed;
    }
  }
  return totals;
}

void print_totals(std::ostream& out, const RunTotals& totals) {
  out << totals.passed << " passed, " << totals.failed << " failed";
  if (totals.skipped != 0) out << ", " << totals.skipped << " skipped";
  out << "\n";
  if (totals.expected != 0 || totals.warnings_allowed != 0) {
    out << totals.expected << " expected failure" << (totals.expected == 1 ? "" : "s")
        << " (listed in the baseline), " << totals.warnings_allowed << " passed with warnings allowed\n";
  }
}

namespace {

// Whether `name` is a file an earlier run wrote into a scenario's folder
// and this one may not overwrite: a journal (journal-<pid>.ndjson, of a
// launch this run did not make) or the server launcher.
bool written_by_a_run(const std::string& name) {
  if (name == "server") return true;
  constexpr std::string_view kPrefix = "journal-";
  constexpr std::string_view kSuffix = ".ndjson";
  // The size test demands at least one character for the pid, and the last line demands digits:
  // journal-4711.ndjson passes, journal-.ndjson and journal-a.ndjson do not.
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) ||
      name.size() <= kPrefix.size() + kSuffix.size()) {
    return false;
  }
  const std::string_view pid =
      std::string_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  return pid.find_first_not_of("0123456789") == std::string_view::npos;
}

// An earlier run's journals beside this run's would read as launches of
// this one: they go, and nothing else in the folder is touched.
void clear_earlier_run(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entry(folder, error);
  // Names are collected first and removed after the walk, because the standard leaves open whether
  // a directory iterator sees changes made while it runs.
  std::vector<std::filesystem::path> earlier;
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_regular_file(ignored) && written_by_a_run(entry->path().filename().string())) {
      earlier.push_back(entry->path());
    }
  }
  for (const auto& path : earlier) std::filesystem::remove(path, error);
}

}  // namespace

bool write_scenario_folder(const std::string& directory, const ScenarioVerdict& verdict,
                           std::string& error) {
  const std::string folder = directory + "/" + verdict.run.scenario.name;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    error = "cannot make " + folder + ": " + made.message();
    return false;
  }
  // Must come before the copies below: this run's journals and launcher match the same names and
  // would be deleted.
  clear_earlier_run(folder);
  report::ChecksJson checks;
  for (const json::Value& check : verdict.checks) checks.add(check);
  // The && stops at the first file that fails, so the later ones are not written; the journals are
  // still copied.
  bool written = write_file(folder + "/checks.json", checks.text()) &&
                 write_file(folder + "/client-stdout.txt", captured(verdict.run.client.output)) &&
                 write_file(folder + "/client-stderr.txt", captured(verdict.run.client.error));
  for (const std::string& journal : verdict.run.journals) {
    // Each copy has its own error code, so one failed journal does not keep the others from being
    // copied, and `written` stays false after it.
    std::error_code copied;
    std::filesystem::copy_file(journal, folder + "/" + std::filesystem::path(journal).filename().string(),
                               std::filesystem::copy_options::overwrite_existing, copied);
    written = written && !copied;
  }
  if (!verdict.run.server_path.empty()) {
    // A failed copy of the launcher is not counted in `written`.
    std::error_code copied;
    std::filesystem::copy_file(verdict.run.server_path, folder + "/server",
                               std::filesystem::copy_options::overwrite_existing, copied);
  }
  if (!written) error = "cannot write the results under " + folder;
  return written;
}

bool write_junit(const std::string& path, const std::vector<ScenarioVerdict>& verdicts) {
  std::size_t failures = 0;
  std::size_t errors = 0;
  std::size_t skipped = 0;
  for (const ScenarioVerdict& verdict : verdicts) {
    // These tests must keep the order of the branches that write the elements below, or the totals
    // in the testsuite tag would not match the elements. Expected failures and skipped scenarios
    // both count as skipped, even when an expected one has the error verdict.
    if (verdict.expected || verdict.verdict == Verdict::skipped) {
      ++skipped;
    } else if (verdict.verdict == Verdict::error) {
      ++errors;
    } else if (fails_run(verdict)) {
      ++failures;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << R"(<?xml version="1.0" encoding="UTF-8"?>)" << "\n<testsuites>\n"
      << R"(  <testsuite name="pellory_vantix_conform" tests=")" << verdicts.size() << R"(" failures=")"
      << failures << R"(" errors=")" << errors << R"(" skipped=")" << skipped << "\">\n";
  for (const ScenarioVerdict& verdict : verdicts) {
    // JUnit times are in seconds: 1500 ms is written as 1.5.
    out << R"(    <testcase classname="pellory_vantix_conform" name=")" << xml_text(verdict.run.scenario.name)
        << R"(" time=")" << verdict.run.client.elapsed_ms / 1000.0 << "\">\n";
    std::string lines;
    for (const std::string& id : verdict.failing) {
      const json::Value* check = check_named(verdict, id);
      lines += (check != nullptr ? text_of(*check, "status") : "") + " " + id + ": " +
               (check != nullptr ? evidence(*check) : "") + "\n";
    }
    for (const std::string& entry : verdict.stale) lines += "stale baseline entry " + entry + ": it no longer fails\n";
    // True also when `failing` is empty, so a verdict that fails only through a stale entry needs
    // the extra stale test below before it is typed a warning.
    const bool only_warnings = std::none_of(verdict.failing.begin(), verdict.failing.end(), [&](const std::string& id) {
      const json::Value* check = check_named(verdict, id);
      return check != nullptr && text_of(*check, "status") == "FAILURE";
    });
    if (verdict.expected) {
      out << R"(      <skipped type="expected-failure" message=")" << xml_text("listed in the baseline: " + lines)
          << "\"/>\n";
    } else if (verdict.verdict == Verdict::skipped) {
      out << "      <skipped message=\"the client exited 77: it does not take part\"/>\n";
    } else if (verdict.verdict == Verdict::error) {
      out << "      <error message=\"" << xml_text(verdict.error) << "\">" << xml_text(lines) << "</error>\n";
    } else if (fails_run(verdict)) {
      out << "      <failure" << (only_warnings && verdict.stale.empty() ? " type=\"warning\"" : "") << " message=\""
          << xml_text(lines.substr(0, lines.find('\n'))) << "\">" << xml_text(lines) << "</failure>\n";
    }
    out << "      <system-out>" << xml_text(captured(verdict.run.client.output)) << "</system-out>\n"
        << "      <system-err>" << xml_text(captured(verdict.run.client.error)) << "</system-err>\n"
        << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
  // The stream keeps an earlier failure, so this one test covers the opening and each write above.
  return static_cast<bool>(out.flush());
}

void print_github_errors(std::ostream& out, const std::vector<ScenarioVerdict>& verdicts) {
  for (const ScenarioVerdict& verdict : verdicts) {
    if (!fails_run(verdict)) continue;
    // An error e, ids a and b and a stale entry c give: e; a; b; stale: c.
    std::string what = verdict.error;
    for (const std::string& id : verdict.unexpected) what += (what.empty() ? "" : "; ") + id;
    for (const std::string& entry : verdict.stale) what += (what.empty() ? "stale: " : "; stale: ") + entry;
    // Workflow commands end at a line feed; % and line ends are escaped.
    std::string escaped;
    // One pass over the characters, so the % of a code just added is not escaped again: 50% and a
    // line feed become 50%25%0A.
    for (const char c : what) {
      if (c == '%') escaped += "%25";
      else if (c == '\r') escaped += "%0D";
      else if (c == '\n') escaped += "%0A";
      else escaped += c;
    }
    out << "::error title=" << verdict.run.scenario.name << "::" << verdict.run.scenario.name << ": "
        << verdict_name(verdict.verdict) << " (" << escaped << ")\n";
  }
}

std::string markdown_table(const std::vector<ScenarioVerdict>& verdicts) {
  std::string table = "| scenario | status | failing checks |\n|---|---|---|\n";
  for (const ScenarioVerdict& verdict : verdicts) {
    std::string failing;
    for (const std::string& id : verdict.failing) failing += (failing.empty() ? "" : ", ") + ("`" + id + "`");
    for (const std::string& entry : verdict.stale) failing += (failing.empty() ? "stale " : ", stale ") + ("`" + entry + "`");
    table += "| `" + verdict.run.scenario.name + "` | " + status_word(verdict) + " | " + failing + " |\n";
  }
  // The counts close the summary as they close the table.
  std::ostringstream totals;
  print_totals(totals, tally(verdicts));
  // The empty line ends the Markdown table; without it the totals could be read as another row.
  return table + "\n" + totals.str();
}

}  // namespace vantix::conform
