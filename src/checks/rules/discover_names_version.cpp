// discover-names-version: the server/discover probe sets the client's
// preferred modern version in _meta, whatever era answers it.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Judges each probe by itself, repeated ones included, and keeps only a count for the end.
class DiscoverNamesVersion final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // There is no test of message.modern here, unlike in discover-once: the rule holds for a probe
    // however the stub served it.
    if (!message.is_request("server/discover")) return;
    // Counted before the check, so that a probe without a version still counts as a probe and end
    // does not report that none was sent.
    ++probes_;
    // Only the type is checked. Any string will do, whatever version it names; a number or an
    // object in its place fails.
    if (is_string_text(message.meta.protocol_version)) return;
    verdict.fail(line_details(message.line),
                 line_name(message.line) + ": server/discover without a string " +
                     std::string(stub::kProtocolVersionKey) +
                     " in params._meta (the modern version the client prefers)");
  }

  // With no probe the rule does not apply and is skipped. Otherwise the pass carries the number of
  // probes seen, those reported by client_line among them.
  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (probes_ == 0) return verdict.skip("the client sent no server/discover");
    verdict.pass(Details().add("discovers", probes_).object());
  }

 private:
  std::uint64_t probes_ = 0;
};

}  // namespace

const RuleDefinition kDiscoverNamesVersion = {
    .rule = {.id = "discover-names-version",
             .description = "A server/discover probe names the client's preferred modern "
                            "version: params._meta carries io.modelcontextprotocol/"
                            "protocolVersion (a string), in every era.",
             .reference_id = "stdio-backward-compatibility",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "transports/stdio#backward-compatibility"},
    .events = kClientLines,
    .make = make_unit<DiscoverNamesVersion>,
    .when_broken = "FAILURE",
    .exercised_by = "any era, with a client that probes with server/discover"};

}  // namespace vantix::checks::rule_units
