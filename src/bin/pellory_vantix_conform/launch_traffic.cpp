/*
 * Turns a launch journal, one JSON event per line, into a list of launches with their requests,
 * answers and ends. read_traffic assigns each usable event to the launch its pid last opened, then
 * hands the lines the server read to read_request and those it wrote to read_answer. An answer
 * finds its request by the id's JSON text, so a request has to stand before its answer in the
 * file. The start time is worked out from a check's UTC timestamp, and order_by_start compares
 * launches by it.
 */
#include "launch_traffic.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::conform {
namespace {

// Null for an absent key, a value of another kind or an `object` that is no object, so callers
// need one null test for any unexpected shape.
const json::Value* member(const json::Value& object, std::string_view key, json::Kind kind) {
  if (object.kind() != json::Kind::object) return nullptr;
  const json::Value* value = json::object_get(object, key);
  return value != nullptr && value->kind() == kind ? value : nullptr;
}

std::string string_member(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key, json::Kind::string);
  return value != nullptr ? value->as_string() : std::string();
}

constexpr std::string_view kVersionKey = "io.modelcontextprotocol/protocolVersion";

void read_request(const json::Value& message, LaunchTraffic& launch) {
  const json::Value* method = member(message, "method", json::Kind::string);
  const json::Value* id = json::object_get(message, "id");
  // Only messages with both a string method and an id are kept, so notifications leave no entry.
  if (method == nullptr || id == nullptr) return;
  Request request;
  request.method = method->as_string();
  // Kept as JSON text so that the number 1 and the string "1" stay different ids.
  request.id = json::to_compact_string(*id);
  if (const json::Value* params = member(message, "params", json::Kind::object)) {
    if (const json::Value* meta = member(*params, "_meta", json::Kind::object)) {
      request.version = string_member(*meta, kVersionKey);
      request.modern = !request.version.empty();
    }
    // For initialize the version comes from params instead, replacing what _meta gave; `modern`
    // keeps what _meta decided.
    if (request.method == "initialize") request.version = string_member(*params, "protocolVersion");
  }
  launch.requests.push_back(std::move(request));
}

void read_answer(const json::Value& message, LaunchTraffic& launch) {
  const json::Value* id = json::object_get(message, "id");
  // A message with a method is a request or notification of the server's own, and its id may equal
  // one of the client's.
  if (id == nullptr || json::object_get(message, "method") != nullptr) return;
  const std::string key = json::to_compact_string(*id);
  for (Request& request : launch.requests) {
    // Answered requests are passed over, so when a client uses an id twice the second answer goes
    // to the second request.
    if (request.id != key || request.answered) continue;
    request.answered = true;
    if (const json::Value* error = member(message, "error", json::Kind::object)) {
      const json::Value* code = member(*error, "code", json::Kind::number);
      // A floating-point code leaves error_code unset although the request counts as answered.
      // Negative codes such as -32022 come through as_negative.
      if (code != nullptr && code->number_kind() != json::NumberKind::floating) {
        request.error_code = code->number_kind() == json::NumberKind::unsigned_integer
                                 ? static_cast<std::int64_t>(code->as_unsigned())
                                 : code->as_negative();
      }
      const json::Value* data = member(*error, "data", json::Kind::object);
      const json::Value* supported = data ? member(*data, "supported", json::Kind::array) : nullptr;
      if (supported != nullptr) {
        for (const json::Value& version : supported->as_array()) {
          if (version.is_string()) request.supported.push_back(version.as_string());
        }
      }
    } else if (json::object_get(message, "result") != nullptr) {
      request.discover_result = request.method == "server/discover";
    }
    return;
  }
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so the leap day falls at the end and one formula gives the month
  // starts. 1970-01-01 becomes year 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era
  // 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, unsigned& out) {
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

}  // namespace

double utc_milliseconds(std::string_view text) {
  // 2026-07-28T12:34:56.789Z
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milli = 0;
  if (text.size() != 24 || !digits(text, 0, 4, year) || !digits(text, 5, 2, month) ||
      !digits(text, 8, 2, day) || !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) ||
      !digits(text, 17, 2, second) || !digits(text, 20, 3, milli) || month < 1 || month > 12 ||
      day < 1 || day > 31) {
    return -1;
  }
  const std::int64_t days = days_from_civil(year, month, day);
  return static_cast<double>(((days * 24 + hour) * 60 + minute) * 60 + second) * 1000.0 + milli;
}

void order_by_start(std::vector<LaunchTraffic>& launches) {
  std::stable_sort(launches.begin(), launches.end(),
                   [](const LaunchTraffic& a, const LaunchTraffic& b) {
                     // Start times 500, -1, 300 become 300, 500, -1. Two unknown starts compare as
                     // equal, so the stable sort leaves them in their earlier order.
                     if (a.started_ms < 0 || b.started_ms < 0) return a.started_ms >= 0 && b.started_ms < 0;
                     return a.started_ms < b.started_ms;
                   });
}

std::optional<std::vector<LaunchTraffic>> read_traffic(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<LaunchTraffic> launches;
  std::map<std::uint64_t, std::size_t> open;
  std::string line;
  while (std::getline(file, line)) {
    const std::optional<json::Value> event = json::parse_json_text(line);
    if (!event) continue;
    const json::Value* pid = member(*event, "pid", json::Kind::number);
    if (pid == nullptr || pid->number_kind() != json::NumberKind::unsigned_integer) continue;
    const std::string kind = string_member(*event, "event");
    // A start event opens a new launch even for a pid already seen, since the system may give a
    // pid out again; any other event opens one only when its pid is new.
    if (kind == "start" || !open.contains(pid->as_unsigned())) {
      open[pid->as_unsigned()] = launches.size();
      launches.emplace_back();
      launches.back().pid = pid->as_unsigned();
    }
    // `open` holds indexes because emplace_back may move the launches, which would leave pointers
    // dangling.
    LaunchTraffic& launch = launches[open[pid->as_unsigned()]];
    if (kind == "start") {
      launch.era = string_member(*event, "era");
    } else if (kind == "read" || kind == "write") {
      const std::optional<json::Value> message = json::parse_json_text(string_member(*event, "line"));
      if (message && message->kind() == json::Kind::object) {
        if (kind == "read") {
          read_request(*message, launch);
        } else {
          read_answer(*message, launch);
        }
      }
    } else if (kind == "check" && launch.started_ms < 0) {
      const json::Value* check = member(*event, "check", json::Kind::object);
      const json::Value* t = member(*event, "t", json::Kind::number);
      const double at = check != nullptr ? utc_milliseconds(string_member(*check, "timestamp")) : -1;
      if (at >= 0 && t != nullptr) {
        // A check stamped 12:00:05.000 with t 1500 puts the start at 12:00:03.500. Once this is
        // set, later checks are passed over.
        launch.started_ms = at - (t->number_kind() == json::NumberKind::floating
                                      ? t->as_double()
                                      : static_cast<double>(t->as_unsigned()));
      }
    } else if (kind == "fault") {
      const std::string action = string_member(*event, "action");
      launch.ended_itself = launch.ended_itself || action == "exit" || action == "cut";
    } else if (kind == "exit") {
      launch.recorded_end = true;
    } else if (kind == "signal") {
      const json::Value* ignored = member(*event, "ignored", json::Kind::boolean);
      // Only a signal marked as ignored leaves recorded_end as it was; one without that member
      // counts as the end.
      launch.recorded_end = launch.recorded_end || ignored == nullptr || !ignored->as_boolean();
    }
  }
  return launches;
}

}  // namespace vantix::conform
