/*
 * Compares the method name with three literals in turn and hands back the matching writer, which
 * the caller then runs.
 */
#include "stub/method_result.h"

#include "stub/echo_tool.h"
#include "stub/handshake.h"

namespace vantix::stub {

ResultWriter method_result(std::string_view method) noexcept {
  if (method == "initialize") return write_initialize_result;
  if (method == "tools/list") return write_tools_list_result;
  if (method == "tools/call") return write_tools_call_result;
  return nullptr;
}

}  // namespace vantix::stub
