// pellory_vantix: the stub MCP server. Start-up, the flags, one run of the
// message loop, and the exit with its status.
#include "command_line.h"
#include "platform/standard_streams.h"
#include "stub/descriptor_sink.h"
#include "stub/line_reader.h"
#include "stub/message_loop.h"
#include "stub/process_setup.h"

int main(int argc, char** argv) {
  using namespace vantix;
  stub::prepare_process();
  const server::CommandLine command_line = server::read_command_line(argc, argv);

  stub::DescriptorSink output(platform::kStandardOutput);
  // --help and --version answer a person at a terminal: they print and end
  // before standard input is touched, ahead of every other flag.
  if (command_line.help || command_line.version) {
    output.append(command_line.help ? server::kUsage : "pellory_vantix " PROJECT_VERSION "\n");
    stub::exit_process(output, 0);
  }
  if (command_line.fail) stub::exit_process(output, 1);
  stub::LineReader input(platform::kStandardInput);
  // Both ends, input ended or a tools/list handled under --exit-after-list,
  // leave the same way with status 0.
  stub::run_message_loop(input, output, command_line.exit_after_list);
  stub::exit_process(output, 0);
}
