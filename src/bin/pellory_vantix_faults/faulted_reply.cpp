#include "faulted_reply.h"

#include <array>
#include <optional>
#include <vector>
#include <utility>

#include "json/byte_sink.h"
#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"
#include "reply_shaping.h"
#include "stub/envelopes.h"
#include "stub/error_reply.h"
#include "stub/handshake.h"
#include "stub/method_result.h"
#include "stub/modern_errors.h"
#include "stub/modern_results.h"

namespace vantix::faults {
namespace {

using json::object_get;
using json::object_insert;
using json::Value;

constexpr char kPaddingByte = '.';

// The member's value, to change it in place; nullptr when there is none.
Value* member(Value& object, std::string_view key) {
  return object.is_object() ? object.as_object().find(key) : nullptr;
}

using stub::error_object;

// The revision the server speaks in the legacy era: the one its initialize
// result names.
std::string own_revision() {
  const Value result = stub::initialize_result();
  return object_get(result, "protocolVersion")->as_string();
}

// The versions a reply lists (supportedVersions, the supported list of an
// unsupported-version error): a supported fault's list, or else the era's.
// Which versions a request may name is the era's all the same.
class ListedVersions {
 public:
  ListedVersions(const Strikes& strikes, stub::Versions era_versions) {
    if (strikes.supported == nullptr) {
      versions_ = era_versions;
      return;
    }
    owned_.assign(strikes.supported->versions.begin(), strikes.supported->versions.end());
    versions_ = owned_;
  }
  stub::Versions get() const noexcept { return versions_; }

 private:
  std::vector<std::string_view> owned_;
  stub::Versions versions_;
};

// The reply's document: a result, or an error object.
struct Reply {
  bool success = true;
  Value body;
};

Value parsed(json::StringSink& sink) {
  return std::move(*json::parse_json_text(sink.contents()));
}

Value result_of(const stub::Request& request, stub::ResultWriter write_result) {
  json::StringSink sink;
  write_result(request, sink);
  return parsed(sink);
}

void answer_revision(Value& result, const Fault& fault, std::string_view line) {
  std::string revision = fault.text;
  if (fault.echo_version) {
    const Value requested = stub::requested_legacy_revision(line);
    revision = requested.is_string() ? requested.as_string() : own_revision();
  }
  object_insert(result, "protocolVersion", Value::string(std::move(revision)));
}

void mark_tool_error(Value& result) { object_insert(result, "isError", Value::boolean(true)); }

Reply method_not_found() {
  return {false, std::move(*json::parse_json_text(stub::kMethodNotFoundError))};
}

// The legacy era's unsupported-version error: -32602, as servers of that
// era answer initialize, listing the one revision it speaks.
Reply legacy_rejection(const Message& message, const Strikes& strikes) {
  const std::string own = own_revision();
  const std::array<std::string_view, 1> legacy_versions = {own};
  const ListedVersions versions(strikes, legacy_versions);
  return {false, stub::unsupported_version_error(
                     versions.get(), stub::requested_legacy_revision(message.line),
                     stub::kInvalidParamsCode)};
}

Reply legacy_reply_of(const Message& message, const Strikes& strikes) {
  const stub::Request& request = message.request;
  const bool initialize = request.method == "initialize";
  if (strikes.reject_version) return legacy_rejection(message, strikes);
  if (strikes.error != nullptr) {
    return {false, error_object(strikes.error->signed_value, strikes.error->text)};
  }
  const stub::ResultWriter write_result = stub::method_result(request.method);
  if (write_result == nullptr) return method_not_found();
  Value result = result_of(request, write_result);
  if (strikes.version != nullptr && initialize) {
    answer_revision(result, *strikes.version, message.line);
  }
  if (strikes.tool_error && request.method == "tools/call") mark_tool_error(result);
  return {true, std::move(result)};
}

// The version a modern message asks for: its _meta protocol version, or for
// initialize the legacy params.protocolVersion; null when it names none.
Value requested_version(const Message& message) {
  if (!message.meta.protocol_version.empty()) {
    return stub::value_of_text(message.meta.protocol_version);
  }
  if (message.request.method == "initialize") return stub::requested_legacy_revision(message.line);
  return Value();
}

Reply modern_reply_of(const Message& message, const Strikes& strikes) {
  const stub::Request& request = message.request;
  const ListedVersions listed(strikes, message.supported);
  if (strikes.reject_version) {
    return {false, stub::unsupported_version_error(listed.get(), requested_version(message))};
  }
  if (strikes.error != nullptr) {
    return {false, error_object(strikes.error->signed_value, strikes.error->text)};
  }
  if (request.method == "initialize") {
    return {false, stub::initialize_refused_error(listed.get(),
                                                  stub::requested_legacy_revision(message.line))};
  }
  const stub::ModernResultWriter write_result = stub::modern_method_result(request.method);
  if (write_result == nullptr) return method_not_found();
  switch (stub::judge_request_meta(message.meta, message.supported)) {
    case stub::MetaVerdict::malformed:
      return {false, stub::invalid_params_error(stub::malformed_meta_message(message.meta))};
    case stub::MetaVerdict::unsupported_version:
      return {false, stub::unsupported_version_error(listed.get(), requested_version(message))};
    case stub::MetaVerdict::accepted:
      break;
  }
  json::StringSink sink;
  write_result(request, listed.get(), sink);
  Value result = parsed(sink);
  if (strikes.tool_error && request.method == "tools/call") mark_tool_error(result);
  return {true, std::move(result)};
}

// The result's members left out or set, in the order of the arguments.
void edit_result(Value& result, const std::vector<const Fault*>& edits) {
  for (const Fault* edit : edits) {
    if (edit->action == Action::set) {
      object_insert(result, edit->text, std::move(*json::parse_json_text(edit->json)));
      continue;
    }
    if (member(result, edit->text) == nullptr) continue;
    Value kept = Value::object();
    for (const json::Member& each : result.as_object().members()) {
      if (each.key != edit->text) object_insert(kept, each.key, json::copy_value(each.value));
    }
    result = std::move(kept);
  }
}

Reply reply_of(const Message& message, const Strikes& strikes) {
  Reply reply =
      message.modern ? modern_reply_of(message, strikes) : legacy_reply_of(message, strikes);
  if (reply.success) {
    edit_result(reply.body, strikes.result_edits);
  } else if (strikes.error_data != nullptr) {
    object_insert(reply.body, "data", std::move(*json::parse_json_text(strikes.error_data->json)));
  }
  return reply;
}

std::string written_line(std::string_view id, const Reply& reply) {
  json::StringSink sink;
  if (reply.success) {
    stub::write_success_reply(
        id, [&](json::ByteSink& out) { json::write_json_compact(reply.body, out); }, sink);
  } else {
    stub::write_error_reply(id, reply.body, sink);
  }
  return sink.contents();
}

// The string that padding grows: the echoed text of a tools/call result, or
// else a `_meta` member's "padding" string in the result or error object.
std::string& padding_string(Reply& reply) {
  Value* content = reply.success ? member(reply.body, "content") : nullptr;
  if (content != nullptr && content->is_array() && !content->as_array().empty()) {
    Value* text = member(content->as_array().front(), "text");
    if (text != nullptr && text->is_string()) return text->as_string();
  }
  // A modern result has a _meta already: the padding joins its members.
  Value* meta = member(reply.body, "_meta");
  if (meta == nullptr || !meta->is_object()) {
    object_insert(reply.body, "_meta", Value::object());
    meta = member(reply.body, "_meta");
  }
  object_insert(*meta, "padding", Value::string(""));
  return member(*meta, "padding")->as_string();
}

std::string padded_line(std::string_view id, Reply& reply, std::uint64_t bytes) {
  std::string& padding = padding_string(reply);
  std::string line = written_line(id, reply);
  if (line.size() >= bytes) return line;
  padding.append(bytes - line.size(), kPaddingByte);
  return written_line(id, reply);
}

}  // namespace

std::string faulted_reply(const Message& message, const Strikes& strikes) {
  if (message.request.id.empty()) return {};
  std::string id(message.request.id);
  if (strikes.id_type) id = id_of_flipped_type(id);
  if (strikes.wrong_id) id = other_id(id);
  Reply reply = reply_of(message, strikes);
  std::string written =
      strikes.pad_bytes > 0 ? padded_line(id, reply, strikes.pad_bytes) : written_line(id, reply);
  if (strikes.pretty) {
    written.pop_back();  // the line feed
    written = pretty_lines(written);
  }
  if (strikes.bad_utf8) insert_invalid_utf8(written);
  return written;
}

}  // namespace vantix::faults
