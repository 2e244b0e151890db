/*
 * Builds check objects as JSON text, reads their members back and lists them as an array.
 * check_object() writes the text and parses it into a value; text_of() and evidence() read such
 * values leniently, giving a fallback where a member is absent or has another type.
 */
#include "check_object.h"

#include <algorithm>

#include "json/object.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vantix::report {

json::Value check_object(std::string_view id, std::string_view description, std::string_view status,
                         const std::vector<CheckReference>& references,
                         const checks::Details& details, const std::string& message) {
  std::string text = R"({"id":)" + checks::json_string(id) + R"(,"name":)" +
                     checks::json_string(id) + R"(,"description":)" +
                     checks::json_string(description) + R"(,"status":)" +
                     checks::json_string(status) + R"(,"timestamp":)" +
                     checks::json_string(checks::utc_timestamp()) + R"(,"specReferences":[)";
  for (std::size_t i = 0; i < references.size(); ++i) {
    text += (i == 0 ? R"({"id":)" : R"(,{"id":)") + checks::json_string(references[i].id) +
            R"(,"url":)" + checks::json_string(references[i].url) + "}";
  }
  // Spliced in as it is, without quoting, so details.object() has to be JSON text already.
  text += R"(],"details":)" + details.object();
  if (!message.empty()) text += R"(,"errorMessage":)" + checks::json_string(message);
  text += "}";
  return std::move(*json::parse_json_text(text));
}

std::string text_of(const json::Value& check, std::string_view key) {
  const json::Value* value = json::object_get(check, key);
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

std::string evidence(const json::Value& check) {
  std::string message = text_of(check, "errorMessage");
  if (message.empty()) {
    const json::Value* details = json::object_get(check, "details");
    const json::Value* reason = details != nullptr ? json::object_get(*details, "reason") : nullptr;
    message = reason != nullptr && reason->is_string() ? reason->as_string()
              : details != nullptr                     ? json::to_compact_string(*details)
                                                       : "";
  }
  // Line feeds become spaces so that the evidence fits one row of a report.
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

// A size of 1 means that only the opening bracket is there, so the first check gets no comma
// before it. The closing bracket is added by text() to a copy, so more checks can be added after a
// call to it.
void ChecksJson::add(const json::Value& check) {
  text_ += (text_.size() == 1 ? "\n  " : ",\n  ") + json::to_compact_string(check);
}

}  // namespace vantix::report
