// Read-then-write throughput of our JSON library against RapidJSON, in bytes
// of input text per second, on three kinds of line:
//
//   small_request: a typical tools/call request of about 200 bytes;
//   large_text:    a tools/call request whose text argument is 1 MiB, with a
//                  quotation mark, a backslash or a line feed every few
//                  hundred bytes;
//   numbers:       an array of a few KiB of mixed integers and floats.
//
// Each iteration reads the line into a fresh value (ours: parse_json_text;
// RapidJSON: a fresh Document and Parse with default flags) and writes it
// compactly into an in-memory string that is reused from one iteration to the
// next (ours: a StringSink, cleared; RapidJSON: its compact Writer into a
// StringBuffer, cleared), so both sides pay for the same work.
//
// After the benchmarks a table of MB/s (10^6 bytes of input per second of CPU
// time) and the ratio ours / RapidJSON is printed for each line; with
// --benchmark_repetitions=N it uses the medians.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace {

std::string small_request() {
  return R"({"jsonrpc":"2.0","id":42,"method":"tools/call","params":{"name":"echo",)"
         R"("arguments":{"text":"Hello from the client under test: please echo this line back."},)"
         R"("_meta":{"progressToken":"tok-7f3a"}}})";
}

std::string large_text_request() {
  std::string text;
  const char specials[] = {'"', '\\', '\n'};
  for (std::size_t i = 0; text.size() < (std::size_t{1} << 20); ++i) {
    text.append(200 + (i * 37) % 200, static_cast<char>('a' + i % 26));
    const char special = specials[i % 3];
    text += special == '\n' ? "\\n" : std::string{'\\', special};
  }
  return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"echo",)"
         R"("arguments":{"text":")" +
         text + R"("}}})";
}

std::string numbers_line() {
  std::string line = "[";
  unsigned state = 12345;
  for (int i = 0; line.size() < 4096; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned r = (state >> 8) % 100000;
    if (i != 0) line += ',';
    switch (i % 4) {
      case 0:
        line += std::to_string(r);
        break;
      case 1:
        line += "-" + std::to_string(r * 977u);
        break;
      case 2:
        line += std::to_string(r) + "." + std::to_string(r % 997);
        break;
      default:
        line += std::to_string(r % 97) + "." + std::to_string(r) + "e-" + std::to_string(r % 12);
        break;
    }
  }
  return line + "]";
}

const std::map<std::string, std::string>& lines() {
  static const std::map<std::string, std::string> all = {
      {"small_request", small_request()},
      {"large_text", large_text_request()},
      {"numbers", numbers_line()},
  };
  return all;
}

void ours(benchmark::State& state, const std::string& line) {
  vantix::json::StringSink sink;
  for (auto _ : state) {
    std::optional<vantix::json::Value> value = vantix::json::parse_json_text(line);
    if (!value || !vantix::json::write_json_compact(*value, sink)) {
      state.SkipWithError("rejected");
      break;
    }
    benchmark::DoNotOptimize(sink.contents().data());
    sink.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void rapidjson_side(benchmark::State& state, const std::string& line) {
  rapidjson::StringBuffer buffer;
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(line.c_str(), line.size());
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    if (document.HasParseError() || !document.Accept(writer)) {
      state.SkipWithError("rejected");
      break;
    }
    benchmark::DoNotOptimize(buffer.GetString());
    buffer.Clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

// Keeps the throughput of every benchmark besides printing it as usual: the
// median when the runs are repeated (--benchmark_repetitions), else the run.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto bytes = run.counters.find("bytes_per_second");
      if (bytes == run.counters.end() || run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        bytes_per_second_[run.run_name.str()] = bytes->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratios() const {
    std::printf("\n%-16s %14s %14s %10s\n", "line", "ours MB/s", "RapidJSON MB/s", "ratio");
    for (const auto& [name, line] : lines()) {
      const auto our = bytes_per_second_.find("ours/" + name);
      const auto their = bytes_per_second_.find("rapidjson/" + name);
      if (our == bytes_per_second_.end() || their == bytes_per_second_.end()) continue;
      std::printf("%-16s %14.1f %14.1f %9.2fx   (%zu bytes)\n", name.c_str(), our->second / 1e6,
                  their->second / 1e6, our->second / their->second, line.size());
    }
  }

 private:
  std::map<std::string, double> bytes_per_second_;
};

// Both sides must write what they read identically where the written forms
// are the same by definition (no floats), or the comparison is meaningless.
bool same_output_on_text_lines() {
  for (const char* name : {"small_request", "large_text"}) {
    const std::string& line = lines().at(name);
    const std::optional<vantix::json::Value> value = vantix::json::parse_json_text(line);
    rapidjson::Document document;
    document.Parse(line.c_str(), line.size());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    if (!value || vantix::json::to_compact_string(*value) != buffer.GetString()) {
      std::fprintf(stderr, "outputs differ on %s\n", name);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!same_output_on_text_lines()) return EXIT_FAILURE;
  for (const auto& [name, line] : lines()) {
    benchmark::RegisterBenchmark(("ours/" + name).c_str(), ours, line);
    benchmark::RegisterBenchmark(("rapidjson/" + name).c_str(), rapidjson_side, line);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
