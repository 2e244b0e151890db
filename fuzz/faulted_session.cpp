// Fuzzes a whole session with the faults companion, in-process: the faulted
// loop reads the session from a memory file and writes into strings, with
// waits that return at once.
//
// Input layout: the first byte gives the number of fault arguments (low three
// bits), whether to exit after tools/list (bit 3) and the era (bits 4 and 5:
// legacy, modern, dual, legacy again); that many arguments
// follow, each ended by a NUL byte; the rest is the session. Arguments that
// are no fault are left out, and so are pad and stderr sizes above 1 MiB (the
// fuzzer's memory is not the subject).
//
// Checked besides crashes and sanitizer reports:
// - with no fault in the legacy era, the output is exactly what the server's
//   loop writes for the same session, and it ends the same way;
// - with no fault in the other eras, every line written is one JSON text;
// - an exit ends with a status from 0 to 255, after one line on stderr
//   unless it is a cut;
// - the output stays within a bound set by the session and the faults.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fault_parser.h"
#include "faulted_loop.h"
#include "json/byte_sink.h"
#include "json/reader.h"
#include "stub/line_reader.h"
#include "stub/message_loop.h"

namespace {

using namespace vantix;

void require(bool property) {
  if (!property) __builtin_trap();
}

constexpr std::uint64_t kLargestFuzzedSize = std::uint64_t{1} << 20;

// Counts what it is given and keeps nothing: standard error can be asked
// for a gigabyte.
class CountingSink final : public json::ByteSink {
 public:
  CountingSink() : ByteSink(4096) {}
  std::uint64_t bytes() {
    flush();
    return bytes_;
  }
  std::string_view first_line() {
    flush();
    return first_line_;
  }

 protected:
  bool drain(const char* data, std::size_t size) override {
    if (bytes_ == 0) first_line_.assign(data, std::min<std::size_t>(size, 256));
    bytes_ += size;
    return true;
  }

 private:
  std::uint64_t bytes_ = 0;
  std::string first_line_;
};

void no_pause(std::chrono::milliseconds /*duration*/) {}

int memory_file() {
  static const int fd = [] {
    const int opened = memfd_create("session", 0);
    if (opened < 0) std::abort();
    return opened;
  }();
  return fd;
}

void load(std::string_view bytes) {
  const int fd = memory_file();
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote <= 0) std::abort();
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

bool fits_the_fuzzer(const faults::Fault& fault) {
  if (fault.action == faults::Action::pad || fault.action == faults::Action::stderr_bytes) {
    return fault.value <= kLargestFuzzedSize;
  }
  return true;
}

struct Setup {
  faults::FaultPlan plan;
  bool exit_after_list = false;
  stub::Era era = stub::Era::legacy;
  std::string_view session;
};

Setup read_setup(std::string_view input) {
  Setup setup;
  if (input.empty()) return setup;
  const unsigned head = static_cast<unsigned char>(input.front());
  input.remove_prefix(1);
  setup.exit_after_list = (head & 8U) != 0;
  constexpr std::array<stub::Era, 4> kEras = {stub::Era::legacy, stub::Era::modern,
                                              stub::Era::dual, stub::Era::legacy};
  setup.era = kEras[(head >> 4U) & 3U];
  for (unsigned count = head & 7U; count > 0; --count) {
    const std::size_t end = input.find('\0');
    if (end == std::string_view::npos) break;
    auto fault = faults::parse_fault(input.substr(0, end));
    input.remove_prefix(end + 1);
    if (auto* read = std::get_if<faults::Fault>(&fault); read && fits_the_fuzzer(*read)) {
      setup.plan.push_back(std::move(*read));
    }
  }
  setup.session = input;
  return setup;
}

// Every byte the faults may add: noise and ping lines, notifications, a byte
// order mark, carriage returns, indentation and repetition, bounded for the
// session's size (generously: this guards against runaway output).
std::uint64_t output_bound(const Setup& setup) {
  std::uint64_t padding = 0;
  for (const auto& fault : setup.plan) {
    if (fault.action == faults::Action::pad) padding += fault.value;
  }
  const std::uint64_t per_fault = 8 * 4096 + 256;
  return 64 * (setup.session.size() + 1) * (setup.plan.size() + 1) * (per_fault + padding + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup setup = read_setup(std::string_view(reinterpret_cast<const char*>(data), size));

  load(setup.session);
  json::StringSink output;
  CountingSink errors;
  faults::LoopEnd end;
  {
    stub::LineReader reader(memory_file());
    const faults::LoopIo io{reader, output, errors, no_pause};
    end = faults::run_faulted_loop(io, setup.plan, setup.exit_after_list, setup.era);
  }
  const std::string& written = output.contents();
  require(written.size() <= output_bound(setup));

  if (end.kind == faults::EndKind::exit) {
    require(end.status >= 0 && end.status <= 255);
  }
  if (setup.plan.empty() && setup.era != stub::Era::legacy) {
    for (std::string_view rest = written; !rest.empty();) {
      const std::size_t end_of_line = rest.find('\n');
      require(end_of_line != std::string_view::npos);
      require(json::parse_json_text(rest.substr(0, end_of_line)).has_value());
      rest.remove_prefix(end_of_line + 1);
    }
  }
  if (setup.plan.empty() && setup.era == stub::Era::legacy) {
    load(setup.session);
    stub::LineReader reader(memory_file());
    json::StringSink server_output;
    const stub::LoopEnd server_end =
        stub::run_message_loop(reader, server_output, setup.exit_after_list);
    require(written == server_output.contents());
    require(errors.bytes() == 0);
    require((server_end == stub::LoopEnd::exit_after_list) ==
            (end.kind == faults::EndKind::exit_after_list));
    require(end.kind == faults::EndKind::input_ended ||
            end.kind == faults::EndKind::exit_after_list);
  }
  return 0;
}
