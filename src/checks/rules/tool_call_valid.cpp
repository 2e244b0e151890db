// tool-call-valid: tools/call names the listed tool with arguments its
// schema accepts, judged from the members located in the line (the hot
// path of a benchmark: no tree).
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Returns the first fault found, or an empty string for a sound call. The order matters: the name
// must be a string before it is compared, and arguments an object before its text is judged. A
// call to echo with {"text":5} gets past the first three tests and is reported for arguments.text;
// extra members in arguments go unremarked.
std::string problem(const ClientMessage& call) {
  if (!is_string_text(call.tool_name_source)) return "params.name is missing or not a string";
  if (call.tool_name != "echo") {
    return "names the tool " + excerpt(call.tool_name) + ", which tools/list does not list";
  }
  if (!is_object_text(call.arguments)) return "arguments is missing or not an object";
  if (!is_string_text(call.argument_text)) return "arguments.text is missing or not a string";
  return {};
}

// Faults are reported line by line as calls arrive. The unit itself keeps only the count, so what
// fail() recorded rests with the verdict when end() calls pass().
class ToolCallValid final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    if (!message.is_request("tools/call")) return;
    // Counted before it is judged, so the total includes faulty calls and end() skips only when no
    // call came at all.
    ++calls_;
    const std::string found = problem(message);
    if (found.empty()) return;
    verdict.fail(line_details(message.line), line_name(message.line) + ": tools/call " + found);
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (calls_ == 0) return verdict.skip("the client sent no tools/call");
    verdict.pass(Details().add("calls", calls_).object());
  }

 private:
  std::uint64_t calls_ = 0;
};

}  // namespace

const RuleDefinition kToolCallValid = {
    .rule = {.id = "tool-call-valid",
             .description = "tools/call names a tool of the list (echo) with arguments that "
                            "match its inputSchema (an object with a string text).",
             .reference_id = "tools-calling",
             .reference_url = "server/tools#calling-tools"},
    .events = kClientLines,
    .make = make_unit<ToolCallValid>,
    .when_broken = "FAILURE",
    .exercised_by = "every session that calls a tool"};

}  // namespace vantix::checks::rule_units
