/*
 * Composes the --help text from a fixed introduction, a catalogue generated from the action table,
 * and fixed examples. help_text joins the three on its first call; catalogue_text walks the rows
 * of fault_actions() and leaves the layout of each usage to append_usage. The wording for an
 * action is therefore changed in its row, while options, triggers and examples are changed here.
 */
#include "catalogue.h"

#include <optional>
#include <string>

#include "fault_actions.h"

namespace vantix::faults {
namespace {

// A raw string, printed just as it is laid out here, line breaks included. The blank line at its
// end separates it from the first group name.
constexpr std::string_view kBeforeCatalogue =
    R"(usage: pellory_vantix_faults [--era ERA] [--journal PATH] [--fail]
                             [--exit-after-list] [FAULT...]
       pellory_vantix_faults --help | --version

The stub MCP server pellory_vantix, with faults chosen on the command line.
With no fault it answers exactly as pellory_vantix does. Any other argument
is a usage error (status 2).

--era ERA (or --era=ERA) chooses the protocol era it speaks:
  legacy       the default: revision 2025-06-18, initialize first, exactly
               as pellory_vantix
  modern       revision 2026-07-28: no initialize; server/discover, and every
               request carries params._meta io.modelcontextprotocol/
               protocolVersion and io.modelcontextprotocol/clientCapabilities
  dual         both: initialize is legacy, server/discover is modern, and any
               other message is modern when its params._meta carries one of
               those two fields, legacy otherwise

--journal PATH (or --journal=PATH) writes a journal of the session, one JSON
object per line: the start, every line read and written, each fault, stderr
output, the end of input, a signal, the exit, and the client checks (the
rules of the protocol the client kept or broke, each decided as soon as it
can be). %p in PATH becomes the process id; without it the file is appended
to. The file is made readable by its owner only; a path that cannot be
opened is a usage error. pellory_vantix_report reads journals back.

A fault is one argument, TRIGGER:ACTION[:VALUE...]. TRIGGER is
  start        before any input is read
  eof          when input ends
  METHOD       every message with that method (initialize, tools/call, ...)
  *            every request (every message that carries an id)
  METHOD#N     only the Nth message with that method (N from 1); also *#N
Faults compose: initialize:delay:200 tools/call#2:cut is one run.

)";

// The line break straight after the opening parenthesis is part of the text: it makes the blank
// line between the catalogue and the examples.
constexpr std::string_view kAfterCatalogue = R"(
Examples
  pellory_vantix_faults tools/call:stall
  pellory_vantix_faults initialize:delay:200 tools/call#2:cut
  pellory_vantix_faults initialize:version:1999-01-01 start:noise:booting
  pellory_vantix_faults --era modern server/discover:delay:1500
  pellory_vantix_faults --era dual server/discover:supported:2025-06-18
)";

// The catalogue's layout: a group's name alone on a line, then each usage
// indented by two spaces with its help in a column, wrapped within the width
// of the text around it, continuation lines aligned on the column. A usage
// too long for its column pushes the first line's help to its right.
constexpr std::size_t kUsageIndent = 2;
constexpr std::size_t kColumnGap = 2;
// Counted from 0, indent included: the help starts after 22 characters.
constexpr std::size_t kHelpColumn = 22;
// The longest a line may grow by wrapping, line feed not counted.
constexpr std::size_t kLineWidth = 78;

void append_usage(std::string& text, const ActionUsage& usage) {
  std::string line(kUsageIndent, ' ');
  line += usage.form;
  // "cut" makes a line of 5 characters, padded by 17 to reach column 22. "start:ignore-sigterm"
  // makes 22, leaves no room for the gap, and gets 2 spaces, so its help starts at 24. The test
  // also keeps the unsigned subtraction from wrapping around.
  line.append(line.size() + kColumnGap > kHelpColumn ? kColumnGap : kHelpColumn - line.size(), ' ');
  bool line_has_help = false;
  std::string_view rest = usage.help;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view word = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    // The 1 is the space before the word: at 73 characters a word of 4 still fits in 78, a word of
    // 5 wraps. The first word of a line is never wrapped, so an overlong word gets a line to
    // itself and the loop moves on.
    if (line_has_help && line.size() + 1 + word.size() > kLineWidth) {
      text += line;
      text += '\n';
      line.assign(kHelpColumn, ' ');
      line_has_help = false;
    }
    if (line_has_help) line += ' ';
    line += word;
    line_has_help = true;
  }
  // The last line is still pending when the words run out.
  text += line;
  text += '\n';
}

std::string catalogue_text() {
  std::string text;
  // Empty at first, which differs from every group, so the first row also prints its heading. A
  // heading is printed at each change of group, so a group whose rows were split up would appear
  // twice.
  std::optional<ActionGroup> group;
  for (const ActionDefinition& definition : fault_actions()) {
    if (definition.group != group) {
      group = definition.group;
      text += group_name(definition.group);
      text += '\n';
    }
    for (const ActionUsage& usage : definition.usages) {
      // A row may fill fewer usages than the array holds; an unused slot has an empty form and is
      // passed over.
      if (!usage.form.empty()) append_usage(text, usage);
    }
  }
  return text;
}

}  // namespace

// The string is static, so the returned view stays valid for as long as the program runs normally.
std::string_view help_text() {
  static const std::string text =
      std::string(kBeforeCatalogue) + catalogue_text() + std::string(kAfterCatalogue);
  return text;
}

}  // namespace vantix::faults
