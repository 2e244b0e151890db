// What passed between the client and one launch of the companion, read
// back from its journal: the requests the client sent and how each was
// answered, the faults that ended the server, how the process ended.
// launch_rules.h judges what the client did over all its launches from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantix::conform {

struct Request {
  std::string method;
  std::string id;             // compact JSON text of the id
  std::string version;        // _meta's protocol version, or initialize's protocolVersion
  bool modern = false;        // carried the modern _meta protocol version
  bool answered = false;
  std::optional<std::int64_t> error_code;  // the error it was answered with
  std::vector<std::string> supported;      // error data's supported list
  bool discover_result = false;            // answered with a result (server/discover)
};

struct LaunchTraffic {
  std::uint64_t pid = 0;
  std::string era;
  std::vector<Request> requests;
  bool ended_itself = false;  // an exit or cut fault ended it
  bool recorded_end = false;  // an exit event, or a signal that ended it
  // When it started, in milliseconds since 1970 (UTC), from the time of its
  // first check less that check's time since start; -1 when no check came.
  double started_ms = -1;
};

// Milliseconds since 1970 of a UTC time written 2026-07-28T12:00:00.000Z;
// -1 when the text is not of that form.
double utc_milliseconds(std::string_view text);

// The launches in the order they started (those of unknown start last).
void order_by_start(std::vector<LaunchTraffic>& launches);

// The launches of one journal, in the order they started; nullopt when the
// file cannot be read.
std::optional<std::vector<LaunchTraffic>> read_traffic(const std::string& path);

}  // namespace vantix::conform
