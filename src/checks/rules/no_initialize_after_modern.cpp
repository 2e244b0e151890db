// no-initialize-after-modern: once the stub has shown itself modern (a
// server/discover result, or error -32022), the client never falls back to
// initialize. Judged the same whether the initialize goes to the process
// that answered or to a new one (the runner's retry-advertised sees the
// second case): MCP 2026-07-28 lets a dual-era server serve initialize on
// the process that answered the probe, so the process is no part of it.
//
// - After a DiscoverResult, the client selects a version it lists and goes
//   on: when the list names no modern revision (none at all, or only a
//   legacy one), initialize is how it goes on. Only an initialize when a
//   modern revision was listed is a FAILURE.
// - After -32022 the client uses a version the error lists and does not
//   fall back: an initialize asking for a listed (legacy) revision uses
//   one; any other is a WARNING, as the revision's versioning page words
//   the retry a SHOULD.
#include <algorithm>

#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

std::string listed_text(const std::vector<std::string>& versions) {
  std::string text;
  for (const std::string& version : versions) text += (text.empty() ? "" : ", ") + excerpt(version);
  return text.empty() ? "no version" : text;
}

class NoInitializeAfterModern final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (!message.is_request("initialize") || session.modern_answer.empty()) return;
    const std::string& asked = message.initialize_fields().protocol_version_content;
    const auto listed = [&](std::string_view version) {
      return std::find(session.offered.begin(), session.offered.end(), version) != session.offered.end();
    };
    if (session.last_list_refused) {
      if (listed(asked)) return;
      return verdict.warn(line_details(message.line),
                          line_name(message.line) + ": initialize asking for " + excerpt(asked) +
                              " after error -32022, which listed " + listed_text(session.offered) +
                              ": a modern error means a modern server, to retry with a version it lists");
    }
    const stub::Versions modern = stub::supported_versions(stub::Era::modern);
    if (std::none_of(modern.begin(), modern.end(), listed)) return;  // the fallback it lists
    verdict.fail(line_details(message.line), line_name(message.line) + ": initialize after " +
                                                 session.modern_answer + " that lists " +
                                                 listed_text(session.offered) +
                                                 ", a modern revision to go on with");
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    if (session.modern_answer.empty()) {
      return verdict.skip(
          "the stub gave no modern answer (a server/discover result or error -32022)");
    }
    verdict.pass(Details().add_string("modernAnswer", session.modern_answer).object());
  }
};

}  // namespace

const RuleDefinition kNoInitializeAfterModern = {
    .rule = {.id = "no-initialize-after-modern",
             .description = "After a server/discover result that lists a modern revision the "
                            "client goes on in the modern era, and after error -32022 it uses a "
                            "version the error lists: it does not fall back to initialize, on "
                            "that process or another.",
             .reference_id = "stdio-backward-compatibility",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "transports/stdio#backward-compatibility",
             .eras = kNewerEras},
    .events = kClientLines,
    .modern_clients_only = true,
    .make = make_unit<NoInitializeAfterModern>,
    .when_broken = "FAILURE",
    .exercised_by =
        "--era modern server/discover:delay:3000 (the race: a probe timeout, then initialize)"};

}  // namespace vantix::checks::rule_units
