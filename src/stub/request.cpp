/*
 * Locates the id, the method and the text argument in one pass over the line, then moves what was
 * decoded into a Request.
 */
#include "stub/request.h"

#include <array>
#include <utility>

#include "json/member_locator.h"

namespace vantix::stub {
namespace {

constexpr std::array<std::string_view, 1> kIdPath = {"id"};
constexpr std::array<std::string_view, 1> kMethodPath = {"method"};
constexpr std::array<std::string_view, 3> kArgumentTextPath = {"params", "arguments", "text"};
// The results are unpacked by position in read_request, so this order must match the names bound
// there.
constexpr std::array<json::MemberPath, 3> kRequestPaths = {kIdPath, kMethodPath, kArgumentTextPath};
constexpr json::MemberPaths kReadyRequestPaths(kRequestPaths);

}  // namespace

std::optional<Request> read_request(std::string_view line) {
  std::array<json::LocatedMember, kRequestPaths.size()> found;
  auto& [id, method, argument_text] = found;
  id.keep_content = false;  // the id is written back from its text
  if (!json::locate_members(line, kReadyRequestPaths, found)) return std::nullopt;
  // The id stays a view into the line, while the two decoded strings own their bytes.
  return Request{.id = id.source,
                 .method = std::move(method.content),
                 .argument_text = std::move(argument_text.content)};
}

}  // namespace vantix::stub
