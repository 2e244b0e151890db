// initialize-params: initialize carries what the handshake needs, located in
// the initialize line, the only line whose nested members it judges.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// What is wrong with the params of initialize; empty when nothing is.
std::string_view problem(const InitializeFields& read) {
  // Checked from the outside in, and the first fault found is the only one named: without params
  // none of the other fields can be there, and "params is missing" says more than a complaint
  // about protocolVersion.
  if (!is_object_text(read.params)) return "params is missing or not an object";
  if (!is_string_text(read.protocol_version)) return "protocolVersion is missing or not a string";
  if (!is_object_text(read.capabilities)) return "capabilities is missing or not an object";
  // Must come before the name and the version, which lie inside clientInfo. With a clientInfo that
  // is a string, the report names clientInfo and not its missing name.
  if (!is_object_text(read.client_info)) return "clientInfo is missing or not an object";
  if (!is_string_text(read.client_name)) return "clientInfo.name is missing or not a string";
  if (!is_string_text(read.client_version)) return "clientInfo.version is missing or not a string";
  // An empty view means no fault. The other returns are string literals, which live as long as the
  // program, so the caller may keep the view.
  return {};
}

// The first initialize that was not served as modern settles the rule in client_line; end speaks
// for sessions that had none.
class InitializeParams final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    // Only the first initialize is judged. This needs initialize_read to be still false when that
    // line arrives here: were the session to set it earlier, the line would be passed over.
    if (!message.is_request("initialize") || message.modern || session.initialize_read) return;
    const std::string_view found = problem(message.initialize_fields());
    if (found.empty()) {
      verdict.pass(line_details(message.line));
    } else {
      // The text from problem continues the sentence begun here, as in "initialize capabilities is
      // missing or not an object", so a new text there must read on from the word initialize.
      verdict.fail(line_details(message.line),
                   line_name(message.line) + ": initialize " + std::string(found));
    }
  }

  // The skip has no condition of its own. It is meant for sessions where client_line gave no
  // verdict, because no initialize came or because it was served as modern.
  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    verdict.skip("the client sent no initialize request");
  }
};

}  // namespace

const RuleDefinition kInitializeParams = {
    .rule = {.id = "initialize-params",
             .description = "initialize carries protocolVersion (a string), capabilities (an "
                            "object) and clientInfo with a name and a version (strings).",
             .reference_id = "lifecycle-initialization",
             .reference_url = "basic/lifecycle#initialization"},
    .events = kClientLines,
    .make = make_unit<InitializeParams>,
    .when_broken = "FAILURE",
    .exercised_by = "every session that sends initialize"};

}  // namespace vantix::checks::rule_units
