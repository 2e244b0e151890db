// The faults companion in the modern era (revision 2026-07-28) and in both
// eras at once, as a client sees it: the exact bytes each request gets, the
// borders of the rule that decides a message's era, the faults that exercise
// era negotiation, and the usage errors of the era option and the new
// actions. The legacy era is the companion's default and is checked byte for
// byte against the server by the server's own tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "expected_lines.h"
#include "same_bytes.h"

namespace vantix::test {
namespace {

// Ends a message with the LF that separates it from the next one. The request and error helpers
// below go through it, so a row sends several messages simply by joining their results with +.
std::string with_lf(std::string_view text) { return std::string(text) + "\n"; }

// --- Requests as a modern client writes them --------------------------------

constexpr std::string_view kModernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("io.modelcontextprotocol/clientCapabilities":{}})";

// A request with `params_members` (JSON members, comma-separated) in params.
std::string request_with(std::string_view id, std::string_view method,
                         std::string_view params_members) {
  // The id and the members are spliced in as they stand, while the method gets its quotes here. A
  // string id must therefore bring its own quotes, as "c" does in tools_call_echoes, and the
  // members come without the braces of params.
  return with_lf(R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":")" +
                 std::string(method) + R"(","params":{)" + std::string(params_members) + "}}");
}

// A well-formed modern request for a method that takes nothing but _meta. Rows that need _meta
// missing, incomplete or malformed call request_with or request_line instead.
std::string modern(std::string_view id, std::string_view method) {
  return request_with(id, method, kModernMeta);
}

// The text is spliced in as JSON, quotes included, because the same literal is then passed to
// modern_echo to build the expected reply.
std::string modern_call(std::string_view id, std::string_view text_json) {
  // The brace added after the text closes arguments, and the comma leads on to _meta, which stands
  // beside name and arguments in params and not inside arguments.
  return request_with(id, "tools/call",
                      R"("name":"echo","arguments":{"text":)" + std::string(text_json) + "}," +
                          std::string(kModernMeta));
}

// Both values are raw JSON, so a row can give a field the wrong type as well as the wrong value:
// meta_with("20260728", "null") writes a number as the version and null as the capabilities. A
// string version has to come with its quotes.
std::string meta_with(std::string_view version_json, std::string_view capabilities_json) {
  return R"("_meta":{"io.modelcontextprotocol/protocolVersion":)" + std::string(version_json) +
         R"(,"io.modelcontextprotocol/clientCapabilities":)" + std::string(capabilities_json) +
         "}";
}

// Carries the version it asks for in params.protocolVersion and has no _meta. The modern era
// refuses it and repeats that version as "requested"; the dual era answers it like the legacy one.
const std::string kLegacyInitialize = request_with(
    "1", "initialize",
    R"("protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"})");

// --- What the modern era answers, spelled out -------------------------------

constexpr std::string_view kOpening =
    R"({"resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":)"
    R"({"name":"pellory-vantix","version":"0.0.0"}},)";
// Closes the result object that kOpening opens, so it has to be the last piece joined. Results
// without these two members, such as modern_echo, must write the closing brace themselves.
constexpr std::string_view kHints = R"("ttlMs":3600000,"cacheScope":"public"})";
// Ends with the comma before the next member. The omit_ttl_and_scope row takes that last character
// off, because with both hints gone nothing follows the tools array.
constexpr std::string_view kTools =
    R"("tools":[{"name":"echo","description":"Echo the text back.","inputSchema":)"
    R"({"type":"object","properties":{"text":{"type":"string"}},"required":["text"]}}],)";

// The versions are given as a JSON array, so the fault rows can expect "[]" or a list that differs
// from what the companion accepts. The pieces must keep this order, since the replies are compared
// byte for byte and not as parsed JSON.
std::string discover_result(std::string_view versions_json, std::string_view hints = kHints) {
  return std::string(kOpening) + R"("supportedVersions":)" + std::string(versions_json) +
         R"(,"capabilities":{"tools":{}},)" + std::string(hints);
}
// Also serves as raw material: discover_padded_to and the row that sets an unknown resultType cut
// pieces out of it at offsets taken from kOpening, so it must go on beginning with exactly that
// text.
const std::string kModernDiscover = discover_result(R"(["2026-07-28"])");
// In the dual era the modern version is listed before the legacy one, and the order counts in a
// byte comparison.
const std::string kDualDiscover = discover_result(R"(["2026-07-28","2025-06-18"])");
const std::string kModernToolsList = std::string(kOpening) + std::string(kTools) + std::string(kHints);

// A tools/call result carries no ttlMs or cacheScope, so the final characters close, in turn, the
// content item, the content array and the result itself.
std::string modern_echo(std::string_view text_json) {
  return std::string(kOpening) + R"("content":[{"type":"text","text":)" + std::string(text_json) +
         "}]}";
}

// Takes the whole error object, so rows can add or leave out data. The last brace closes the reply
// around it.
std::string error_line(std::string_view id, std::string_view error_json) {
  return with_lf(R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"error":)" +
                 std::string(error_json) + "}");
}

// The answer to a request whose _meta is well formed but names a version that is not accepted.
// Both lists and versions are raw JSON; the supported list is a parameter because the supported
// fault changes what is reported here too.
std::string unsupported(std::string_view id, std::string_view supported_json,
                        std::string_view requested_json) {
  return error_line(id, R"({"code":-32022,"message":"Unsupported protocol version","data":)"
                        R"({"supported":)" +
                            std::string(supported_json) + R"(,"requested":)" +
                            std::string(requested_json) + "}}");
}

// The message goes inside a JSON string without escaping, so it must hold no quote or backslash.
// When both _meta fields are at fault the rows join the two complaints with "; ", the version's
// first.
std::string invalid_params(std::string_view id, std::string_view message) {
  return error_line(id, R"({"code":-32602,"message":"Invalid params: )" + std::string(message) +
                            R"("})");
}

// What a modern-only server answers initialize with.
std::string refused(std::string_view id, std::string_view requested_json) {
  // The delimiter x is needed because the message has a parenthesis directly before a quote, which
  // would end a plain raw literal early. Unlike unsupported, the message itself also names the
  // supported version, and the requested version is null when initialize came without one.
  return error_line(id, R"x({"code":-32022,"message":"Unsupported protocol version )x"
                        R"x((supported: 2026-07-28)","data":{"supported":["2026-07-28"],)x"
                        R"x("requested":)x" +
                            std::string(requested_json) + "}}");
}

// Used when the field is absent, and also when _meta as a whole is absent or is not an object. A
// field that is present with the wrong type gets a different wording, spelled out in the
// wrong_types row.
constexpr std::string_view kMissingVersion =
    "missing _meta field io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kMissingCapabilities =
    "missing _meta field io.modelcontextprotocol/clientCapabilities";

// --- One run per row: arguments and input in, exact bytes and status out ----

struct EraRow {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores and
  // must be unique within its instantiation.
  std::string name;
  // The command line after the program's name, era option and fault arguments together. Without an
  // era option the row runs in the legacy era.
  std::vector<std::string> args;
  std::string input;
  // The whole of standard output, not a part of it: an empty string demands that nothing is
  // written, and a request left unanswered shows as a missing line.
  std::string expected;
  // Stays 0 for runs that reach the end of input or stop after the list; only the exit faults give
  // another value.
  int status = 0;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in its
// messages instead of dumping the bytes of the struct.
void PrintTo(const EraRow& row, std::ostream* os) { *os << row.name; }

class EraRun : public testing::TestWithParam<EraRow> {};

// Shared by the three instantiations below. Standard error is not compared here, since a row with
// an exit fault also makes the companion write a line there; ExitLineNamesTheFault checks that
// line.
TEST_P(EraRun, WritesExactlyTheExpectedBytes) {
  const EraRow& row = GetParam();
  const Outcome outcome = run_child(program_setup(faults_path(), row.args), row.input);
  EXPECT_TRUE(outcome.exited_with(row.status)) << outcome;
  // The comparison is of bytes because a reply need not be valid text: the bad-utf8 row expects a
  // lone 0xFF before the closing quote.
  EXPECT_TRUE(same_bytes(outcome.out, row.expected));
}

// The option and its value as two arguments. The joined spelling, --era=modern, has a row of its
// own.
const std::vector<std::string> kModern = {"--era", "modern"};
const std::vector<std::string> kDual = {"--era", "dual"};

// Takes the first list by value, so the shared kModern and kDual stay as they are and the extra
// arguments follow the era option in the copy.
std::vector<std::string> plus(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The rows fix the order of the checks. An unknown method is "not found" even without _meta, and
// initialize is refused without a look at _meta. Next come missing or mistyped fields, and the
// version is compared last: with version "1999-01-01" and capabilities true, the reply is the
// -32602 about capabilities, not -32022. Messages without an id get no reply even when they would
// be errors. With --exit-after-list, two tools/list requests give one reply and status 0.
INSTANTIATE_TEST_SUITE_P(
    Modern, EraRun,
    testing::Values(
        EraRow{"discover", kModern, modern("1", "server/discover"),
               success_line("1", kModernDiscover)},
        EraRow{"tools_list_needs_nothing_before", kModern, modern("2", "tools/list"),
               success_line("2", kModernToolsList)},
        EraRow{"tools_call_echoes", kModern, modern_call(R"("c")", R"("hi")"),
               success_line(R"("c")", modern_echo(R"("hi")"))},
        EraRow{"era_joined_with_equals", {"--era=modern"}, modern("1", "server/discover"),
               success_line("1", kModernDiscover)},
        EraRow{"no_params_names_both_fields", kModern, request_line("3", "tools/list"),
               invalid_params("3", std::string(kMissingVersion) + "; " +
                                       std::string(kMissingCapabilities))},
        EraRow{"meta_not_an_object_names_both", kModern,
               request_with("3", "tools/list", R"("_meta":[])"),
               invalid_params("3", std::string(kMissingVersion) + "; " +
                                       std::string(kMissingCapabilities))},
        EraRow{"version_missing", kModern,
               request_with("4", "tools/call",
                            R"("_meta":{"io.modelcontextprotocol/clientCapabilities":{}})"),
               invalid_params("4", kMissingVersion)},
        EraRow{"capabilities_missing", kModern,
               request_with("4", "server/discover",
                            R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"})"),
               invalid_params("4", kMissingCapabilities)},
        EraRow{"wrong_types", kModern,
               request_with("5", "tools/list", meta_with("20260728", "null")),
               invalid_params("5",
                              "_meta field io.modelcontextprotocol/protocolVersion is not a "
                              "string; _meta field io.modelcontextprotocol/clientCapabilities "
                              "is not an object")},
        EraRow{"unsupported_version", kModern,
               request_with("6", "tools/call", meta_with(R"("2025-06-18")", "{}")),
               unsupported("6", R"(["2026-07-28"])", R"("2025-06-18")")},
        EraRow{"malformed_before_unsupported", kModern,
               request_with("6", "tools/call", meta_with(R"("1999-01-01")", "true")),
               invalid_params("6", "_meta field io.modelcontextprotocol/clientCapabilities is "
                                   "not an object")},
        EraRow{"initialize_refused_naming_versions", kModern, kLegacyInitialize,
               refused("1", R"("2025-06-18")")},
        EraRow{"initialize_without_params_requests_null", kModern, request_line("1", "initialize"),
               refused("1", "null")},
        EraRow{"ping_is_gone", kModern, modern("7", "ping"), not_found_line("7")},
        EraRow{"unknown_method_without_meta", kModern, request_line("8", "resources/list"),
               not_found_line("8")},
        EraRow{"notifications_get_nothing", kModern,
               with_lf(R"({"jsonrpc":"2.0","method":"notifications/initialized"})") +
                   with_lf(R"({"jsonrpc":"2.0","method":"tools/call","params":{}})") +
                   with_lf(R"({"jsonrpc":"2.0","method":"initialize"})"),
               ""},
        EraRow{"exit_after_list", plus(kModern, {"--exit-after-list"}),
               modern("2", "tools/list") + modern("3", "tools/list"),
               success_line("2", kModernToolsList)}),
    [](const testing::TestParamInfo<EraRow>& info) { return info.param.name; });

// Each message's era is decided on its own: initialize is legacy whatever its _meta says,
// server/discover is modern even without _meta, and for other methods one of the two protocol
// fields is enough to make it modern. Thus clientCapabilities alone leads to a complaint about the
// missing version, while a progressToken alone leaves the request legacy. The version's value does
// not choose the era: "2025-06-18" in _meta is accepted here but gets the modern form of the
// result, whereas the modern era rejects it.
INSTANTIATE_TEST_SUITE_P(
    Dual, EraRun,
    testing::Values(
        EraRow{"initialize_is_legacy_with_its_notification", kDual, kLegacyInitialize,
               initialize_reply("1")},
        EraRow{"initialize_with_modern_meta_is_still_legacy", kDual,
               request_with("1", "initialize", kModernMeta), initialize_reply("1")},
        EraRow{"discover_lists_both_eras", kDual, modern("1", "server/discover"),
               success_line("1", kDualDiscover)},
        EraRow{"discover_is_modern_even_without_meta", kDual, request_line("1", "server/discover"),
               invalid_params("1", std::string(kMissingVersion) + "; " +
                                       std::string(kMissingCapabilities))},
        EraRow{"no_protocol_field_is_legacy", kDual,
               request_line("2", "tools/list") + tools_call_line("3", R"("hi")"),
               success_line("2", kToolsListResult) + success_line("3", echo_result(R"("hi")"))},
        EraRow{"other_meta_is_legacy", kDual,
               request_with("2", "tools/list", R"("_meta":{"progressToken":1})"),
               success_line("2", kToolsListResult)},
        EraRow{"one_protocol_field_is_modern", kDual,
               request_with("2", "tools/list",
                            R"("_meta":{"io.modelcontextprotocol/clientCapabilities":{}})"),
               invalid_params("2", kMissingVersion)},
        EraRow{"modern_request_is_modern", kDual, modern("2", "tools/list"),
               success_line("2", kModernToolsList)},
        EraRow{"legacy_version_in_meta_is_accepted", kDual,
               request_with("2", "tools/list", meta_with(R"("2025-06-18")", "{}")),
               success_line("2", kModernToolsList)},
        EraRow{"both_eras_interleaved_without_memory", kDual,
               kLegacyInitialize + modern("2", "tools/list") + request_line("3", "tools/list") +
                   modern_call("4", R"("m")") + tools_call_line("5", R"("l")"),
               initialize_reply("1") + success_line("2", kModernToolsList) +
                   success_line("3", kToolsListResult) + success_line("4", modern_echo(R"("m")")) +
                   success_line("5", echo_result(R"("l")"))},
        EraRow{"ping_without_meta_is_legacy_and_unknown", kDual, request_line("6", "ping"),
               not_found_line("6")}),
    [](const testing::TestParamInfo<EraRow>& info) { return info.param.name; });

// The discover reply grown to `bytes` by a padding string inside its _meta.
std::string discover_padded_to(std::size_t bytes) {
  // Builds the full reply line with a given number of dots. The padding member comes after
  // serverInfo inside _meta, so kOpening cannot be reused whole; the rest of the result is taken
  // from kModernDiscover, starting just past kOpening.
  const auto with_padding = [](std::size_t dots) {
    return success_line("1", R"({"resultType":"complete","_meta":)"
                             R"({"io.modelcontextprotocol/serverInfo":)"
                             R"({"name":"pellory-vantix","version":"0.0.0"},"padding":")" +
                                 std::string(dots, '.') + R"("},)" +
                                 kModernDiscover.substr(kOpening.size()));
  };
  // The line with no dots gives the fixed length, and each dot adds one byte, so the difference is
  // the number of dots. The requested size must not be below that fixed length, or the unsigned
  // subtraction wraps round to a huge count.
  return with_padding(bytes - with_padding(0).size());
}

// The fault is named as it was written on the command line, so server/discover:exit with status 1
// gives "pellory_vantix_faults: fault server/discover:exit: exiting with status 1" and a line
// feed.
std::string exit_line(std::string_view fault, int status) {
  return "pellory_vantix_faults: fault " + std::string(fault) + ": exiting with status " +
         std::to_string(status) + "\n";
}

// A fault reads METHOD:ACTION[:VALUE], where * stands for any method and #2 for the second such
// request. The supported fault alters only what is listed: 2026-01-01 appears in the list and is
// still rejected. The set fault replaces a member where it stands and appends a new one at the
// end, and its JSON may contain colons. In that row the expected text resumes at "_meta", offset
// 25 of the normal result, and drops the final brace so that instructions can follow.
INSTANTIATE_TEST_SUITE_P(
    EraFaults, EraRun,
    testing::Values(
        // The versions a DiscoverResult lists: none shared, legacy only, an
        // older modern one beside ours.
        EraRow{"supported_none", plus(kModern, {"server/discover:supported:"}),
               modern("1", "server/discover"), success_line("1", discover_result("[]"))},
        EraRow{"supported_legacy_only", plus(kDual, {"server/discover:supported:2025-06-18"}),
               modern("1", "server/discover"),
               success_line("1", discover_result(R"(["2025-06-18"])"))},
        EraRow{"supported_lists_but_does_not_accept",
               plus(kModern, {"*:supported:2026-07-28,2026-01-01"}),
               modern("1", "server/discover") +
                   request_with("2", "tools/list", meta_with(R"("2026-01-01")", "{}")),
               success_line("1", discover_result(R"(["2026-07-28","2026-01-01"])")) +
                   unsupported("2", R"(["2026-07-28","2026-01-01"])", R"("2026-01-01")")},
        // -32022 in the same forms.
        EraRow{"reject_version_with_a_list",
               plus(kModern, {"server/discover:reject-version", "server/discover:supported:2025-06-18"}),
               modern("1", "server/discover"),
               unsupported("1", R"(["2025-06-18"])", R"("2026-07-28")")},
        EraRow{"reject_version_modern_default_list", plus(kModern, {"tools/call:reject-version"}),
               modern_call("1", R"("x")"), unsupported("1", R"(["2026-07-28"])", R"("2026-07-28")")},
        EraRow{"reject_version_legacy_other_method", {"tools/list:reject-version"},
               request_line("1", "tools/list"),
               error_line("1", R"({"code":-32602,"message":"Unsupported protocol version",)"
                               R"("data":{"supported":["2025-06-18"],"requested":null}})")},
        // The members of a result: left out, or set to what a client must
        // cope with.
        EraRow{"omit_result_type", plus(kModern, {"server/discover:omit:resultType"}),
               modern("1", "server/discover"),
               success_line("1", R"({"_meta":{"io.modelcontextprotocol/serverInfo":)"
                                 R"({"name":"pellory-vantix","version":"0.0.0"}},)"
                                 R"("supportedVersions":["2026-07-28"],)"
                                 R"("capabilities":{"tools":{}},)" +
                                     std::string(kHints))},
        EraRow{"omit_ttl_and_scope",
               plus(kModern, {"tools/list:omit:ttlMs", "tools/list:omit:cacheScope"}),
               modern("2", "tools/list"),
               success_line("2", std::string(kOpening) +
                                     std::string(kTools).substr(0, kTools.size() - 1) + "}")},
        EraRow{"omit_absent_member_changes_nothing", plus(kModern, {"tools/list:omit:nextCursor"}),
               modern("2", "tools/list"), success_line("2", kModernToolsList)},
        EraRow{"set_negative_ttl", plus(kModern, {"tools/list:set:ttlMs:-1"}),
               modern("2", "tools/list"),
               success_line("2", std::string(kOpening) + std::string(kTools) +
                                     R"("ttlMs":-1,"cacheScope":"public"})")},
        EraRow{"set_unknown_result_type_and_new_member",
               plus(kModern, {R"(server/discover:set:resultType:"partial")",
                              R"(server/discover:set:instructions:"a:b")"}),
               modern("1", "server/discover"),
               success_line("1", R"({"resultType":"partial",)" +
                                     kModernDiscover.substr(kOpening.find(R"("_meta")"),
                                                            kModernDiscover.size() -
                                                                kOpening.find(R"("_meta")") - 1) +
                                     R"(,"instructions":"a:b"})")},
        // Modern errors that do not mean "legacy server".
        EraRow{"header_mismatch", plus(kModern, {"server/discover:error:-32020:Header mismatch"}),
               modern("1", "server/discover"),
               error_line("1", R"({"code":-32020,"message":"Header mismatch"})")},
        EraRow{"missing_capability_with_data",
               plus(kModern, {"server/discover:error:-32021:needs elicitation",
                              R"(server/discover:data:{"requiredCapabilities":{"elicitation":{}}})"}),
               modern("1", "server/discover"),
               error_line("1", R"({"code":-32021,"message":"needs elicitation","data":)"
                               R"({"requiredCapabilities":{"elicitation":{}}}})")},
        EraRow{"data_on_a_result_changes_nothing", plus(kModern, {"tools/list:data:1"}),
               modern("2", "tools/list"), success_line("2", kModernToolsList)},
        // The probe met by silence, death or a late answer.
        EraRow{"discover_dropped_then_served", plus(kModern, {"server/discover:drop"}),
               modern("1", "server/discover") + modern("2", "tools/list"),
               success_line("2", kModernToolsList)},
        EraRow{"discover_exit_in_dual", plus(kDual, {"server/discover:exit"}),
               modern("1", "server/discover") + kLegacyInitialize, "", 1},
        EraRow{"discover_exit_in_legacy", {"server/discover:exit:3"},
               modern("1", "server/discover"), "", 3},
        EraRow{"tool_call_exit_mid_session", plus(kModern, {"tools/call#2:exit"}),
               modern_call("1", R"("a")") + modern_call("2", R"("b")") + modern_call("3", R"("c")"),
               success_line("1", modern_echo(R"("a")")), 1},
        EraRow{"late_discover_then_initialize_refused",
               plus(kModern, {"server/discover:delay:50"}),
               modern("1", "server/discover") + kLegacyInitialize,
               success_line("1", kModernDiscover) + refused("1", R"("2025-06-18")")},
        // A legacy server silent on the probe only when it carries _meta.
        EraRow{"drop_if_meta", {"server/discover:drop-if-meta"},
               modern("1", "server/discover") + request_line("2", "server/discover"),
               not_found_line("2")},
        // Generic faults on modern replies.
        EraRow{"pad_joins_the_meta", plus(kModern, {"server/discover:pad:300"}),
               modern("1", "server/discover"),
               discover_padded_to(300)},
        EraRow{"bad_utf8_in_the_echoed_text", plus(kModern, {"tools/call:bad-utf8"}),
               modern_call("1", R"("hi")"), success_line("1", modern_echo("\"hi\xFF\""))},
        EraRow{"tool_error", plus(kModern, {"tools/call:tool-error"}), modern_call("1", R"("e")"),
               success_line("1", modern_echo(R"("e")").substr(0, modern_echo("\"e\"").size() - 1) +
                                     R"(,"isError":true})")}),
    [](const testing::TestParamInfo<EraRow>& info) { return info.param.name; });

// Covers the standard error that the EraRun rows leave out. The fault is given without a value, so
// this also pins the default status of 1.
TEST(EraFaults, ExitLineNamesTheFault) {
  const Outcome outcome = run_child(program_setup(faults_path(), plus(kModern, {"server/discover:exit"})),
                                    modern("1", "server/discover"));
  EXPECT_TRUE(outcome.exited_with(1)) << outcome;
  EXPECT_EQ(outcome.err, exit_line("server/discover:exit", 1));
}

// --- Usage errors of the era option and the new actions ---------------------

struct EraUsageRow {
  // Also the test's name suffix, with the same limits as in EraRow.
  std::string name;
  std::vector<std::string> args;
  // The argument as the message quotes it. An option and its value given as two arguments are
  // shown joined by a space, so {"--era", "future"} appears as "--era future"; with the value
  // missing only "--era" is shown.
  std::string shown;
  // Only the text after "expected "; the test adds the program's prefix and the line feed.
  std::string expected;
};

void PrintTo(const EraUsageRow& row, std::ostream* os) { *os << row.name; }

class EraUsage : public testing::TestWithParam<EraUsageRow> {};

TEST_P(EraUsage, OneLineStatusTwoNothingWritten) {
  const EraUsageRow& row = GetParam();
  // A valid request is waiting on standard input, so the empty output checked below shows that a
  // bad argument stops the program before it answers anything.
  const Outcome outcome = run_child(program_setup(faults_path(), row.args), modern("1", "tools/list"));
  EXPECT_TRUE(outcome.exited_with(2)) << outcome;
  EXPECT_EQ(outcome.out, "");
  // Compared as a whole, so a second line, or a message for another argument, fails the test.
  EXPECT_EQ(outcome.err, "pellory_vantix_faults: bad argument '" + row.shown + "': expected " +
                             row.expected + "\n");
}

const std::string kEraExpected = "--era legacy, --era modern or --era dual";
// The empty list needs its colon: "supported:" is valid and is used by the supported_none row,
// while "supported" alone is an error.
const std::string kVersionList =
    "supported:LIST with LIST versions separated by commas (valid UTF-8, none empty), or "
    "nothing for an empty list";
// One message serves a missing JSON part, JSON that does not parse and more than one JSON text, so
// the rows for these differ only in the argument shown.
const std::string kSetExpected =
    "set:NAME:JSON with NAME a member name and JSON one JSON text of at most 4096 bytes";

// The rows probe the edges of each form. The era's value is case-sensitive, and "--era=" counts as
// a bad value, not as the default. A trailing comma makes an empty last version, so "a," fails
// just as "a,,b" does. "1 2" is refused because it holds two JSON texts, and drop-if-meta refuses
// a value because it takes none.
INSTANTIATE_TEST_SUITE_P(
    Arguments, EraUsage,
    testing::Values(
        EraUsageRow{"unknown_era", {"--era", "future"}, "--era future", kEraExpected},
        EraUsageRow{"era_without_value", {"--era"}, "--era", kEraExpected},
        EraUsageRow{"era_empty_after_equals", {"--era="}, "--era=", kEraExpected},
        EraUsageRow{"era_case_matters", {"--era=Modern"}, "--era=Modern", kEraExpected},
        EraUsageRow{"supported_without_list", {"server/discover:supported"},
                    "server/discover:supported", kVersionList},
        EraUsageRow{"supported_empty_version", {"server/discover:supported:a,,b"},
                    "server/discover:supported:a,,b", kVersionList},
        EraUsageRow{"supported_trailing_comma", {"server/discover:supported:a,"},
                    "server/discover:supported:a,", kVersionList},
        EraUsageRow{"omit_without_name", {"tools/list:omit"}, "tools/list:omit",
                    "omit:NAME with NAME a member name (valid UTF-8, no line break)"},
        EraUsageRow{"set_without_json", {"tools/list:set:ttlMs"}, "tools/list:set:ttlMs",
                    kSetExpected},
        EraUsageRow{"set_with_bad_json", {"tools/list:set:ttlMs:-"}, "tools/list:set:ttlMs:-",
                    kSetExpected},
        EraUsageRow{"set_two_json_texts", {"tools/list:set:ttlMs:1 2"},
                    "tools/list:set:ttlMs:1 2", kSetExpected},
        EraUsageRow{"data_bad_json", {"tools/list:data:{"}, "tools/list:data:{",
                    "data:JSON with JSON one JSON text of at most 4096 bytes"},
        EraUsageRow{"drop_if_meta_with_value", {"tools/list:drop-if-meta:1"},
                    "tools/list:drop-if-meta:1", "drop-if-meta with no value"}),
    [](const testing::TestParamInfo<EraUsageRow>& info) { return info.param.name; });

}  // namespace
}  // namespace vantix::test
