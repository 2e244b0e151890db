#include "stub/envelopes.h"

#include "json/compact_text.h"

namespace vantix::stub {

// Each message is written member by member in its fixed order, straight into
// the output: the same bytes as building the object and writing it compactly,
// without copying the request's id or building the reply around the result.
// A failed write is not looked at: the caller's next steps run all the same.
// The line feed goes out even after a failure, so that a message cut short by
// a refused write does not run into the next one.

void write_success_reply_opening(std::string_view id, json::ByteSink& out) {
  out.append(R"({"jsonrpc":"2.0","id":)");
  json::write_json_text_compact(id, out);
  out.append(R"(,"result":)");
}

void write_success_reply_end(json::ByteSink& out) { out.append("}\n"); }

void write_method_not_found(std::string_view id, json::ByteSink& out) {
  out.append(R"({"jsonrpc":"2.0","id":)");
  json::write_json_text_compact(id, out);
  out.append(R"(,"error":)");
  out.append(kMethodNotFoundError);
  out.append("}\n");
}

void write_stub_notification(json::ByteSink& out) {
  out.append(R"({"jsonrpc":"2.0","method":"notifications/stub"})"
             "\n");
}

}  // namespace vantix::stub
