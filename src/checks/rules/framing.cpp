// framing: one JSON text per line. A byte order mark, a Content-Length
// header or a text that does not read as one JSON text breaks it; CR LF
// line ends and blank lines are only warned about.
#include "checks/rules/catalogue.h"
#include "checks/rules/support.h"

namespace vantix::checks::rule_units {
namespace {

// Each line is sorted by the shape already found for it: some shapes fail at once, the others can
// at most earn a warning. No state is kept between lines; the total for the end comes from the
// session.
class Framing final : public RuleUnit {
 public:
  void client_line(const ClientMessage& message, const SessionContext& /*session*/,
                   Verdict& verdict) override {
    // The failing cases return from inside the switch, so a line that fails is not also warned
    // about for its CR LF. Only shapes that reach default go on to the warnings below.
    switch (message.shape) {
      case LineShape::object:
        // An object is well framed, so its line end is the one thing left to judge.
        if (message.crlf && verdict.takes_warning()) {
          verdict.warn(line_details(message.line), line_name(message.line) + " ends with CR LF");
        }
        return;
      // Left without a verdict from this rule, even when the line also ends with CR LF.
      case LineShape::not_utf8:
        return;
      case LineShape::byte_order_mark:
        return verdict.fail(line_details(message.line),
                            line_name(message.line) + " starts with a byte order mark");
      case LineShape::content_length:
        return verdict.fail(text_details(message),
                            line_name(message.line) + " is a Content-Length header");
      case LineShape::not_json:
        return verdict.fail(text_details(message),
                            line_name(message.line) +
                                " is not one JSON text (a message across several lines, or not "
                                "JSON)");
      // Takes in every shape without a case of its own, blank among them, so a shape added later
      // is treated as a warning matter at most until it gets a case.
      default:
        break;
    }
    if (!verdict.takes_warning()) return;
    const std::string line = line_name(message.line);
    // The two tests are independent: a blank line ending with CR LF offers both warnings, the line
    // end first.
    if (message.crlf) verdict.warn(line_details(message.line), line + " ends with CR LF");
    if (message.shape == LineShape::blank) {
      verdict.warn(line_details(message.line), line + " is blank");
    }
  }

  // Passes without a condition, since every fault belongs to a single line and client_line has
  // reported it by now.
  void end(const Ending& /*ending*/, const SessionContext& session, Verdict& verdict) override {
    verdict.pass(Details().add("lines", session.lines).object());
  }

 private:
  // For failures where the text itself shows what went wrong. It is cut by excerpt, so that a long
  // line does not fill the report.
  static std::string text_details(const ClientMessage& message) {
    return Details().add("line", message.line).add_string("text", excerpt(message.text)).object();
  }
};

}  // namespace

const RuleDefinition kFraming = {
    .rule = {.id = "framing",
             .description = "One JSON text per line: no byte order mark, no Content-Length "
                            "header, no message across several lines; CR LF line ends and "
                            "blank lines are warned about.",
             .reference_id = "transports-stdio",
             .reference_url = "basic/transports#stdio",
             .also = {"stdio", "https://modelcontextprotocol.io/specification/2026-07-28/basic/"
                               "transports/stdio"}},
    .events = kClientLines,
    .make = make_unit<Framing>,
    .when_broken =
        "FAILURE (a byte order mark, Content-Length, a message across lines); WARNING (CR LF, a "
        "blank line)",
    .exercised_by = "every session"};

}  // namespace vantix::checks::rule_units
