// Reading a journal written by the companion, for the tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json/value.h"

namespace vantix::test {

// Every line of the file at `path`, parsed; a line that is not one JSON
// object fails the calling test (ADD_FAILURE) and is left out.
std::vector<json::Value> read_journal(const std::string& path);

// The "event" member of each event, in order.
std::vector<std::string> event_names(const std::vector<json::Value>& events);

// Check id to status ("SUCCESS", ...) for every check event; a check
// reported twice fails the calling test.
std::map<std::string, std::string> check_statuses(const std::vector<json::Value>& events);

// A fresh directory for a test's journals.
std::string journal_directory();

}  // namespace vantix::test
