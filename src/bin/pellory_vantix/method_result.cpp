/*
 * Picks the reply by comparing the name with three methods in turn; only tools/call looks into the
 * message itself.
 */
#include "method_result.h"

#include "echo_tool.h"
#include "handshake.h"

namespace vantix::server {

std::optional<json::Value> method_result(std::string_view method, json::Value& message) {
  if (method == "initialize") return initialize_result();
  if (method == "tools/list") return tools_list_result();
  if (method == "tools/call") return tools_call_result(message);
  return std::nullopt;
}

}  // namespace vantix::server
