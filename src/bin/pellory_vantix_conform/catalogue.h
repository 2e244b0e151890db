// The scenarios: every row of the client atlas and every era row, each a
// plan for the companion (era and faults), the outcome a sound client
// reaches, and the checks it decides. tests/conform/catalogue_agrees.mjs
// holds this table and the atlas's cases to the same plans.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::conform {

enum class Section { faults, eras, ad_hoc };
enum class Expect { ok, error, either };

// Rules decided over all of a scenario's launches; see launch_rules.h.
enum LaunchRule : unsigned {
  kDiscoverFirst = 1U << 0U,
  kFallbackAnyError = 1U << 1U,
  kRetryAdvertised = 1U << 2U,
  kRestartsAfterExit = 1U << 3U,
};

struct Scenario {
  std::string name;
  Section section = Section::faults;
  bool core = false;
  std::string era = "legacy";
  std::vector<std::string> faults;
  Expect expect = Expect::either;
  std::string provokes;
  unsigned launch_rules = 0;  // LaunchRule bits
};

// Every scenario of the catalogue, in the order `list` prints them.
const std::vector<Scenario>& catalogue();

std::string_view section_name(Section section) noexcept;
std::string_view expect_name(Expect expect) noexcept;
std::optional<Expect> expect_named(std::string_view name) noexcept;

// Whether `scenario` belongs to the suite named `suite` (core, faults, eras,
// all); false for an unknown suite.
bool in_suite(const Scenario& scenario, std::string_view suite) noexcept;
bool suite_exists(std::string_view suite) noexcept;

// The name of the scenario --faults makes.
inline constexpr std::string_view kAdHocName = "ad-hoc";

}  // namespace vantix::conform
