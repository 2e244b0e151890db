/*
 * Reduces the runs of each server to one summary and prints the summaries as markdown. summarize()
 * sets failed runs aside, takes the medians common to all workloads, then lets one fill function
 * add the workload's own figures. workload_table() sets these beside the floor's, and
 * goals_table() tests one server's figures against fixed limits. A figure without a value travels
 * as NaN through the medians and divisions and becomes "n/a" only when it is printed.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string_view>

#include "stats.h"

namespace vantix::bench {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixed decimals, with commas between thousands so that request rates read easily.
std::string number(double value, int decimals) {
  // NaN is caught before formatting, so the grouping below works on digits and does not put commas
  // into a word.
  if (std::isnan(value)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string_view plain = text;
  // With 0 decimals there is no point and find() returns npos; the minimum turns that into the end
  // of the text.
  size_t integer_end = std::min(plain.find('.'), plain.size());
  // The sign is copied ahead of the loop so that it does not count as a digit: -123 stays "-123"
  // and does not become "-,123".
  size_t first_digit = plain[0] == '-' ? 1 : 0;
  std::string grouped(plain.substr(0, first_digit));
  for (size_t at = first_digit; at < integer_end; ++at) {
    // A comma goes in where a multiple of three digits remains: for 1234567 that is before index 1
    // (6 left) and index 4 (3 left), giving 1,234,567.
    if (at > first_digit && (integer_end - at) % 3 == 0) grouped += ',';
    grouped += plain[at];
  }
  grouped += plain.substr(integer_end);
  return grouped;
}

// A missing figure on either side or a zero floor gives "n/a", so no division by zero reaches the
// table.
std::string ratio(double value, double floor) {
  if (std::isnan(value) || std::isnan(floor) || floor == 0) return "n/a";
  return number(value / floor, 2);
}

// Calls `field` once for each run and takes the median of the results; no runs give NaN.
// fill_round_trip() relies on that single call per run to collect its samples on the side.
template <typename Field>
double median_of(const std::vector<const RunResult*>& runs, Field field) {
  std::vector<double> values;
  for (const RunResult* run : runs) values.push_back(field(*run));
  return median(std::move(values));
}

// The reply times are gathered once because both the median and the 90th percentile need them.
void fill_startup(const std::vector<const RunResult*>& good, Summary& s) {
  std::vector<double> replies;
  for (const RunResult* run : good) replies.push_back(run->reply_ms);
  s.reply_ms = median(replies);
  s.reply_p90_ms = percentile(replies, 90);
  s.exit_ms = median_of(good, [](const RunResult& r) { return r.exit_ms; });
}

void fill_throughput(const std::vector<const RunResult*>& good, const Settings& settings,
                     Summary& s) {
  // A run is good only if all its requests were answered, so the configured count is also the
  // count of replies and can serve as the divisor.
  double n = static_cast<double>(settings.requests);
  s.elapsed_s = median_of(good, [](const RunResult& r) { return r.elapsed_s; });
  // The rate comes from the median time, not from a median of rates: 100000 requests in a median
  // of 0.5 s give 200,000 per second.
  s.requests_per_s = n / s.elapsed_s;
  s.server_cpu_us = median_of(good, [&](const RunResult& r) {
    // A negative reading stands for a CPU time that could not be taken and becomes NaN. Otherwise
    // nanoseconds become microseconds per request: 400,000,000 ns over 100000 requests is 4 µs.
    return r.server_cpu_ns < 0 ? kNaN : r.server_cpu_ns / 1e3 / n;
  });
  s.driver_cpu_us = median_of(good, [&](const RunResult& r) { return r.driver_cpu_ns / 1e3 / n; });
}

void fill_round_trip(const std::vector<const RunResult*>& good, const Settings& settings,
                     Summary& s) {
  double n = static_cast<double>(settings.round_trips);
  std::vector<double> all;
  // Takes the median within each run first and then the median of those, so one slow run cannot
  // shift the figure by the number of its samples. The lambda also copies the samples into `all`.
  s.round_trip_us = median_of(good, [&](const RunResult& r) {
    std::vector<double> samples;
    for (uint32_t ns : r.round_trip_ns) samples.push_back(ns / 1e3);
    all.insert(all.end(), samples.begin(), samples.end());
    return median(std::move(samples));
  });
  // Must come after the median above, which fills `all`. The tail is taken over the pooled samples
  // of the good runs, unlike the median.
  s.round_trip_p99_us = percentile(std::move(all), 99);
  s.server_cpu_us = median_of(good, [&](const RunResult& r) {
    return r.server_cpu_ns < 0 ? kNaN : r.server_cpu_ns / 1e3 / n;
  });
  s.driver_cpu_us = median_of(good, [&](const RunResult& r) { return r.driver_cpu_ns / 1e3 / n; });
}

void fill_big_line(const std::vector<const RunResult*>& good, const Settings& settings,
                   Summary& s) {
  s.elapsed_s = median_of(good, [](const RunResult& r) { return r.elapsed_s; });
  // Counts the text alone, not the JSON around it: 16 MiB in a median of 0.2 s is 80 MiB/s.
  s.mib_per_s = settings.big_text_bytes / 1048576.0 / s.elapsed_s;
  // A run has a single call, so the CPU time is per run and is not divided by a count; cells()
  // turns the microseconds into milliseconds.
  s.server_cpu_us = median_of(
      good, [](const RunResult& r) { return r.server_cpu_ns < 0 ? kNaN : r.server_cpu_ns / 1e3; });
  // The first good run supplies the line length for them all; without a good run NaN takes its
  // place, as front() needs an element.
  double line_mib = good.empty() ? kNaN : good.front()->line_bytes / 1048576.0;
  // Reads the peak RSS that summarize() has already stored, so that median has to be taken before
  // this function is called. A peak of 48 MiB for a 16 MiB line gives 3.
  s.rss_per_line = s.peak_rss_mib / line_mib;
}

}  // namespace

// Failed runs count in `runs` and add their error, but none of their figures enters a median.
Summary summarize(Workload workload, const std::vector<RunResult>& runs, const Settings& settings) {
  Summary s;
  s.runs = static_cast<int>(runs.size());
  // Holds pointers into `runs`, which stays unchanged for the whole call, so the samples of a run
  // are not copied.
  std::vector<const RunResult*> good;
  // The set keeps one copy of each message, so a server that fails the same way in five rounds
  // reports it once.
  std::set<std::string> errors;
  for (const RunResult& run : runs) {
    if (run.ok) {
      good.push_back(&run);
    } else {
      errors.insert(run.error);
    }
  }
  for (const std::string& error : errors) s.errors += (s.errors.empty() ? "" : "; ") + error;
  s.good_runs = static_cast<int>(good.size());
  // These figures apply to every workload and are set before the switch because fill_big_line()
  // builds on the peak RSS.
  s.peak_rss_mib = median_of(good, [](const RunResult& r) { return r.peak_rss_kib / 1024.0; });
  s.server_sys_share = median_of(good, [](const RunResult& r) { return r.server_sys_share; });
  s.server_life_cpu_ms = median_of(good, [](const RunResult& r) { return r.server_life_cpu_ms; });
  s.page_faults = median_of(good, [](const RunResult& r) { return double(r.page_faults); });
  switch (workload) {
    case Workload::kStartup:
      fill_startup(good, s);
      break;
    case Workload::kThroughput:
      fill_throughput(good, settings, s);
      break;
    case Workload::kRoundTrip:
      fill_round_trip(good, settings, s);
      break;
    case Workload::kBigLine:
      fill_big_line(good, settings, s);
      break;
  }
  return s;
}

namespace {

// The title and the workload's own column heads; workload_table() puts the server name and the
// good runs in front.
struct Layout {
  std::string title;
  std::vector<std::string> head;
};

// The heads must match the values of cells() in number and order, since nothing but their position
// ties a figure to its column.
Layout layout(Workload workload, const Settings& settings) {
  switch (workload) {
    case Workload::kStartup:
      return {"W1 start-up: spawn to the initialize response (server/discover for a modern server); exit after standard input closes",
              {"reply median ms", "reply p90 ms", "exit median ms", "server CPU ms", "page faults",
               "peak RSS MiB", "reply / floor"}};
    case Workload::kThroughput:
      return {"W2 throughput: " + number(settings.requests, 0) +
                  " pipelined tools/call, written by one thread, read by another",
              {"requests/s", "time median s", "server CPU µs/req", "server sys %",
               "driver CPU µs/req", "peak RSS MiB", "req/s / floor"}};
    case Workload::kRoundTrip:
      return {"W3 round trip: " + number(settings.round_trips, 0) +
                  " sequential tools/call per run, driver and server on CPU " +
                  std::to_string(settings.round_trip_cpu),
              {"median µs", "p99 µs", "server CPU µs/trip", "driver CPU µs/trip", "peak RSS MiB",
               "median / floor"}};
    case Workload::kBigLine:
      return {"W4 big line: one tools/call with a " +
                  number(settings.big_text_bytes / 1048576.0, 0) +
                  " MiB text, a quote and a line feed every KiB",
              {"time median ms", "MiB/s", "server CPU ms", "page faults", "peak RSS MiB",
               "RSS / line", "MiB/s / floor"}};
  }
  return {};
}

// Formats one server's figures in the column order of layout(). The last cell is the ratio to the
// floor, which is 1.00 in the floor's own row if its figure is a nonzero number.
std::vector<std::string> cells(Workload workload, const Summary& s, const Summary& floor) {
  switch (workload) {
    case Workload::kStartup:
      return {number(s.reply_ms, 2),
              number(s.reply_p90_ms, 2),
              number(s.exit_ms, 2),
              number(s.server_life_cpu_ms, 2),
              number(s.page_faults, 0),
              number(s.peak_rss_mib, 2),
              ratio(s.reply_ms, floor.reply_ms)};
    case Workload::kThroughput:
      return {number(s.requests_per_s, 0),
              number(s.elapsed_s, 3),
              number(s.server_cpu_us, 2),
              number(s.server_sys_share * 100, 0),
              number(s.driver_cpu_us, 2),
              number(s.peak_rss_mib, 2),
              ratio(s.requests_per_s, floor.requests_per_s)};
    case Workload::kRoundTrip:
      return {number(s.round_trip_us, 1), number(s.round_trip_p99_us, 1),
              number(s.server_cpu_us, 2), number(s.driver_cpu_us, 2),
              number(s.peak_rss_mib, 2),  ratio(s.round_trip_us, floor.round_trip_us)};
    case Workload::kBigLine:
      // Summary keeps seconds and microseconds; both are scaled to the milliseconds that the W4
      // heads announce.
      return {number(s.elapsed_s * 1e3, 1),       number(s.mib_per_s, 0),
              number(s.server_cpu_us / 1e3, 1),   number(s.page_faults, 0),
              number(s.peak_rss_mib, 1),          number(s.rss_per_line, 2),
              ratio(s.mib_per_s, floor.mib_per_s)};
  }
  return {};
}

std::string table_row(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  return row + "\n";
}

}  // namespace

// Builds the title, the head, the rule below it and one row per server, and lists the errors under
// the table so that a count such as 4/5 is explained.
std::string workload_table(Workload workload, const std::vector<ServerSummary>& servers,
                           const Settings& settings) {
  Layout shape = layout(workload, settings);
  std::vector<std::string> head = {"server", "good runs"};
  head.insert(head.end(), shape.head.begin(), shape.head.end());
  std::string table = "### " + shape.title + "\n\n" + table_row(head);
  // Markdown needs one dashed cell per column, so the count is taken from the finished head.
  table += table_row(std::vector<std::string>(head.size(), "---"));
  // Needs at least one server, and the floor has to be the first.
  const Summary& floor = servers.front().summary;
  std::string failures;
  for (const ServerSummary& server : servers) {
    const Summary& s = server.summary;
    std::vector<std::string> row = {server.name,
                                    std::to_string(s.good_runs) + "/" + std::to_string(s.runs)};
    std::vector<std::string> figures = cells(workload, s, floor);
    row.insert(row.end(), figures.begin(), figures.end());
    table += table_row(row);
    if (!s.errors.empty()) failures += "- " + server.name + ": " + s.errors + "\n";
  }
  if (!failures.empty()) table += "\nFailed runs (left out of the figures):\n\n" + failures;
  return table + "\n";
}

namespace {

// `met` is decided on the exact value while `measured` is rounded: a reply ratio of 1.154 prints
// as 1.15× and still misses the limit of 1.15.
struct Goal {
  std::string workload, target, measured;
  bool met;
};

// The first goal is relative to the floor, the second an absolute limit on memory that the floor
// does not influence.
void startup_goals(const Comparison& c, std::vector<Goal>& goals) {
  double reply = c.server.reply_ms / c.floor.reply_ms;
  goals.push_back({"W1", "reply ≤ 1.15× floor", number(reply, 2) + "×", reply <= 1.15});
  double rss = c.server.peak_rss_mib;
  goals.push_back({"W1", "peak RSS < 2 MiB", number(rss, 2) + " MiB", rss < 2});
}

// A rate is better when higher, so the limit is a lower bound: 85,000 against the floor's 100,000
// requests/s is 0.85 and passes.
void throughput_goals(const Comparison& c, std::vector<Goal>& goals) {
  double rate = c.server.requests_per_s / c.floor.requests_per_s;
  goals.push_back({"W2", "requests/s ≥ 0.8× floor", number(rate, 2) + "×", rate >= 0.8});
}

void round_trip_goals(const Comparison& c, std::vector<Goal>& goals) {
  double trip = c.server.round_trip_us / c.floor.round_trip_us;
  goals.push_back({"W3", "median round trip ≤ 1.1× floor", number(trip, 2) + "×", trip <= 1.1});
}

// `rss_per_line` is already a multiple of the line length, so it is compared with 3 directly and
// not with the floor.
void big_line_goals(const Comparison& c, std::vector<Goal>& goals) {
  double speed = c.server.mib_per_s / c.floor.mib_per_s;
  goals.push_back({"W4", "MiB/s ≥ 1.0× floor", number(speed, 2) + "×", speed >= 1.0});
  double rss = c.server.rss_per_line;
  goals.push_back({"W4", "peak RSS ≤ 3× the line", number(rss, 2) + "×", rss <= 3});
}

}  // namespace

std::string goals_table(const std::string& server,
                        const std::map<Workload, Comparison>& comparisons) {
  using GoalsOf = void (*)(const Comparison&, std::vector<Goal>&);
  // A new workload needs an entry here, because at() throws for a key that is missing.
  static const std::map<Workload, GoalsOf> kGoalsOf = {
      {Workload::kStartup, startup_goals},
      {Workload::kThroughput, throughput_goals},
      {Workload::kRoundTrip, round_trip_goals},
      {Workload::kBigLine, big_line_goals},
  };
  std::vector<Goal> goals;
  // The map is ordered by the enumerators, so the goals appear from W1 to W4 whatever order the
  // workloads ran in.
  for (const auto& [workload, comparison] : comparisons) kGoalsOf.at(workload)(comparison, goals);
  std::string table = "### Goals for " + server + "\n\n";
  table += table_row({"workload", "goal", "measured", "met"});
  table += table_row({"---", "---", "---", "---"});
  for (const Goal& goal : goals) {
    // A goal measured as NaN (no good run) compares false, so it shows as missed.
    table += table_row({goal.workload, goal.target, goal.measured, goal.met ? "yes" : "**no**"});
  }
  return table + "\n";
}

}  // namespace vantix::bench
