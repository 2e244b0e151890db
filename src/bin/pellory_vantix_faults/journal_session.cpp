/*
 * Runs one journalled session, from opening the journal to ending the process. The input reader
 * and both output sinks share that journal, which is started before the loop runs and is passed to
 * it as its observer. The loop's result then picks the ending: exit with a status, stall, or
 * linger.
 */
#include "journal_session.h"

#include <cstdlib>
#include <thread>

#include "faulted_loop.h"
#include "platform/standard_streams.h"
#include "stub/line_reader.h"

namespace vantix::faults {
namespace {

constexpr int kStatusUsage = 2;

[[noreturn]] void stay_alive() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

bool ignores_sigterm(const FaultPlan& plan) {
  for (const Fault& fault : plan) {
    if (fault.action == Action::ignore_sigterm) return true;
  }
  return false;
}

// The flush comes first because the sink reports its bytes to the journal, which records nothing
// after exiting(). std::exit skips the destructors of the caller's locals, so neither step can be
// left to them.
[[noreturn]] void exit_recorded(Journal& journal, json::ByteSink& output, int status) {
  output.flush();
  journal.exiting(status);
  std::exit(status);
}

}  // namespace

void serve_with_journal(const JournalOption& option, const std::vector<const char*>& arguments,
                        const CommandLine& command_line, std::string_view version,
                        void (*pause)(std::chrono::milliseconds)) {
  auto opened = Journal::open(option.path);
  if (auto* usage = std::get_if<std::string>(&opened)) {
    platform::write_all(platform::kStandardError, usage->data(), usage->size());
    std::exit(kStatusUsage);
  }
  Journal& journal = *std::get<std::unique_ptr<Journal>>(opened);
  JournalledSink output(platform::kStandardOutput, journal, false);
  JournalledSink errors(platform::kStandardError, journal, true);
  stub::LineReader input(platform::kStandardInput);
  const bool ignore_sigterm = ignores_sigterm(command_line.plan);
  journal.start(arguments, version, command_line.era, ignore_sigterm, &input);

  const LoopIo io{input, output, errors, pause, &journal};
  const LoopEnd end = run_faulted_loop(io, command_line.plan, command_line.exit_after_list,
                                       command_line.era);
  switch (end.kind) {
    case EndKind::exit:
      exit_recorded(journal, output, end.status);
    case EndKind::stall:
      output.flush();
      // Returns once the client's input ends; the process then sleeps on until a signal ends it.
      journal.follow_stalled_input(input);
      stay_alive();
    case EndKind::linger:
      output.flush();
      if (end.linger_until_signal) stay_alive();
      // A timed linger ends with status 0, through the call after the switch.
      pause(end.linger);
      break;
    default:
      break;
  }
  exit_recorded(journal, output, 0);
}

}  // namespace vantix::faults
