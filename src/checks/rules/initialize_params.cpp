// initialize-params: initialize carries what the handshake needs. Read from
// the initialize line's tree, the only line whose nested members it judges.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"
#include "json/object.h"

namespace vantix::checks::rule_units {
namespace {

bool is_string_member(const json::Value& object, std::string_view key) {
  const json::Value* member = json::object_get(object, key);
  return member != nullptr && member->is_string();
}

bool is_object_member(const json::Value* object, std::string_view key) {
  const json::Value* member = object != nullptr ? json::object_get(*object, key) : nullptr;
  return member != nullptr && member->is_object();
}

// What is wrong with the params of initialize; empty when nothing is.
std::string_view problem(const json::Value* params) {
  if (params == nullptr || !params->is_object()) return "params is missing or not an object";
  if (!is_string_member(*params, "protocolVersion")) {
    return "protocolVersion is missing or not a string";
  }
  if (!is_object_member(params, "capabilities")) return "capabilities is missing or not an object";
  if (!is_object_member(params, "clientInfo")) return "clientInfo is missing or not an object";
  const json::Value& info = *json::object_get(*params, "clientInfo");
  if (!is_string_member(info, "name")) return "clientInfo.name is missing or not a string";
  if (!is_string_member(info, "version")) return "clientInfo.version is missing or not a string";
  return {};
}

class InitializeParams final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (!message.is_request("initialize") || message.modern || session.initialize_read) return;
    const std::string_view found = problem(json::object_get(message.tree(), "params"));
    if (found.empty()) {
      verdict.pass(line_details(message.line));
    } else {
      verdict.fail(line_details(message.line),
                   line_name(message.line) + ": initialize " + std::string(found));
    }
  }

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
