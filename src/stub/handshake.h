// The two constant documents with which a client opens its exchange.
#pragma once

#include "json/byte_sink.h"
#include "json/value.h"
#include "stub/request.h"

namespace vantix::stub {

// The result of initialize: protocol revision, the tools capability, and who
// we are. The client's request is never looked at: there is no negotiation.
json::Value initialize_result();

// The result of tools/list: the one tool, echo, with its input schema.
json::Value tools_list_result();

// The two documents written compactly, for replies. The request is not read.
void write_initialize_result(const Request& request, json::ByteSink& out);
void write_tools_list_result(const Request& request, json::ByteSink& out);

}  // namespace vantix::stub
