// pellory_vantix_faults: the stub MCP server with faults chosen on the command
// line. Start-up, the command line, one run of the faulted loop, and what the
// process does when it ends: exit, or stay alive for a stall or a linger.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "catalogue.h"
#include "command_line.h"
#include "faulted_loop.h"
#include "journal_session.h"
#include "platform/arguments.h"
#include "stub/descriptor_sink.h"
#include "stub/line_reader.h"
#include "stub/process_setup.h"

namespace {

using namespace vantix;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
constexpr int kStatusUsage = 2;

void pause_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

// Until a signal ends the process.
[[noreturn]] void stay_alive() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool ignores_sigterm(const faults::FaultPlan& plan) {
  for (const faults::Fault& fault : plan) {
    if (fault.action == faults::Action::ignore_sigterm) return true;
  }
  return false;
}

[[noreturn]] void end_as_told(const faults::LoopEnd& end, json::ByteSink& output) {
  switch (end.kind) {
    case faults::EndKind::exit:
      stub::exit_process(output, end.status);
    case faults::EndKind::stall:
      output.flush();
      stay_alive();
    case faults::EndKind::linger:
      output.flush();
      if (end.linger_until_signal) stay_alive();
      pause_for(end.linger);
      break;
    default:
      break;
  }
  stub::exit_process(output, 0);
}

// Writes `text` on `fd` and ends the process with `status`.
[[noreturn]] void write_and_exit(int fd, std::string_view text, int status) {
  stub::DescriptorSink sink(fd);
  sink.append(text);
  stub::exit_process(sink, status);
}

// The program itself; it ends the process and never returns. The output
// buffers are made only once it is known that this process serves without
// a journal (the journal brings its own).
[[noreturn]] void serve(int argc, char** argv) {
  stub::prepare_process();
  // As UTF-8 on every platform: noise, error messages and versions are
  // checked as UTF-8 and written as they are.
  const std::vector<const char*> all_arguments = platform::program_arguments(argc, argv);
  std::vector<const char*> arguments = all_arguments;
  const faults::JournalOption journal = faults::take_journal_option(arguments);
  if (!journal.usage_error.empty()) {
    write_and_exit(kStandardError, journal.usage_error, kStatusUsage);
  }
  auto read = faults::read_command_line(static_cast<int>(arguments.size()), arguments.data());
  if (auto* usage = std::get_if<faults::UsageError>(&read)) {
    write_and_exit(kStandardError, usage->line, kStatusUsage);
  }
  const faults::CommandLine& command_line = std::get<faults::CommandLine>(read);
  if (command_line.help) write_and_exit(kStandardOutput, faults::help_text(), 0);
  if (command_line.version) {
    write_and_exit(kStandardOutput, "pellory_vantix_faults " PROJECT_VERSION "\n", 0);
  }
  if (command_line.fail) write_and_exit(kStandardOutput, {}, 1);
  if (journal.given) {
    faults::serve_with_journal(journal, all_arguments, command_line, PROJECT_VERSION, pause_for);
  }
  if (ignores_sigterm(command_line.plan)) std::signal(SIGTERM, SIG_IGN);

  stub::DescriptorSink output(kStandardOutput);
  stub::DescriptorSink errors(kStandardError);
  stub::LineReader input(kStandardInput);
  const faults::LoopIo io{input, output, errors, pause_for};
  end_as_told(faults::run_faulted_loop(io, command_line.plan, command_line.exit_after_list,
                                       command_line.era),
              output);
}

// Status when there is no memory for the command line or the buffers, before
// anything is served (EX_OSERR, as when the process cannot be set up).
constexpr int kStatusCannotStart = 71;

}  // namespace

int main(int argc, char** argv) {
  try {
    serve(argc, argv);
  } catch (...) {
    std::_Exit(kStatusCannotStart);
  }
}
