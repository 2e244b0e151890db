#include "server.h"

#include <unistd.h>

#include <cstdlib>

#include "command_line.h"
#include "descriptor_sink.h"
#include "line_reader.h"
#include "message_loop.h"
#include "process_setup.h"

namespace vantix::server {

// Status when descriptors 0 to 2 cannot be made safe to use (sysexits.h's
// EX_OSERR): serving would risk a later file landing on one of them.
constexpr int kStatusCannotStart = 71;

void run_server(int argc, const char* const* argv) {
  if (!fill_closed_standard_descriptors()) std::_Exit(kStatusCannotStart);
  ignore_broken_pipe_signal();
  const CommandLine command_line = read_command_line(argc, argv);

  DescriptorSink output(STDOUT_FILENO);
  if (command_line.fail) exit_process(output, 1);
  LineReader input(STDIN_FILENO);
  // Both ends, input ended or a tools/list handled under --exit-after-list,
  // leave the same way with status 0.
  run_message_loop(input, output, command_line.exit_after_list);
  exit_process(output, 0);
}

}  // namespace vantix::server
