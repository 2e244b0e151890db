// modern-version-offered: once the stub has listed its versions (a
// server/discover result, or error -32022), every modern request names one.
#include <algorithm>

#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Holds modern requests to the versions the stub has listed in session.offered. client_line counts
// each modern request, lets it go if no list has been seen yet or its meta is malformed, and
// otherwise looks for the named version in the list. A miss is reported with the list written
// twice, by json_list for the details and by plain_list for the sentence. The list is read from
// the session at each request, so a request is measured against what the session holds at that
// moment. end hands the count to pass_modern_requests.
std::string json_list(const std::vector<std::string>& versions) {
  std::string list = "[";
  for (const std::string& version : versions) {
    // The opening bracket alone has size 1, so the first version gets no comma; an empty list
    // comes out as [].
    if (list.size() > 1) list.push_back(',');
    list.append(json_string(version));
  }
  return list + "]";
}

// For two versions a and b this gives "a, b"; an empty list gives "none", so the failure message
// never shows empty brackets.
std::string plain_list(const std::vector<std::string>& versions) {
  std::string list;
  for (const std::string& version : versions) {
    if (!list.empty()) list.append(", ");
    list.append(version);
  }
  return list.empty() ? "none" : list;
}

class ModernVersionOffered final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::request || !message.modern) return;
    // Counted before the exits below, so the total given at the end includes requests whose
    // version was not compared.
    ++modern_requests_;
    // offered_seen is a separate flag because a list can be seen and still be empty: then the
    // search below finds nothing and any named version fails.
    if (!session.offered_seen ||
        stub::judge_request_meta(message.meta, stub::supported_versions(session.era)) ==
            stub::MetaVerdict::malformed) {
      return;  // a malformed request is modern-meta's
    }
    const std::string& named = message.meta.protocol_version_content;
    // The match is on the exact text, with no ordering of versions: a newer or older one than
    // those listed fails alike.
    if (std::find(session.offered.begin(), session.offered.end(), named) !=
        session.offered.end()) {
      return;
    }
    // add_json takes text that is already JSON, hence json_list here, while the named version goes
    // in as a plain string.
    verdict.fail(Details()
                     .add("line", message.line)
                     .add_string("protocolVersion", excerpt(named))
                     .add_json("offered", json_list(session.offered))
                     .object(),
                 line_name(message.line) + " names protocol version " + excerpt(named) +
                     ", which the stub did not offer (" + plain_list(session.offered) + ")");
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    pass_modern_requests(modern_requests_, verdict);
  }

 private:
  std::uint64_t modern_requests_ = 0;
};

}  // namespace

const RuleDefinition kModernVersionOffered = {
    .rule = {.id = "modern-version-offered",
             .description = "Once the stub has listed the versions it supports (a "
                            "server/discover result, or error -32022), every modern request "
                            "names one of them.",
             .reference_id = "versioning-protocol-version-negotiation",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "versioning#protocol-version-negotiation",
             .also = {"stdio-backward-compatibility",
                      "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                      "transports/stdio#backward-compatibility"},
             .eras = kNewerEras},
    .events = kClientLines,
    .modern_clients_only = true,
    .make = make_unit<ModernVersionOffered>,
    .when_broken = "FAILURE",
    .exercised_by =
        "--era modern, --era dual; server/discover:supported:V changes the versions listed"};

}  // namespace vantix::checks::rule_units
