// jsonrpc-envelope: every message is a JSON-RPC 2.0 object, judged from
// the members the line's reading located; only an error object a client
// sends (rare: the answer to a ping) is read as a tree.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"
#include "json/object.h"

namespace vantix::checks::rule_units {
namespace {

// Judges each client line against the JSON-RPC envelope and keeps no state between lines.
// client_line lets a well-formed request through at once, then works from the outside in: the
// shape of the line, the version member, the type of method, and last the id, or for a response
// the checks in response(). That method calls is_error_object, the one place here that asks for
// the parsed tree; the other checks read source text and flags already on the message. end passes
// with the message count and does not look at earlier failures.
bool is_error_object(const ClientMessage& message) {
  // Tested on the text first, so an error that is a string or a number is refused without asking
  // for the tree.
  if (!is_object_text(message.error)) return false;
  const json::Value* error = json::object_get(message.tree(), "error");
  const json::Value* code = error != nullptr ? json::object_get(*error, "code") : nullptr;
  const json::Value* text = error != nullptr ? json::object_get(*error, "message") : nullptr;
  // A code of 1.5 or "1" is refused, and so is an error without a message member; the null tests
  // have to come before the calls on each pointer.
  return code != nullptr && code->kind() == json::Kind::number &&
         code->number_kind() != json::NumberKind::floating && text != nullptr &&
         text->is_string();
}

// The last check in client_line makes the same two tests itself, so a change to which ids are
// accepted belongs in both places.
bool is_plain_id(std::string_view id) {
  return is_string_text(id) || is_integer_text(id);
}

class JsonrpcEnvelope final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // Leaves before line_name builds its string, which a conforming request never needs.
    if (message.shape == LineShape::object && message.jsonrpc_2_0 &&
        message.kind == MessageKind::request && is_plain_id(message.id_source)) {
      return;  // the common case, nothing to judge further
    }
    const std::string line = line_name(message.line);
    if (message.shape == LineShape::not_object) {
      return verdict.fail(line_details(message.line),
                          line + " is " + std::string(kind_name(message.text)) +
                              ", not a message object");
    }
    // Arrays end here without a verdict, as NoBatch reports them; the checks below can count on an
    // object.
    if (message.shape != LineShape::object) return;
    // No return here: a message without the version still has its method, id or response members
    // judged, so one line may call fail twice.
    if (!message.jsonrpc_2_0) {
      verdict.fail(line_details(message.line), line + R"( lacks "jsonrpc":"2.0")");
    }
    // An empty source means the member is absent, which is normal for a response; only a method
    // that is present can have the wrong type.
    if (!message.method_source.empty() && !is_string_text(message.method_source)) {
      return verdict.fail(line_details(message.line),
                          line + ": method is " + std::string(kind_name(message.method_source)) +
                              ", not a string");
    }
    if (message.kind == MessageKind::response) return response(message, verdict);
    if (message.kind == MessageKind::request && !is_string_text(message.id_source) &&
        !is_integer_text(message.id_source)) {
      verdict.fail(method_details(message),
                   line + ": the request id is " + std::string(kind_name(message.id_source)));
    }
  }

  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    verdict.pass(Details().add("messages", session.messages).object());
  }

 private:
  static void response(const ClientMessage& message, Verdict& verdict) {
    const std::string line = line_name(message.line);
    // Returns at once, since without an id there is no telling what the message answers.
    if (message.id_source.empty()) {
      return verdict.fail(line_details(message.line), line + " has neither method nor id");
    }
    // Equal emptiness covers both faults: neither member present (true == true) and both present
    // (false == false). Exactly one present makes the two differ and passes.
    if (message.result.empty() == message.error.empty()) {
      verdict.fail(line_details(message.line),
                   line + ": a response needs exactly one of result and error");
    }
    // Still reached after the failure above, so a response with both a result and a malformed
    // error is reported for each.
    if (!message.error.empty() && !is_error_object(message)) {
      verdict.fail(line_details(message.line),
                   line + ": an error needs an integer code and a string message");
    }
  }
};

}  // namespace

const RuleDefinition kJsonrpcEnvelope = {
    .rule = {.id = "jsonrpc-envelope",
             .description =
                 "Every message is a JSON-RPC 2.0 object: \"jsonrpc\":\"2.0\", a method that is "
                 "a string, a request id that is a string or an integer (never null, a "
                 "fraction, a boolean or a structure), a response with its id and exactly one "
                 "of result and error.",
             .reference_id = "basic-messages",
             .reference_url = "basic#messages"},
    .events = kClientLines,
    .make = make_unit<JsonrpcEnvelope>,
    .when_broken = "FAILURE",
    .exercised_by = "every session"};

}  // namespace vantix::checks::rule_units
