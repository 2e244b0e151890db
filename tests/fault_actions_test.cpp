// The catalogue of fault actions: that its rows agree with one another, with
// the parser that reads them and with the man page, which describes each
// action in prose of its own and so is checked rather than printed.
#include "fault_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "catalogue.h"
#include "fault_parser.h"

namespace vantix::faults {
namespace {

// The pointers refer to the usages inside `definition`, so the result is good only while that row
// lives. Entries with an empty form are unused slots here and are skipped, which is why the tests
// go through this function and not through `usages` directly.
std::vector<const ActionUsage*> usages_of(const ActionDefinition& definition) {
  std::vector<const ActionUsage*> usages;
  for (const ActionUsage& usage : definition.usages) {
    if (!usage.form.empty()) usages.push_back(&usage);
  }
  return usages;
}

// The usage without the trigger some usages begin with (`eof:linger[:MS]`).
std::string_view without_trigger(std::string_view form) {
  // At most one trigger is cut, because the loop returns at the first match: `eof:linger[:MS]`
  // becomes `linger[:MS]`. The result is a view into the characters of `form`, not a copy.
  for (const std::string_view trigger : {"start:", "eof:"}) {
    if (form.starts_with(trigger)) return form.substr(trigger.size());
  }
  return form;
}

TEST(FaultActions, RowsAreCompleteAndNamesUnique) {
  std::set<std::string_view> names;
  for (const ActionDefinition& definition : fault_actions()) {
    SCOPED_TRACE(definition.name);
    EXPECT_TRUE(names.insert(definition.name).second) << "two actions share the name";
    // Looks the row up both ways, by action and by name. The second lookup compares addresses, so
    // it must return this very row and not an equal copy.
    EXPECT_EQ(action_definition(definition.action).name, definition.name);
    EXPECT_EQ(find_action(definition.name), &definition);
    EXPECT_NE(definition.places, 0U) << "no trigger accepts it";
    // An assertion and not an expectation: a row without usages ends the whole test, and the rows
    // after it go unchecked.
    ASSERT_FALSE(usages_of(definition).empty());
    for (const ActionUsage* usage : usages_of(definition)) {
      // A usage that names its trigger names the only one the action takes.
      if (usage->form.starts_with("start:")) {
        // `places` is a set of bits, so equality demands that this bit is set and no other.
        EXPECT_EQ(definition.places, at_start) << usage->form;
      }
      if (usage->form.starts_with("eof:")) {
        EXPECT_EQ(definition.places, at_end) << usage->form;
      }
      const std::string_view form = without_trigger(usage->form);
      // After the name the form must end or go on with `:` or `[`. `exit[:STATUS]` passes for
      // `exit`, while `drop-if-meta` would fail for `drop` at its `-`. The size is compared first
      // so that the index never passes the end of the form.
      EXPECT_TRUE(form.starts_with(definition.name) &&
                  (form.size() == definition.name.size() ||
                   std::string_view(":[").find(form[definition.name.size()]) != std::string::npos))
          << usage->form << " does not write " << definition.name;
      EXPECT_FALSE(usage->help.empty()) << usage->form;
      // `printed_item` joins the words of a man page entry without spaces, so a usage holding a
      // space could never match its entry.
      EXPECT_EQ(usage->form.find(' '), std::string_view::npos) << usage->form;
    }
    // One line of a Markdown table.
    EXPECT_FALSE(definition.behaviour.empty());
    // A `|` would end the table cell early and a newline would end the row.
    EXPECT_EQ(definition.behaviour.find_first_of("|\n"), std::string_view::npos);
  }
}

// --help prints a group's name once, before its first row: a row away from
// its group would print the group twice.
TEST(FaultActions, EachGroupsRowsStandTogether) {
  // Holds one entry per unbroken run of rows of the same group. Rows of groups 0, 0, 1, 0 give the
  // runs 0, 1, 0, and the third fails below because its index is 2.
  std::vector<ActionGroup> runs;
  for (const ActionDefinition& definition : fault_actions()) {
    if (runs.empty() || runs.back() != definition.group) runs.push_back(definition.group);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The runs must follow the enumerators, counted from 0 without gaps. `man_actions` leans on
    // the same numbering when it casts an index to `ActionGroup`.
    EXPECT_EQ(static_cast<std::size_t>(runs[i]), i) << group_name(runs[i]) << " out of place";
  }
  EXPECT_EQ(runs.size(), kActionGroupCount) << "a group without an action";
}

// --- Every usage parses, where its row says it may stand ------------------

// An example for each value a usage names in capitals. TEXT and MESSAGE hold
// a colon: a text value is the rest of the argument.
const std::map<std::string, std::string, std::less<>> kExampleValues = {
    {"STATUS", "3"},         {"MS", "20"},
    {"TEXT", "booting: v1"}, {"K", "3"},
    {"BYTES", "70000"},      {"V", "2025-06-18"},
    {"CODE", "-32000"},      {"MESSAGE", "boom: now"},
    {"NAME", "ttlMs"},       {"JSON", "{\"a\":[1]}"},
};

// The usage's arguments with example values: with and without its optional
// part, `...` left out.
std::vector<std::string> example_arguments(std::string_view form) {
  // Both strings are built in one pass over the form: everything goes into the first, and only
  // what stands outside brackets into the second. `exit[:STATUS]` gives `exit:3` and `exit`.
  std::string with_optional;
  std::string without_optional;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < form.size();) {
    const char c = form[i];
    if (c == '[') {
      ++depth;
      ++i;
    } else if (c == ']' && depth > 0) {
      // A `]` with no open bracket does not come this way; it is copied as an ordinary character,
      // so `depth` cannot wrap below zero.
      --depth;
      ++i;
    } else if (form.substr(i).starts_with("...")) {
      i += 3;
    } else if (std::isupper(static_cast<unsigned char>(c)) != 0) {
      std::size_t end = i;
      while (end < form.size() && std::isupper(static_cast<unsigned char>(form[end])) != 0) ++end;
      // The whole run of capitals is the key, so `MS` is looked up as one name and not letter by
      // letter. The map's `std::less<>` lets a string view be the key.
      const auto example = kExampleValues.find(form.substr(i, end - i));
      if (example == kExampleValues.end()) {
        ADD_FAILURE() << "no example value for " << form.substr(i, end - i) << " of " << form;
        return {};
      }
      // The example is appended and never scanned again, so the brackets in the JSON value do not
      // count as optional parts.
      with_optional += example->second;
      if (depth == 0) without_optional += example->second;
      i = end;
    } else {
      with_optional += c;
      if (depth == 0) without_optional += c;
      ++i;
    }
  }
  // Equal strings mean that the form has no optional part, and one example is enough.
  if (with_optional == without_optional) return {with_optional};
  return {with_optional, without_optional};
}

// The triggers of `places`, a method trigger naming the action's one method
// when it has one.
std::vector<std::string> triggers_of(const ActionDefinition& definition, unsigned places) {
  // The order is fixed and each bit of `places` adds its own triggers: `on_message` adds two, a
  // method by name and the second message of any method. An empty mask gives no triggers, and so
  // no arguments in `arguments_of`.
  std::vector<std::string> triggers;
  if ((places & at_start) != 0) triggers.emplace_back("start");
  if ((places & at_end) != 0) triggers.emplace_back("eof");
  if ((places & on_message) != 0) {
    triggers.emplace_back(definition.only_method.empty() ? "tools/call"
                                                         : std::string(definition.only_method));
    triggers.emplace_back("*#2");
  }
  return triggers;
}

// Every usage of the action with example values, at each trigger of
// `places`.
std::vector<std::string> arguments_of(const ActionDefinition& definition, unsigned places) {
  // The trigger written in a usage is cut off and replaced by those asked for. That lets the
  // refusal test put `linger:20` behind `start` although its usage is written with `eof:`.
  std::vector<std::string> arguments;
  for (const ActionUsage* usage : usages_of(definition)) {
    for (const std::string& example : example_arguments(without_trigger(usage->form))) {
      for (const std::string& trigger : triggers_of(definition, places)) {
        arguments.push_back(trigger);
        arguments.back().append(":").append(example);
      }
    }
  }
  return arguments;
}

TEST(FaultActions, EveryUsageParsesAtEveryTriggerItTakes) {
  for (const ActionDefinition& definition : fault_actions()) {
    const std::vector<std::string> arguments = arguments_of(definition, definition.places);
    EXPECT_FALSE(arguments.empty()) << definition.name << ": no usage at a trigger it takes";
    for (const std::string& argument : arguments) {
      const auto parsed = parse_fault(argument);
      if (const auto* error = std::get_if<FaultError>(&parsed)) {
        ADD_FAILURE() << argument << ": expected " << error->expected;
        // Without this the `std::get<Fault>` below would throw, since the variant holds the error.
        continue;
      }
      EXPECT_EQ(std::get<Fault>(parsed).action, definition.action) << argument;
    }
  }
}

TEST(FaultActions, EveryUsageIsRefusedAtTheTriggersItDoesNotTake) {
  constexpr unsigned kEveryPlace = at_start | at_end | on_message;
  for (const ActionDefinition& definition : fault_actions()) {
    // Only the places missing from the row's mask remain. For an action that takes all three the
    // list starts empty, and then only the wrong-method case below can add to it.
    std::vector<std::string> arguments = arguments_of(definition, kEveryPlace & ~definition.places);
    // An action bound to one method must also refuse another, here `ping`. The name is given
    // without values, so the parser has to object to the trigger before it misses a value.
    if (!definition.only_method.empty())
      arguments.push_back("ping:" + std::string(definition.name));
    for (const std::string& argument : arguments) {
      const auto parsed = parse_fault(argument);
      const auto* error = std::get_if<FaultError>(&parsed);
      // Stops the test here because `error` is dereferenced next.
      ASSERT_NE(error, nullptr) << argument << " is read as a fault";
      // The message must begin with the action's name and "after", which shows that the trigger
      // was refused and not an example value.
      EXPECT_TRUE(error->expected.starts_with(std::string(definition.name) + " after "))
          << argument << ": expected " << error->expected;
    }
  }
}

// --- Values land in the fields the effects read -----------------------------

struct ParsedValues {
  // These defaults are expectations too: a field that a row leaves out must come back from the
  // parser as zero, empty or false.
  std::uint64_t value = 0;
  std::uint64_t second_value = 0;
  std::int64_t signed_value = 0;
  std::string text = {};
  std::string json = {};
  std::vector<std::string> versions = {};
  bool echo_version = false;
  // Tells a given value from an omitted one: `eof:linger:300` sets it and `eof:linger` does not.
  // It is not set for every value, as `start:exit:3` leaves it false.
  bool has_value = false;
};

struct ParseRow {
  Action action;
  std::string argument;
  ParsedValues values;
};

// At least one row per action (a test below sees to it), with its defaults.
const ParseRow kParseRows[] = {
    {Action::exit, "start:exit:3", {.value = 3}},
    {Action::exit, "tools/call:exit", {.value = 1}},
    {Action::cut, "tools/call:cut", {}},
    {Action::drop, "*:drop", {}},
    {Action::drop_if_meta, "server/discover:drop-if-meta", {}},
    {Action::delay, "initialize:delay:250", {.value = 250, .has_value = true}},
    {Action::stall, "tools/call#2:stall", {}},
    {Action::linger, "eof:linger:300", {.value = 300, .has_value = true}},
    {Action::linger, "eof:linger", {}},
    {Action::ignore_sigterm, "start:ignore-sigterm", {}},
    {Action::noise, "start:noise:booting: v1", {.text = "booting: v1", .has_value = true}},
    {Action::noise, "tools/call:noise", {}},
    {Action::crlf, "tools/call:crlf", {}},
    {Action::bom, "tools/call:bom", {}},
    {Action::pretty, "tools/list:pretty", {}},
    {Action::split, "tools/call:split:3:150", {.value = 3, .second_value = 150}},
    {Action::bad_utf8, "tools/call:bad-utf8", {}},
    {Action::pad, "tools/call:pad:70000", {.value = 70000}},
    {Action::notify_first, "initialize:notify-first", {}},
    {Action::ping, "tools/list:ping", {}},
    {Action::list_changed, "tools/call:list-changed", {}},
    {Action::version, "initialize:version:1999-01-01", {.text = "1999-01-01"}},
    {Action::version, "initialize:version:echo", {.text = "echo", .echo_version = true}},
    {Action::reject_version, "initialize:reject-version", {}},
    {Action::supported,
     "server/discover:supported:2025-06-18,2026-07-28",
     {.versions = {"2025-06-18", "2026-07-28"}}},
    {Action::supported, "server/discover:supported:", {}},
    {Action::omit, "tools/list:omit:ttlMs", {.text = "ttlMs"}},
    {Action::set, "tools/list:set:ttlMs:-1", {.text = "ttlMs", .json = "-1"}},
    {Action::error,
     "tools/call:error:-32000:boom: now",
     {.signed_value = -32000, .text = "boom: now"}},
    {Action::error, "tools/call:error:7", {.signed_value = 7, .text = "stub error"}},
    {Action::data, "tools/call:data:{\"a\":[1]}", {.json = "{\"a\":[1]}"}},
    {Action::tool_error, "tools/call:tool-error", {}},
    {Action::stderr_bytes, "start:stderr:1000", {.value = 1000}},
    {Action::wrong_id, "*:wrong-id", {}},
    {Action::id_type, "*:id-type", {}},
    {Action::twice, "tools/call:twice", {}},
};

TEST(FaultActions, ValuesLandWhereTheEffectsReadThem) {
  for (const ParseRow& row : kParseRows) {
    SCOPED_TRACE(row.argument);
    const auto parsed = parse_fault(row.argument);
    // The text after `<<` is evaluated only when the assertion fails, and by then the variant does
    // hold a `FaultError`.
    ASSERT_TRUE(std::holds_alternative<Fault>(parsed)) << std::get<FaultError>(parsed).expected;
    const Fault& fault = std::get<Fault>(parsed);
    EXPECT_EQ(fault.action, row.action);
    // The fault keeps the argument whole, trigger included.
    EXPECT_EQ(fault.argument, row.argument);
    EXPECT_EQ(fault.value, row.values.value);
    EXPECT_EQ(fault.second_value, row.values.second_value);
    EXPECT_EQ(fault.signed_value, row.values.signed_value);
    EXPECT_EQ(fault.text, row.values.text);
    EXPECT_EQ(fault.json, row.values.json);
    EXPECT_EQ(fault.versions, row.values.versions);
    EXPECT_EQ(fault.echo_version, row.values.echo_version);
    EXPECT_EQ(fault.has_value, row.values.has_value);
  }
}

TEST(FaultActions, EveryActionHasAParseRow) {
  for (const ActionDefinition& definition : fault_actions()) {
    // The check runs from the catalogue to the table, so an action added without a row in
    // `kParseRows` fails here by name.
    EXPECT_TRUE(std::any_of(std::begin(kParseRows), std::end(kParseRows),
                            [&](const ParseRow& row) { return row.action == definition.action; }))
        << definition.name << " has no row in kParseRows";
  }
}

// --- --help -------------------------------------------------------------------

TEST(FaultActions, HelpFitsEightyColumns) {
  // The limit counts bytes, without the newline, and a line of exactly 80 passes.
  std::istringstream help{std::string(help_text())};
  std::string line;
  while (std::getline(help, line)) EXPECT_LE(line.size(), 80U) << line;
}

// --- The man page -------------------------------------------------------------

std::string source_file(const std::string& path) {
  std::ifstream file(std::string(VANTIX_SOURCE_DIR) + "/" + path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, which the caller has to check for.
  return {std::istreambuf_iterator<char>(file), {}};
}

// An `.It` line's words as the page prints them, spaces left out:
// `.It Cm exit Ns Op : Ns Ar STATUS` is exit[:STATUS]. Op encloses the rest
// of the line, as in mdoc.
std::string printed_item(const std::string& line) {
  // Drops the `.It` itself; the caller passes only lines that begin with it.
  std::istringstream words(line.substr(3));
  std::string printed;
  std::size_t open = 0;
  std::string word;
  while (words >> word) {
    if (word == "Cm" || word == "Ar" || word == "Ns") continue;
    if (word == "Op") {
      printed += '[';
      ++open;
      continue;
    }
    // The page writes a hyphen as `\-`. Erasing the one backslash turns `drop\-if\-meta` into
    // `drop-if-meta`.
    for (std::size_t at = word.find("\\-"); at != std::string::npos; at = word.find("\\-")) {
      word.erase(at, 1);
    }
    printed += word;
  }
  // Each `Op` left a bracket open, and all of them close at the end of the line.
  return printed + std::string(open, ']');
}

// "Section: usage" for each `.It` of the page's group sections, in the
// page's order, and the group sections in their order.
struct ManActions {
  std::vector<std::string> items;
  std::vector<std::string> sections;
};

ManActions man_actions(const std::string& page) {
  std::set<std::string_view> group_sections;
  for (std::size_t i = 0; i < kActionGroupCount; ++i) {
    group_sections.insert(group_man_section(static_cast<ActionGroup>(i)));
  }
  ManActions found;
  std::istringstream lines(page);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    if (line.starts_with(".Ss ") || line.starts_with(".Sh ")) {
      section = line.substr(4);
      // Under any other heading `section` is empty, so the `.It` lines there are passed over.
      if (!group_sections.contains(section)) section.clear();
      // Headings before the first group section are not recorded. A foreign one after it leaves an
      // empty entry, so a section wedged between two groups gives "A", "", "B" and fails the
      // comparison of sections.
      if (!section.empty() || !found.sections.empty()) found.sections.push_back(section);
    } else if (!section.empty() && line.starts_with(".It ")) {
      found.items.push_back(section + ": " + printed_item(line));
    }
  }
  // What follows the last group section is no concern of the catalogue's.
  while (!found.sections.empty() && found.sections.back().empty()) found.sections.pop_back();
  return found;
}

TEST(FaultActions, TheManPageDescribesEveryActionInItsGroupsSection) {
  const std::string page = source_file("man/pellory_vantix_faults.1");
  ASSERT_FALSE(page.empty());
  std::vector<std::string> items;
  std::vector<std::string> sections;
  for (const ActionDefinition& definition : fault_actions()) {
    const std::string section(group_man_section(definition.group));
    // Neighbouring groups that share a section count as one entry, since the page has one heading
    // for them.
    if (sections.empty() || sections.back() != section) sections.push_back(section);
    for (const ActionUsage* usage : usages_of(definition)) {
      items.push_back(section + ": " + std::string(usage->form));
    }
  }
  const ManActions man = man_actions(page);
  EXPECT_EQ(man.sections, sections) << "the group sections, one after the other";
  const auto missing_from = [](const std::vector<std::string>& from,
                               const std::vector<std::string>& wanted) {
    // An empty result means that nothing is missing; otherwise each missing item stands on a line
    // of its own in the failure message.
    std::string missing;
    for (const std::string& item : wanted) {
      if (std::find(from.begin(), from.end(), item) == from.end()) missing += "\n  " + item;
    }
    return missing;
  };
  EXPECT_EQ(missing_from(man.items, items), "") << "actions the man page does not describe";
  EXPECT_EQ(missing_from(items, man.items), "") << ".It entries of no action";
  // The two checks above ignore order and repetition. This one catches an entry that is out of
  // place or written twice.
  EXPECT_EQ(man.items, items) << "the .It entries of the group sections, in the rows' order";
}

}  // namespace
}  // namespace vantix::faults
