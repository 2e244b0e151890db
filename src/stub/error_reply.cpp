/*
 * Writes the reply straight into the sink, compacting the id's source text and serialising the
 * error value after it.
 */
#include "stub/error_reply.h"

#include "json/compact_text.h"
#include "json/writer.h"

namespace vantix::stub {

void write_error_reply(std::string_view id, const json::Value& error, json::ByteSink& out) {
  out.append(R"({"jsonrpc":"2.0","id":)");
  json::write_json_text_compact(id, out);
  out.append(R"(,"error":)");
  json::write_json_compact(error, out);
  out.append("}\n");
}

}  // namespace vantix::stub
