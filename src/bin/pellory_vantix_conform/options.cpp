/*
 * Reads the runner's arguments in one pass into an Options or the first UsageError. Reader::read
 * walks argv, option() handles the argument at i_, and value() steps i_ onto that option's value,
 * so the loop's own step then lands on the next option. A helper that fails has already put the
 * reason in error_. The rules about --faults and a missing client are checked after the loop, so
 * the order of those options does not matter.
 */
#include "options.h"

#include <charconv>

#include "command_words.h"

namespace vantix::conform {
namespace {

constexpr std::string_view kUsage =
    "usage: pellory_vantix_conform [options] -- CLIENT [ARGS...]\n"
    "       pellory_vantix_conform [options] --command \"CLIENT ARGS...\"\n"
    "       pellory_vantix_conform list [--json]\n"
    "options:\n"
    "  --scenario NAME        run this scenario (repeatable)\n"
    "  --suite NAME           core, faults, eras or all (default all)\n"
    "  --faults \"FAULTS...\"   an ad-hoc scenario from the companion's faults ('' for none)\n"
    "  --era legacy|modern|dual   its era (default legacy)\n"
    "  --expect ok|error|either   its expected outcome (default either)\n"
    "  --companion PATH       the companion (default: pellory_vantix_faults beside this program)\n"
    "  --timeout MS           each scenario's time bound (default 30000)\n"
    "  --jobs N               scenarios run at once (default 1)\n"
    "  -o DIR                 per scenario: checks.json, the client's output, the journals\n"
    "  --junit FILE           JUnit XML, a testcase per scenario\n"
    "  --github               ::error lines, and the table into $GITHUB_STEP_SUMMARY\n"
    "  --expected-failures FILE   the baseline of known failures\n"
    "  --allow-warnings       warnings do not fail the run\n"
    "  --help, --version\n"
    "exit status: 0 every scenario passed, 1 a failure or a stale baseline entry,\n"
    "2 a usage or harness error\n";

class Reader {
 public:
  Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  std::variant<Options, UsageError> read();

 private:
  // Takes the next argument whatever it looks like, so a value may start with a dash or be empty;
  // only the end of argv is an error.
  std::optional<std::string> value(std::string_view option) {
    if (i_ + 1 >= argc_ || argv_[i_ + 1] == nullptr) {
      error_ = std::string(option) + " needs a value";
      return std::nullopt;
    }
    return std::string(argv_[++i_]);
  }
  bool number(std::string_view option, std::uint64_t low, std::uint64_t high, std::uint64_t& out);
  bool option(std::string_view argument);

  int argc_;
  const char* const* argv_;
  // Starts past the program name; when option() returns it stands on the last argument used up.
  int i_ = 1;
  Options options_;
  std::string error_;
  // Needed because ad_hoc_era and ad_hoc_expect have defaults: their values can't show whether the
  // option was given.
  bool era_given_ = false;
  bool expect_given_ = false;
};

bool Reader::number(std::string_view option, std::uint64_t low, std::uint64_t high,
                    std::uint64_t& out) {
  const std::optional<std::string> text = value(option);
  if (!text) return false;
  const char* end = text->data() + text->size();
  const auto [stop, failed] = std::from_chars(text->data(), end, out);
  // Both bounds are allowed. The `stop` test refuses trailing text such as 10x, and a value too
  // large for 64 bits comes back in `failed`.
  if (failed != std::errc() || stop != end || out < low || out > high) {
    error_ = std::string(option) + " needs a number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + *text + "'";
    return false;
  }
  return true;
}

// Reads the option at i_; false with error_ set when it is wrong.
bool Reader::option(std::string_view argument) {
  // Each assignment sets the flag and is also the true that option() returns.
  if (argument == "--help" || argument == "-h") return options_.help = true;
  if (argument == "--version") return options_.version = true;
  if (argument == "--github") return options_.github = true;
  if (argument == "--allow-warnings") return options_.allow_warnings = true;
  if (argument == "--keep") return options_.keep = true;
  // Without a leading `list` this falls through to the unknown option error.
  if (argument == "--json" && options_.list) return options_.list_json = true;
  std::uint64_t n = 0;
  if (argument == "--timeout") {
    // At most one day: 24 * 3600 * 1000 ms.
    if (!number(argument, 1, 86'400'000, n)) return false;
    options_.timeout = std::chrono::milliseconds(n);
    return true;
  }
  if (argument == "--jobs") {
    if (!number(argument, 1, 64, n)) return false;
    options_.jobs = static_cast<unsigned>(n);
    return true;
  }
  // Writes `into` only on success, so a default stays in place when the value is missing.
  const auto text = [&](std::string& into) {
    std::optional<std::string> got = value(argument);
    if (got) into = std::move(*got);
    return got.has_value();
  };
  if (argument == "--scenario") {
    std::string name;
    if (!text(name)) return false;
    options_.scenarios.push_back(std::move(name));
    return true;
  }
  if (argument == "--suite") {
    if (!text(options_.suite)) return false;
    if (!suite_exists(options_.suite)) {
      error_ = "unknown suite '" + options_.suite + "' (core, faults, eras, all)";
      return false;
    }
    return true;
  }
  if (argument == "--faults") {
    std::string faults;
    if (!text(faults)) return false;
    options_.ad_hoc = true;
    // A blank value asks for a scenario with no faults: ad_hoc is set and there are no words to
    // split.
    if (faults.find_first_not_of(" \t\n\r") == std::string::npos) return true;
    auto words = split_command(faults);
    if (auto* bad = std::get_if<WordsError>(&words)) {
      error_ = "--faults: " + bad->why;
      return false;
    }
    options_.ad_hoc_faults = std::move(std::get<std::vector<std::string>>(words));
    return true;
  }
  if (argument == "--era") {
    if (!text(options_.ad_hoc_era)) return false;
    era_given_ = true;
    if (options_.ad_hoc_era != "legacy" && options_.ad_hoc_era != "modern" &&
        options_.ad_hoc_era != "dual") {
      error_ = "--era takes legacy, modern or dual";
      return false;
    }
    return true;
  }
  if (argument == "--expect") {
    std::string name;
    if (!text(name)) return false;
    expect_given_ = true;
    const std::optional<Expect> expect = expect_named(name);
    if (!expect) {
      error_ = "--expect takes ok, error or either";
      return false;
    }
    options_.ad_hoc_expect = *expect;
    return true;
  }
  if (argument == "--command") {
    std::string command;
    if (!text(command)) return false;
    auto words = split_command(command);
    if (auto* bad = std::get_if<WordsError>(&words)) {
      error_ = "--command: " + bad->why;
      return false;
    }
    // The words replace client, so of two --command options the last one counts.
    options_.client = std::move(std::get<std::vector<std::string>>(words));
    return true;
  }
  if (argument == "--companion") return text(options_.companion);
  if (argument == "--junit") return text(options_.junit_file);
  if (argument == "--expected-failures") return text(options_.expected_failures);
  if (argument == "-o" || argument == "--output") return text(options_.output_dir);
  error_ = "unknown option '" + std::string(argument) + "'";
  return false;
}

std::variant<Options, UsageError> Reader::read() {
  // `list` is a subcommand only as the first argument; i_ then starts behind it, so options may
  // follow.
  if (argc_ > 1 && argv_[1] != nullptr && std::string_view(argv_[1]) == "list") {
    options_.list = true;
    i_ = 2;
  }
  for (; i_ < argc_ && argv_[i_] != nullptr; ++i_) {
    const std::string_view argument = argv_[i_];
    if (argument == "--") {
      // Everything behind -- belongs to the client, so a --command there is passed on, not read.
      // client can be non-empty here only through an earlier --command.
      if (!options_.client.empty()) return UsageError{"both --command and -- CLIENT given"};
      for (++i_; i_ < argc_ && argv_[i_] != nullptr; ++i_) options_.client.emplace_back(argv_[i_]);
      break;
    }
    if (!option(argument)) return UsageError{error_};
  }
  // These three need no client, so they return before the checks below; a wrong option has still
  // been refused by then, even next to --help.
  if (options_.help || options_.version || options_.list) return options_;
  if (options_.client.empty()) return UsageError{"no client given (-- CLIENT ARGS... or --command)"};
  if ((era_given_ || expect_given_) && !options_.ad_hoc) {
    return UsageError{"--era and --expect describe an ad-hoc scenario: give --faults too"};
  }
  if (options_.ad_hoc && !options_.scenarios.empty()) {
    return UsageError{"--faults makes a scenario of its own: leave --scenario out"};
  }
  return options_;
}

}  // namespace

std::variant<Options, UsageError> read_options(int argc, const char* const* argv) {
  // Options holds copies of the strings, so argv need not outlive the call.
  return Reader(argc, argv).read();
}

// The view is of a string literal, so it stays valid for the whole run.
std::string_view usage_text() noexcept { return kUsage; }

}  // namespace vantix::conform
