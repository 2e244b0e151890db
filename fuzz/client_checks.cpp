// Fuzzes the client checks and the report's journal reader.
//
// Input layout: the first byte chooses what is fuzzed. With bit 0 clear, the
// rest is a session fed line by line to the checks, in the era of bits 1
// and 2 (legacy, modern, dual, legacy again): a line that starts with 0x01
// is one the stub wrote, 0x02 a fault that struck (the rest names the
// action), 0x03 a signal (0x04 an ignored one); any other line is one the
// client wrote, with bit 3 marking every client line CR LF ended and bit 4
// marking them sent before the initialize reply. Bit 5 ends the session by
// the stub instead of by the end of input. With bit 0 set, the rest is a
// journal file, read back as the report program reads it.
//
// Checked besides crashes and sanitizer reports:
// - every check is decided once, and at the end every rule of the era has
//   been (23 in the legacy era, 27 in the others);
// - each check's details are one JSON object, and a failure or a warning
//   says why;
// - a journal that cannot be read says where ("FILE:LINE: why");
// - what the checks hand the stub of a client line is the stub's own reading.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "checks/client_checks.h"
#include "journal_reader.h"
#include "json/reader.h"
#include "json/utf8.h"
#include "stub/request_meta.h"

namespace {

using namespace vantix;

void require(bool property) {
  if (!property) __builtin_trap();
}

constexpr std::array<std::string_view, 6> kActions = {"delay", "drop", "stall",
                                                      "ping",  "exit", "list-changed"};

// What the checks hand the stub of a line they read is what the stub reads
// of it itself.
void require_the_stubs_reading(std::string_view text, const stub::MetaRequest& shared) {
  const std::optional<stub::MetaRequest> own = stub::read_request_with_meta(text);
  require(own.has_value());
  require(shared.request.id.data() == own->request.id.data() &&
          shared.request.id.size() == own->request.id.size());
  require(shared.request.method == own->request.method);
  require(shared.request.argument_text == own->request.argument_text);
  require(shared.meta.protocol_version == own->meta.protocol_version);
  require(shared.meta.protocol_version_content == own->meta.protocol_version_content);
  require(shared.meta.client_capabilities == own->meta.client_capabilities);
}

class Session {
 public:
  explicit Session(stub::Era era) : era_(era) { checks_.set_era(era); }

  void line(std::string_view bytes, bool crlf, bool early) {
    t_ += 1.5;
    if (bytes.starts_with('\x01')) {
      checks_.server_line(bytes.substr(1), t_);
    } else if (bytes.starts_with('\x02')) {
      const std::string_view rest = bytes.substr(1);
      const std::string_view action =
          kActions[rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % kActions.size()];
      checks_.fault_struck(action, lines_, t_);
    } else if (bytes.starts_with('\x03') || bytes.starts_with('\x04')) {
      checks_.signal_arrived("SIGTERM", bytes.starts_with('\x04'), t_);
    } else {
      ++lines_;
      checks::ClientLine line;
      line.text = bytes;
      line.crlf = crlf;
      line.valid_utf8 = json::is_valid_utf8(bytes);
      line.before_initialize_reply = early;
      stub::MetaRequest shared;
      if (checks_.client_line(line, t_, &shared)) require_the_stubs_reading(bytes, shared);
    }
    take();
  }

  void end(bool by_stub, bool unterminated_tail) {
    t_ += 1.5;
    if (!by_stub) checks_.input_ended(!unterminated_tail, t_);
    checks_.stub_ended_session(t_ + 1);  // the process exits
    take();
    const std::size_t expected = checks::rule_count(era_);
    std::size_t decided = 0;
    for (const bool seen : seen_) decided += seen ? 1 : 0;
    require(checks_.finished());
    require(decided == expected);
  }

 private:
  void take() {
    for (const checks::CheckResult& result : checks_.take_decided()) {
      const auto index = static_cast<std::size_t>(result.rule);
      require(index < checks::kRuleCount);
      require(checks::rule_applies(result.rule, era_));
      require(!seen_[index]);
      seen_[index] = true;
      const std::string details = result.details.empty() ? "{}" : result.details;
      const auto parsed = json::parse_json_text(details);
      require(parsed.has_value() && parsed->is_object());
      if (result.status == checks::Status::failure || result.status == checks::Status::warning) {
        require(!result.error_message.empty());
      }
    }
  }

  stub::Era era_;
  checks::ClientChecks checks_;
  std::array<bool, checks::kRuleCount> seen_{};
  std::uint64_t lines_ = 0;
  double t_ = 0;
};

void fuzz_session(unsigned flags, std::string_view bytes) {
  constexpr std::array<stub::Era, 4> kEras = {stub::Era::legacy, stub::Era::modern,
                                              stub::Era::dual, stub::Era::legacy};
  Session session(kEras[flags >> 1U & 3U]);
  const bool crlf = (flags & 8U) != 0;
  const bool early = (flags & 16U) != 0;
  bool tail = false;
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    tail = feed == std::string_view::npos;
    session.line(bytes.substr(0, feed), crlf, early);
    if (tail) break;
    bytes.remove_prefix(feed + 1);
  }
  session.end((flags & 32U) != 0, tail);
}

void fuzz_journal(std::string_view bytes) {
  static const std::string path = [] {
    const char* directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/fuzz_client_checks." +
           std::to_string(::getpid()) + ".ndjson";
  }();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string error;
  const auto sessions = report::read_sessions(path, error);
  if (!sessions) require(error.starts_with(path + ":"));
  ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((flags & 1U) != 0) {
    fuzz_journal(rest);
  } else {
    fuzz_session(flags, rest);
  }
  return 0;
}
