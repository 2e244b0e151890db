/*
 * Reads a journal of one JSON object per line and reduces it to what tests compare. read_journal
 * supplies the events that event_names and check_statuses take; problems are reported through
 * gtest's non-fatal checks, so the helpers carry on and return what they have.
 */
#include "journal_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "json/object.h"
#include "json/reader.h"

namespace vantix::test {

std::vector<json::Value> read_journal(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << "no journal at " << path;
  std::vector<json::Value> events;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Rejected lines are counted too, so the number in a failure message is the line's place in
    // the file.
    ++number;
    std::optional<json::Value> value = json::parse_json_text(line);
    if (!value || !value->is_object()) {
      ADD_FAILURE() << path << ":" << number << " is not a JSON object: " << line.substr(0, 200);
      continue;
    }
    events.push_back(std::move(*value));
  }
  return events;
}

std::vector<std::string> event_names(const std::vector<json::Value>& events) {
  std::vector<std::string> names;
  for (const json::Value& event : events) {
    const json::Value* name = json::object_get(event, "event");
    // The placeholder keeps each name at the same index as its event.
    names.push_back(name != nullptr && name->is_string() ? name->as_string() : "?");
  }
  return names;
}

std::map<std::string, std::string> check_statuses(const std::vector<json::Value>& events) {
  std::map<std::string, std::string> statuses;
  for (const json::Value& event : events) {
    const json::Value* check = json::object_get(event, "check");
    if (check == nullptr) continue;
    const std::string id = json::object_get(*check, "id")->as_string();
    const std::string status = json::object_get(*check, "status")->as_string();
    // emplace leaves an existing entry alone, so the first status reported for a check is kept.
    EXPECT_TRUE(statuses.emplace(id, status).second) << "check " << id << " reported twice";
  }
  return statuses;
}

std::string journal_directory() {
  std::string pattern = testing::TempDir() + "vantix-journal-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so on success `pattern` holds the real path.
  const char* made = ::mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  return pattern;
}

}  // namespace vantix::test
