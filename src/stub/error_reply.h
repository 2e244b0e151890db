// An error reply with any error object, for programs that answer with errors
// of their own choosing. Kept apart from envelopes.h so that a program that
// never writes one does not link it.
#pragma once

#include <string_view>

#include "json/byte_sink.h"
#include "json/value.h"

namespace vantix::stub {

// {"jsonrpc":"2.0","id":<id>,"error":<error>} and a line feed; `id` is the
// JSON text of the id, as in envelopes.h.
void write_error_reply(std::string_view id, const json::Value& error, json::ByteSink& out);

}  // namespace vantix::stub
