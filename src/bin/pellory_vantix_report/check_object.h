// Check objects, as the journal, the report and the conformance runner
// write and read them: one writer, so that the three cannot drift apart,
// and the readers of their members.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/details.h"
#include "json/value.h"

namespace vantix::report {

// One entry of specReferences.
struct CheckReference {
  std::string_view id;
  std::string url;
};

// {"id","name","description","status","timestamp","specReferences",
// "details"} and, when `message` is not empty, "errorMessage"; the name is
// the id, the timestamp now.
json::Value check_object(std::string_view id, std::string_view description, std::string_view status,
                         const std::vector<CheckReference>& references,
                         const checks::Details& details, const std::string& message);

// The text of a check's member, or "".
std::string text_of(const json::Value& check, std::string_view key);

// The evidence of a check in one line: its message, else the reason it
// was skipped, else its details.
std::string evidence(const json::Value& check);

// A checks.json file: an array of check objects, one a line.
class ChecksJson {
 public:
  void add(const json::Value& check);
  std::string text() const { return text_ + "\n]\n"; }

 private:
  std::string text_ = "[";
};

}  // namespace vantix::report
