// progress-token-unique: a _meta.progressToken is a string or an integer,
// and not the token of a request still unanswered.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Checks the progress token of each request that carries one, first its type and then whether an
// unanswered request already holds it. The requests in flight come from session.unanswered; the
// unit itself keeps only a count of tokens, by which end chooses between a pass and a skip.
class ProgressTokenUnique final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& session,
                   Verdict& verdict) override {
    if (message.kind != MessageKind::request || message.progress_token.empty()) return;
    // Counted before the type is checked, so a session whose one token is malformed does not end
    // as if no token had been sent.
    ++tokens_;
    const std::string line = line_name(message.line);
    if (!is_string_text(message.progress_token) && !is_integer_text(message.progress_token)) {
      return verdict.fail(line_details(message.line),
                          line + ": the progress token is " +
                              std::string(kind_name(message.progress_token)));
    }
    // The loop compares text, so this token must be in the same canonical form as those held in
    // session.unanswered; otherwise two spellings of one token would not match.
    const std::string token = canonical_json(message.progress_token);
    // This relies on the current request not being in session.unanswered yet, or it would match
    // its own token.
    for (const auto& [id, other] : session.unanswered) {
      // A cancelled request no longer holds its token, even while it stays in the table
      // unanswered.
      if (other.progress_token != token || other.cancelled) continue;
      // Stops at the first holder found, so a reused token is reported once, with the line of that
      // one request.
      return verdict.fail(Details()
                              .add("line", message.line)
                              .add_json("progressToken", json_or_excerpt(token))
                              .add("activeRequestLine", other.line)
                              .object(),
                          line + " reuses the progress token " + excerpt(token) +
                              " of the unanswered request of line " + std::to_string(other.line));
    }
  }

  void end(const Ending& /*ending*/, const SessionContext& /*session*/,
           Verdict& verdict) override {
    if (tokens_ == 0) return verdict.skip("no request carried _meta.progressToken");
    verdict.pass(Details().add("progressTokens", tokens_).object());
  }

 private:
  std::uint64_t tokens_ = 0;
};

}  // namespace

const RuleDefinition kProgressTokenUnique = {
    .rule = {.id = "progress-token-unique",
             .description = "A _meta.progressToken is a string or an integer, and not one of a "
                            "request still unanswered.",
             .reference_id = "progress-flow",
             .reference_url = "basic/utilities/progress#progress-flow"},
    .events = kClientLines,
    .make = make_unit<ProgressTokenUnique>,
    .when_broken = "FAILURE",
    .exercised_by = "every session whose requests carry _meta.progressToken"};

}  // namespace vantix::checks::rule_units
