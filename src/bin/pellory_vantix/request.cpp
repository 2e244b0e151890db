/*
 * Takes three values out of a message line in one locating pass and leaves them as slices of that
 * line. Only the method is decoded here, through string_content; the id and the argument text stay
 * raw.
 */
#include "request.h"

#include <array>
#include <utility>

#include "json/member_locator.h"
#include "json/reader.h"

namespace vantix::server {
namespace {

constexpr std::array<std::string_view, 1> kIdPath = {"id"};
constexpr std::array<std::string_view, 1> kMethodPath = {"method"};
constexpr std::array<std::string_view, 3> kArgumentTextPath = {"params", "arguments", "text"};
// The order fixes the slots of `found`, which read_request unpacks as id, method, argument_text.
constexpr std::array<json::MemberPath, 3> kRequestPaths = {kIdPath, kMethodPath, kArgumentTextPath};

}  // namespace

std::string_view string_content(std::string_view source, std::string& storage) {
  if (source.empty() || source.front() != '"') return {};
  // Drops both quotes, so `source` must be a complete string literal.
  const std::string_view content = source.substr(1, source.size() - 2);
  if (content.find('\\') == std::string_view::npos) return content;
  std::optional<json::Value> value = json::parse_json_text(source);
  if (!value || !value->is_string()) return {};  // cannot happen: `source` was checked
  storage = std::move(value->as_string());
  return storage;
}

std::optional<Request> read_request(std::string_view line) {
  std::array<std::string_view, kRequestPaths.size()> found;
  if (!json::locate_members(line, kRequestPaths, found)) return std::nullopt;
  const auto [id, method, argument_text] = found;
  Request request;
  request.id = id;
  std::string decoded;
  // `decoded` need only outlive this line, as the assignment copies the characters.
  request.method = string_content(method, decoded);
  request.argument_text_source = argument_text;
  return request;
}

}  // namespace vantix::server
