/*
 * Turns the command line into Options, reading it as pairs of a flag and its value. parse_options
 * handles the flags that take text itself and passes the rest through parse_count to apply_count,
 * whose table maps each flag to the setting it changes. Servers are collected aside first and
 * joined to the floor only after the whole line has been read, so the position of --floor does not
 * matter. On failure `error` is set and the options may already be partly changed.
 */
#include "options.h"

#include <charconv>
#include <map>
#include <sstream>
#include <string_view>

namespace vantix::bench {
namespace {

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream{std::string(text)};
  while (std::getline(stream, part, separator)) {
    // Empty parts are dropped, so repeated spaces in a command or a trailing comma in a list do no
    // harm.
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool parse_count(std::string_view text, long& value) {
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so the check of `end` is what
  // rejects "10x". Empty and overflowing input fail through the error code, and "-1" is parsed but
  // refused by the last test.
  return failure == std::errc() && end == text.data() + text.size() && value >= 0;
}

bool parse_workloads(std::string_view text, std::vector<Workload>& workloads) {
  static const std::map<std::string, Workload> kNames = {{"w1", Workload::kStartup},
                                                         {"w2", Workload::kThroughput},
                                                         {"w3", Workload::kRoundTrip},
                                                         {"w4", Workload::kBigLine}};
  // The list given replaces whatever was selected before; its order and any repeated names are
  // kept.
  workloads.clear();
  for (const std::string& name : split(text, ',')) {
    auto found = kNames.find(name);
    if (found == kNames.end()) return false;
    workloads.push_back(found->second);
  }
  return !workloads.empty();
}

ServerProgram floor_server(const std::string& path) {
  return {"floor", {path}, {path, "-e"}, true};
}

bool parse_server(std::string_view text, ServerProgram& server) {
  size_t equals = text.find('=');
  // Only the first equals sign separates, so "a=env X=1 srv" names the server "a" and leaves "env
  // X=1 srv" as its command. An empty name is refused.
  if (equals == 0 || equals == std::string_view::npos) return false;
  server.name = text.substr(0, equals);
  // The command is cut at spaces with no shell quoting, so a single argument cannot contain a
  // space.
  server.argv = split(text.substr(equals + 1), ' ');
  server.big_line_argv = server.argv;
  return !server.argv.empty();
}

// Applies one option that takes a number; false when `flag` is none of them.
bool apply_count(std::string_view flag, long value, Options& options) {
  using Apply = void (*)(long, Options&);
  // The lambdas capture nothing and so convert to plain function pointers. The keys are views of
  // string literals, which live as long as the static map.
  static const std::map<std::string_view, Apply> kCounts = {
      {"--startup-rounds", [](long v, Options& o) { o.startup_rounds = static_cast<int>(v); }},
      {"--rounds", [](long v, Options& o) { o.rounds = static_cast<int>(v); }},
      {"--big-line-rounds", [](long v, Options& o) { o.big_line_rounds = static_cast<int>(v); }},
      {"--warmup", [](long v, Options& o) { o.warmup_rounds = static_cast<int>(v); }},
      {"--requests", [](long v, Options& o) { o.settings.requests = v; }},
      {"--round-trips", [](long v, Options& o) { o.settings.round_trips = v; }},
      {"--big-mib", [](long v, Options& o) { o.settings.big_text_bytes = size_t(v) << 20; }},
      {"--cpu", [](long v, Options& o) { o.settings.round_trip_cpu = static_cast<int>(v); }},
      {"--nap-us",
       [](long v, Options& o) { o.settings.reader_nap = std::chrono::microseconds(v); }},
      {"--timeout", [](long v, Options& o) { o.settings.timeout_seconds = unsigned(v); }},
      {"--exit-timeout", [](long v, Options& o) { o.settings.exit_timeout_seconds = unsigned(v); }},
  };
  auto found = kCounts.find(flag);
  if (found == kCounts.end()) return false;
  found->second(value, options);
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
  std::vector<ServerProgram> others;
  std::string floor_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    // Each flag needs a value, so a flag in last place is an error whatever its name; this also
    // keeps the ++i below within argv.
    if (i + 1 == argc) {
      error = "missing value after " + std::string(flag);
      return false;
    }
    std::string_view value = argv[++i];
    long count = 0;
    if (flag == "--floor") {
      floor_path = value;
    } else if (flag == "--server" || flag == "--modern-server") {
      ServerProgram server;
      if (!parse_server(value, server)) {
        error = "expected NAME=COMMAND after " + std::string(flag) + ", got " + std::string(value);
        return false;
      }
      server.modern = flag == "--modern-server";
      others.push_back(server);
    } else if (flag == "--goals") {
      options.goals_for = value;
    } else if (flag == "--workloads") {
      if (!parse_workloads(value, options.workloads)) {
        error = "unknown workload list " + std::string(value);
        return false;
      }
    } else if (!parse_count(value, count) || !apply_count(flag, count, options)) {
      // An unknown flag and a malformed number share this message, since either test failing leads
      // here.
      error = "unknown option or bad number: " + std::string(flag) + " " + std::string(value);
      return false;
    }
  }
  if (floor_path.empty()) {
    error = "--floor is required: it is what the ratios are taken against";
    return false;
  }
  // The floor has to come first: the benchmark takes the front entry as the base of its comparison
  // and looks for the goals server from index 1 on.
  options.servers = {floor_server(floor_path)};
  for (ServerProgram& server : others) {
    // The floor is already in the list, so a server called "floor" is refused as a duplicate too.
    for (const ServerProgram& known : options.servers) {
      if (known.name == server.name) {
        error = "server name " + server.name + " given twice";
        return false;
      }
    }
    options.servers.push_back(std::move(server));
  }
  return true;
}

}  // namespace vantix::bench
