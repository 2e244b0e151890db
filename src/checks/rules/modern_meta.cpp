// modern-meta: every request served as modern names its protocol version
// and capabilities in params._meta. A client that speaks only the legacy
// revision (initialize, and never a protocol field or server/discover) is
// not judged by it: what it sends is held, and skipped at the end.
// initialize is never judged here either: it is the legacy handshake, which
// carries no protocol fields in any era; whether a client may still send it
// to a server shown to be modern is no-initialize-after-modern's question.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

class ModernMeta final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::request || !message.modern) return;
    if (message.is_request("initialize")) return;
    ++modern_requests_;
    if (stub::judge_request_meta(message.meta, stub::supported_versions(session.era)) !=
        stub::MetaVerdict::malformed) {
      return;
    }
    verdict.fail(method_details(message),
                 line_name(message.line) + ": " + excerpt(message.method) + ": " +
                     excerpt(stub::malformed_meta_message(message.meta), 240));
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    pass_modern_requests(modern_requests_, verdict);
  }

 private:
  std::uint64_t modern_requests_ = 0;
};

}  // namespace

const RuleDefinition kModernMeta = {
    .rule = {.id = "modern-meta",
             .description = "Every request served as modern carries params._meta with "
                            "io.modelcontextprotocol/protocolVersion (a string) and "
                            "io.modelcontextprotocol/clientCapabilities (an object).",
             .reference_id = "versioning-protocol-version-negotiation",
             .reference_url = "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                              "versioning#protocol-version-negotiation",
             .eras = kNewerEras},
    .events = kClientLines,
    .modern_clients_only = true,
    .make = make_unit<ModernMeta>,
    .when_broken = "FAILURE",
    .exercised_by = "--era modern or --era dual"};

}  // namespace vantix::checks::rule_units
