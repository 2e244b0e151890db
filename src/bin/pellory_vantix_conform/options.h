// The runner's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "catalogue.h"

namespace vantix::conform {

struct Options {
  bool help = false;
  bool version = false;
  bool list = false;       // the `list` subcommand
  bool list_json = false;  // list --json
  std::vector<std::string> client;  // after --, or split from --command
  std::vector<std::string> scenarios;  // --scenario NAME (repeatable)
  std::string suite = "all";
  bool ad_hoc = false;  // --faults given
  std::vector<std::string> ad_hoc_faults;
  std::string ad_hoc_era = "legacy";
  Expect ad_hoc_expect = Expect::either;
  std::string companion;  // --companion PATH; beside the runner when empty
  std::chrono::milliseconds timeout{30000};
  unsigned jobs = 1;
  std::string output_dir;
  std::string junit_file;
  bool github = false;
  std::string expected_failures;
  bool allow_warnings = false;
  bool keep = false;  // --keep: leave the scratch directory in place
};

struct UsageError {
  std::string why;
};

std::variant<Options, UsageError> read_options(int argc, const char* const* argv);

std::string_view usage_text() noexcept;

}  // namespace vantix::conform
