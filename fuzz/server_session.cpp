// Fuzzes a whole session with the server, in-process: the input bytes are
// what a client writes to standard input, the message loop answers into a
// string, and every answer is checked against what the session's lines call
// for, not only for crashes.
//
// Input layout: the first byte picks the server's configuration (bit 0: exit
// after tools/list; bits 1 to 3: the STUB_PREFIX value, or unset) and how the
// session reaches standard input (bits 4 to 7, see stdin_bytes); the
// remaining bytes are the session.
//
// Checked for every session:
// - the loop ends the way the lines call for (end of input, or right after
//   the first tools/list when exiting after it);
// - every output line is a JSON text in exactly one of the three shapes
//   (success reply, method-not-found reply, notifications/stub), written
//   compactly;
// - the replies come in order, one per parsed request that carries an id,
//   each with that id written back: the reply holds the id's compact form,
//   and reading the reply back gives the same value; the notification
//   follows every initialize;
// - a tools/call reply echoes STUB_PREFIX followed by the text argument;
// - no more than two output lines per input line;
// - nothing is written to standard error.
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/byte_sink.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "stub/line_reader.h"
#include "stub/message_loop.h"

namespace {

using vantix::json::object_get;
using vantix::json::parse_json_text;
using vantix::json::to_compact_string;
using vantix::json::Value;
using vantix::stub::LoopEnd;

// Stops the fuzzer on a violated property; the input is saved as a crash.
void require(bool property) {
  if (!property) __builtin_trap();
}

// ---------------------------------------------------------------------------
// The server's configuration for one session.

struct Prefix {
  const char* value;        // STUB_PREFIX, or nullptr for unset
  std::string_view echoed;  // what a tools/call reply puts before the text
};

// Unset, empty, ASCII, multi-byte UTF-8, characters the writer must escape,
// and two invalid UTF-8 values (a lone continuation byte, an overlong "/"),
// which must give an empty prefix.
constexpr Prefix kPrefixes[] = {
    {nullptr, ""},
    {"[echo] ", "[echo] "},
    {"", ""},
    {"\xC3\xA9\xF0\x9F\x98\x80 ", "\xC3\xA9\xF0\x9F\x98\x80 "},
    {"\x80", ""},
    {"ok\xC0\xAF", ""},
    {"\"\\\n", "\"\\\n"},
    {nullptr, ""},
};

struct Variant {
  bool exit_after_list;
  Prefix prefix;
  unsigned layout;  // 0 to 15, see stdin_bytes
};

Variant variant_from_byte(std::uint8_t byte) {
  constexpr std::size_t kPrefixCount = sizeof kPrefixes / sizeof kPrefixes[0];
  return {(byte & 1U) != 0, kPrefixes[(byte >> 1U) % kPrefixCount],
          static_cast<unsigned>(byte >> 4U)};
}

// The line reader's first buffer holds 64 KiB. Fuzz inputs are far smaller,
// so two layouts make the session cross that size: behind a blank line that
// ends a few bytes short of it, the first session line straddles the buffer's
// end and is moved to the front before the next read; behind leading spaces
// on its first line (JSON whitespace, so the line still parses), the first
// line outgrows the buffer. The layouts change nothing else: the expected
// answers are derived from the same bytes.
constexpr std::size_t kReaderBufferBytes = std::size_t{64} * 1024;

std::string stdin_bytes(std::string_view session, unsigned layout) {
  constexpr std::size_t kShortOfBufferEnd[] = {1, 9, 200};
  constexpr unsigned kFirstStraddle = 12;
  constexpr unsigned kOutgrow = 15;
  std::string bytes;
  if (layout >= kFirstStraddle && layout < kOutgrow) {
    bytes.assign(kReaderBufferBytes - kShortOfBufferEnd[layout - kFirstStraddle] - 1, ' ');
    bytes.push_back('\n');
  } else if (layout == kOutgrow) {
    bytes.assign(kReaderBufferBytes + 1000, ' ');
  }
  return bytes.append(session);
}

void apply_prefix(const Prefix& prefix) {
  if (prefix.value == nullptr) {
    unsetenv("STUB_PREFIX");
  } else {
    setenv("STUB_PREFIX", prefix.value, 1);
  }
}

// ---------------------------------------------------------------------------
// What the session's lines call for, derived from the input independently of
// the loop (only the JSON reader is shared).

enum class Shape { success, error, notification };

struct ExpectedLine {
  Shape shape;
  Value id;                // the request id (replies only)
  std::string written_id;  // its compact form
  bool echo;               // a tools/call success reply
  std::string text;        // the echoed text (echo only)
};

struct Expectation {
  std::vector<ExpectedLine> lines;
  LoopEnd end = LoopEnd::input_ended;
  std::size_t input_lines = 0;  // lines handed to the loop (UTF-8 ones)
  std::string last_method;      // method of the last line that parsed
};

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF),
// written here so that the loop's own check is checked too.
std::size_t utf8_length_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t length = utf8_length_at(s, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The line without its line feed and, only after one, a carriage return.
// Blank lines need no test of their own: they never parse as JSON.
std::string_view frame(std::string_view line) {
  if (line.empty() || line.back() != '\n') return line;
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view string_member(const Value& value, std::string_view key) {
  const Value* member = object_get(value, key);
  return member != nullptr && member->is_string() ? std::string_view(member->as_string())
                                                  : std::string_view();
}

// params.arguments.text when all three are there and the last is a string.
std::string_view argument_text(const Value& message) {
  const Value* params = object_get(message, "params");
  const Value* arguments = params == nullptr ? nullptr : object_get(*params, "arguments");
  return arguments == nullptr ? std::string_view() : string_member(*arguments, "text");
}

bool is_known_method(std::string_view method) {
  return method == "initialize" || method == "tools/list" || method == "tools/call";
}

void expect_answer(const Value& message, std::string_view method, const Variant& variant,
                   std::vector<ExpectedLine>& lines) {
  if (const Value* id = object_get(message, "id")) {
    ExpectedLine reply{is_known_method(method) ? Shape::success : Shape::error,
                       vantix::json::copy_value(*id),
                       to_compact_string(*id),
                       method == "tools/call",
                       {}};
    if (reply.echo) reply.text = std::string(variant.prefix.echoed).append(argument_text(message));
    lines.push_back(std::move(reply));
  }
  if (method == "initialize") lines.push_back({Shape::notification, {}, {}, false, {}});
}

Expectation expect_session(std::string_view input, const Variant& variant) {
  Expectation expected;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    const std::string_view line = input.substr(0, length);
    input.remove_prefix(length);
    if (!is_utf8(line)) break;
    ++expected.input_lines;
    const std::optional<Value> message = parse_json_text(frame(line));
    if (!message) continue;
    const std::string_view method = string_member(*message, "method");
    expected.last_method = method;
    expect_answer(*message, method, variant, expected.lines);
    if (variant.exit_after_list && method == "tools/list") {
      expected.end = LoopEnd::exit_after_list;
      break;
    }
  }
  return expected;
}

// ---------------------------------------------------------------------------
// Running the loop on the input, with standard error watched.

struct Descriptors {
  int input = -1;          // memfd holding the session's bytes
  int error_capture = -1;  // memfd put on descriptor 2 while the loop runs
  int real_error = -1;     // the fuzzer's own standard error
};

Descriptors descriptors;

int make_memfd(const char* name) {
  const int fd = memfd_create(name, 0);
  if (fd < 0) std::abort();
  return fd;
}

// Empties a memfd and leaves its offset at the start.
void reset_memfd(int fd) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

void load_input(std::string_view bytes) {
  reset_memfd(descriptors.input);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(descriptors.input, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) std::abort();
    done += static_cast<std::size_t>(wrote);
  }
  if (lseek(descriptors.input, 0, SEEK_SET) != 0) std::abort();
}

off_t captured_error_bytes() {
  struct stat status {};
  if (fstat(descriptors.error_capture, &status) != 0) std::abort();
  return status.st_size;
}

struct Session {
  std::string output;
  LoopEnd end;
};

Session run_session(std::string_view input, const Variant& variant) {
  load_input(input);
  apply_prefix(variant.prefix);
  reset_memfd(descriptors.error_capture);
  vantix::stub::LineReader reader(descriptors.input);
  vantix::json::StringSink sink;
  if (dup2(descriptors.error_capture, STDERR_FILENO) < 0) std::abort();
  const LoopEnd end = vantix::stub::run_message_loop(reader, sink, variant.exit_after_list);
  if (dup2(descriptors.real_error, STDERR_FILENO) < 0) std::abort();
  require(captured_error_bytes() == 0);
  return {sink.contents(), end};
}

// ---------------------------------------------------------------------------
// Checking what the loop wrote.

constexpr std::string_view kNotification = R"({"jsonrpc":"2.0","method":"notifications/stub"})";
constexpr std::string_view kReplyHead = R"({"jsonrpc":"2.0","id":)";
constexpr std::string_view kErrorTail = R"(,"error":{"code":-32601,"message":"method not found"}})";
constexpr std::string_view kResultKey = R"(,"result":)";

// The output split into lines; every line must end with a line feed.
std::vector<std::string_view> output_lines(std::string_view output) {
  require(output.empty() || output.back() == '\n');
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t feed = output.find('\n');
    lines.push_back(output.substr(0, feed));
    output.remove_prefix(feed + 1);
  }
  return lines;
}

bool has_keys(const Value& object, std::initializer_list<std::string_view> keys) {
  const auto& members = object.as_object().members();
  if (members.size() != keys.size()) return false;
  std::size_t i = 0;
  for (const std::string_view key : keys) {
    if (members[i++].key != key) return false;
  }
  return true;
}

// Distance in units in the last place between two doubles of the same sign.
std::uint64_t ulps_apart(double a, double b) {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x > y ? x - y : y - x;
}

// The decimal-to-float conversion of the reader is fast but not always
// correctly rounded, so a float written with its shortest digits may read
// back a few units in the last place away. Everything else must match.
constexpr std::uint64_t kFloatReadBackUlps = 8;

bool same_number(const Value& a, const Value& b) {
  if (a.number_kind() != b.number_kind()) return false;
  switch (a.number_kind()) {
    case vantix::json::NumberKind::unsigned_integer:
      return a.as_unsigned() == b.as_unsigned();
    case vantix::json::NumberKind::negative_integer:
      return a.as_negative() == b.as_negative();
    case vantix::json::NumberKind::floating:
      return std::signbit(a.as_double()) == std::signbit(b.as_double()) &&
             ulps_apart(a.as_double(), b.as_double()) <= kFloatReadBackUlps;
  }
  return false;
}

bool same_value(const Value& a, const Value& b);

bool same_members(const Value& a, const Value& b) {
  const auto& left = a.as_object().members();
  const auto& right = b.as_object().members();
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i].key != right[i].key || !same_value(left[i].value, right[i].value)) return false;
  }
  return true;
}

bool same_elements(const Value& a, const Value& b) {
  const auto& left = a.as_array();
  const auto& right = b.as_array();
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!same_value(left[i], right[i])) return false;
  }
  return true;
}

bool same_value(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case vantix::json::Kind::null:
      return true;
    case vantix::json::Kind::boolean:
      return a.as_boolean() == b.as_boolean();
    case vantix::json::Kind::number:
      return same_number(a, b);
    case vantix::json::Kind::string:
      return a.as_string() == b.as_string();
    case vantix::json::Kind::array:
      return same_elements(a, b);
    case vantix::json::Kind::object:
      return same_members(a, b);
  }
  return false;
}

// The result of tools/call: exactly {"content":[{"type":"text","text":…}]}.
void check_echo(const Value& result, const std::string& text) {
  require(has_keys(result, {"content"}));
  const Value& content = *object_get(result, "content");
  require(content.is_array() && content.as_array().size() == 1);
  const Value& item = content.as_array()[0];
  require(item.is_object() && has_keys(item, {"type", "text"}));
  require(string_member(item, "type") == "text");
  require(object_get(item, "text")->is_string() && object_get(item, "text")->as_string() == text);
}

void check_success(std::string_view line, const Value& reply, const ExpectedLine& expected) {
  require(has_keys(reply, {"jsonrpc", "id", "result"}));
  require(string_member(reply, "jsonrpc") == "2.0");
  require(same_value(*object_get(reply, "id"), expected.id));
  const Value& result = *object_get(reply, "result");
  require(result.is_object());
  // Byte for byte the compact form, with the request's id as written.
  const std::string rewritten = std::string(kReplyHead)
                                    .append(expected.written_id)
                                    .append(kResultKey)
                                    .append(to_compact_string(result))
                                    .append("}");
  require(line == rewritten);
  if (expected.echo) check_echo(result, expected.text);
}

void check_line(std::string_view line, const ExpectedLine& expected) {
  const std::optional<Value> parsed = parse_json_text(line);
  require(parsed.has_value() && parsed->is_object());
  switch (expected.shape) {
    case Shape::notification:
      require(line == kNotification);
      break;
    case Shape::error:
      require(line == std::string(kReplyHead).append(expected.written_id).append(kErrorTail));
      require(same_value(*object_get(*parsed, "id"), expected.id));
      break;
    case Shape::success:
      check_success(line, *parsed, expected);
      break;
  }
}

void check_session(const Session& session, const Expectation& expected) {
  require(session.end == expected.end);
  if (session.end == LoopEnd::exit_after_list) require(expected.last_method == "tools/list");
  const std::vector<std::string_view> lines = output_lines(session.output);
  require(lines.size() <= 2 * expected.input_lines);
  require(lines.size() == expected.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) check_line(lines[i], expected.lines[i]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  descriptors.input = make_memfd("session-input");
  descriptors.error_capture = make_memfd("session-stderr");
  descriptors.real_error = dup(STDERR_FILENO);
  if (descriptors.real_error < 0) std::abort();
  // Sanitizer reports go to the real standard error even while descriptor 2
  // is captured, so that a crash inside the loop is still explained.
  __sanitizer_set_report_fd(
      reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptors.real_error)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Variant variant = variant_from_byte(data[0]);
  const std::string input = stdin_bytes(
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), variant.layout);
  const Session session = run_session(input, variant);
  check_session(session, expect_session(input, variant));
  return 0;
}
