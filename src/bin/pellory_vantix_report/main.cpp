// pellory_vantix_report: reads the journals pellory_vantix_faults --journal
// wrote and prints, per session, one row per client check. Writes the
// checks as a checks.json array (--json) and as JUnit XML (--junit).
// Status 0 when no check failed, 1 when one did, 2 for a usage error or a
// journal it cannot read.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "check_object.h"
#include "journal_reader.h"

namespace {

using namespace vantix;
using report::evidence;
using report::text_of;

constexpr int kStatusFailed = 1;
// Also returned when an output file cannot be written.
constexpr int kStatusUsage = 2;

constexpr std::string_view kUsage =
    "usage: pellory_vantix_report [--json FILE] [--junit FILE] [--allow ID]... [--strict]\n"
    "                             JOURNAL...\n"
    "       pellory_vantix_report --help | --version\n";

struct Options {
  std::vector<std::string> journals;
  std::string json_file;
  std::string junit_file;
  // Check ids whose failures and warnings are still shown but do not affect the exit status.
  std::set<std::string> allowed;
  bool strict = false;
};

int usage_error(const std::string& why) {
  std::cerr << "pellory_vantix_report: " << why << "\n" << kUsage;
  return kStatusUsage;
}

// The exit status and the JUnit failures both rest on this test, so they agree. A WARNING counts
// only with --strict, and an allowed id does not count even then.
bool counts_as_failed(const json::Value& check, const Options& options) {
  const std::string status = text_of(check, "status");
  const bool bad = status == "FAILURE" || (options.strict && status == "WARNING");
  return bad && !options.allowed.contains(text_of(check, "id"));
}

// Serves both element text and attribute values. Single quotes can stay, because the attributes
// written here are enclosed in double quotes.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default:
        // XML 1.0 forbids most control characters even when escaped, so they become spaces. The
        // cast matters where char is signed: the bytes of a UTF-8 sequence would be negative there
        // and would be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string session_name(const report::Session& session) {
  return session.journal + " pid " + std::to_string(session.pid);
}

// Puts the checks of all sessions into one flat array, in session order, without saying which
// session each came from. With no checks the array is empty but still valid JSON.
bool write_json(const std::string& path, const std::vector<report::Session>& sessions) {
  report::ChecksJson checks;
  for (const report::Session& session : sessions) {
    for (const json::Value& check : session.checks) checks.add(check);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << checks.text();
  // A failed open leaves the stream in a failed state and turns the writes into no-ops, so this
  // one test covers the open as well.
  return static_cast<bool>(out);
}

bool write_junit(const std::string& path, const std::vector<report::Session>& sessions,
                 const Options& options) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
  for (const report::Session& session : sessions) {
    // Counted in a pass of their own, because the totals are attributes of the opening tag and
    // come before the test cases.
    std::size_t failures = 0;
    std::size_t skipped = 0;
    for (const json::Value& check : session.checks) {
      failures += counts_as_failed(check, options) ? 1 : 0;
      skipped += text_of(check, "status") == "SKIPPED" ? 1 : 0;
    }
    out << "  <testsuite name=\"" << xml_escaped(session_name(session)) << "\" tests=\""
        << session.checks.size() << "\" failures=\"" << failures << "\" skipped=\"" << skipped
        << "\">\n";
    for (const json::Value& check : session.checks) {
      const std::string id = text_of(check, "id");
      const std::string status = text_of(check, "status");
      out << R"(    <testcase classname="pellory_vantix.client" name=")" << xml_escaped(id)
          << R"(">)";
      if (counts_as_failed(check, options)) {
        out << "<failure message=\"" << xml_escaped(status + ": " + evidence(check)) << "\">"
            << xml_escaped(text_of(check, "description")) << "</failure>";
      } else if (status == "SKIPPED") {
        out << "<skipped message=\"" << xml_escaped(evidence(check)) << "\"/>";
      } else if (status != "SUCCESS") {
        // Takes whatever is neither counted as failed nor skipped nor a success, such as a WARNING
        // without --strict or a FAILURE whose id is allowed. The test case then passes but keeps
        // its evidence.
        out << "<system-out>" << xml_escaped(status + ": " + evidence(check)) << "</system-out>";
      }
      out << "</testcase>\n";
    }
    out << "  </testsuite>\n";
  }
  out << "</testsuites>\n";
  return static_cast<bool>(out);
}

// Reads all journals before printing anything, so an unreadable one ends the run with no rows
// printed and no output file touched.
int run(const Options& options) {
  std::vector<report::Session> sessions;
  for (const std::string& journal : options.journals) {
    std::string error;
    auto read = report::read_sessions(journal, error);
    if (!read) {
      std::cerr << "pellory_vantix_report: " << error << "\n";
      return kStatusUsage;
    }
    for (report::Session& session : *read) sessions.push_back(std::move(session));
  }
  bool failed = false;
  for (const report::Session& session : sessions) {
    std::cout << session_name(session) << ": "
              << (session.ended.empty() ? "no exit recorded (killed)" : "ended by " + session.ended)
              << (session.incomplete ? "; the journal is incomplete (events were lost)" : "")
              << "\n";
    // A session with no recorded end can have rows too, since read_sessions() adds checks for the
    // rules left undecided.
    for (const json::Value& check : session.checks) {
      const std::string status = text_of(check, "status");
      std::string mark = status;
      if (counts_as_failed(check, options)) failed = true;
      // The mark depends on the status alone, so an allowed WARNING gets it without --strict as
      // well.
      if ((status == "FAILURE" || status == "WARNING") &&
          options.allowed.contains(text_of(check, "id"))) {
        mark += " (allowed)";
      }
      // The maximum keeps resize() from cutting a longer text: SUCCESS is padded from 7 to 8
      // characters, while "FAILURE (allowed)" keeps its 17 and pushes its row to the right.
      mark.resize(std::max<std::size_t>(mark.size(), 8), ' ');
      std::string id = text_of(check, "id");
      id.resize(std::max<std::size_t>(id.size(), 30), ' ');
      std::cout << "  " << mark << " " << id << " " << evidence(check) << "\n";
    }
  }
  // The files are written after the rows, so the report is already on standard output if a write
  // fails. Such a failure returns 2 even when a check failed, and a failed JSON file means that
  // the JUnit file is not attempted.
  if (!options.json_file.empty() && !write_json(options.json_file, sessions)) {
    std::cerr << "pellory_vantix_report: cannot write " << options.json_file << "\n";
    return kStatusUsage;
  }
  if (!options.junit_file.empty() && !write_junit(options.junit_file, sessions, options)) {
    std::cerr << "pellory_vantix_report: cannot write " << options.junit_file << "\n";
    return kStatusUsage;
  }
  return failed ? kStatusFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options;
    for (int i = 1; i < argc; ++i) {
      const std::string argument = argv[i];
      // Takes the next argument as the option's value and moves i past it, so that the loop does
      // not read it again as a journal. It returns false when the option is the last argument. The
      // value is not inspected, so one that starts with a dash is accepted.
      const auto value = [&](std::string& into) {
        if (i + 1 >= argc) return false;
        into = argv[++i];
        return true;
      };
      // Acts as soon as it is reached: arguments after it are not checked, but an error before it
      // has already ended the program.
      if (argument == "--help") {
        std::cout << kUsage;
        return 0;
      }
      if (argument == "--version") {
        std::cout << "pellory_vantix_report " << PROJECT_VERSION << "\n";
        return 0;
      }
      if (argument == "--strict") {
        options.strict = true;
      } else if (argument == "--json") {
        if (!value(options.json_file)) return usage_error("--json needs a file");
      } else if (argument == "--junit") {
        if (!value(options.junit_file)) return usage_error("--junit needs a file");
      } else if (argument == "--allow") {
        std::string id;
        if (!value(id)) return usage_error("--allow needs a check id");
        options.allowed.insert(id);
      } else if (argument.starts_with("-") && argument != "-") {
        return usage_error("unknown option '" + argument + "'");
      } else {
        options.journals.push_back(argument);
      }
    }
    if (options.journals.empty()) return usage_error("no journal given");
    return run(options);
  } catch (...) {
    std::cerr << "pellory_vantix_report: out of memory\n";
    return kStatusUsage;
  }
}
