// Prints the parts of the documents that list the companion's fault
// actions, from the actions' rows: the catalogue table of docs/faults.md
// (each action's group, the ways of writing it and what it does) and the
// README's summary (each group's usages). The rest of each page is written by
// hand; a printed part stands between two marker comments, which this
// program keeps.
//
//   faults_doc                  print both parts, markers included
//   faults_doc --check PATH     status 1 when a part PATH holds differs
//   faults_doc --write PATH     print again the parts PATH holds
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "fault_actions.h"

namespace {

using vantix::faults::ActionDefinition;
using vantix::faults::ActionUsage;
using vantix::faults::fault_actions;
using vantix::faults::group_name;

// The usages of an action, each quoted as code, joined by commas.
std::string usages_text(const ActionDefinition& definition) {
  std::string text;
  for (const ActionUsage& usage : definition.usages) {
    if (usage.form.empty()) continue;
    if (!text.empty()) text += ", ";
    text += "`" + std::string(usage.form) + "`";
  }
  return text;
}

std::string catalogue_table() {
  std::ostringstream out;
  out << "\n| group | fault | behaviour |\n|---|---|---|\n";
  for (const ActionDefinition& definition : fault_actions()) {
    out << "| " << group_name(definition.group) << " | " << usages_text(definition) << " | "
        << definition.behaviour << " |\n";
  }
  out << "\n";
  return out.str();
}

std::string summary_table() {
  std::ostringstream out;
  out << "| group | faults |\n|---|---|\n";
  const ActionDefinition* previous = nullptr;
  for (const ActionDefinition& definition : fault_actions()) {
    if (previous == nullptr || previous->group != definition.group) {
      out << (previous == nullptr ? "" : " |\n") << "| " << group_name(definition.group) << " | ";
    } else {
      out << ", ";
    }
    out << usages_text(definition);
    previous = &definition;
  }
  out << " |\n";
  return out.str();
}

// A printed part: the line that opens it (the whole line is printed, a page
// is searched for its start), what stands between, the line that closes it.
struct PrintedPart {
  std::string_view begin_key;
  std::string_view begin_rest;
  std::string (*print)();
  std::string_view end_line;
};

const PrintedPart kParts[] = {
    {"<!-- Printed from the fault actions",
     " (src/bin/pellory_vantix_faults/fault_actions.cpp)\n"
     "     by tests/faults_doc; do not edit. cmake --build --preset ci --target faults-doc\n"
     "     writes it again, and the test FaultCatalogue.DocsFaultsMd fails while it differs. -->\n",
     catalogue_table, "<!-- End of the printed catalogue. -->\n"},
    {"<!-- faults:begin", " (printed from the fault actions by tests/faults_doc) -->\n",
     summary_table, "<!-- faults:end -->\n"},
};

std::string printed(const PrintedPart& part) {
  return std::string(part.begin_key) + std::string(part.begin_rest) + part.print() +
         std::string(part.end_line);
}

// The page with every part it holds printed again, or nothing when it holds
// none or a part is not closed.
std::optional<std::string> printed_again(std::string page) {
  bool found = false;
  for (const PrintedPart& part : kParts) {
    const std::size_t begin = page.find(part.begin_key);
    if (begin == std::string::npos) continue;
    const std::size_t end = page.find(part.end_line, begin);
    if (end == std::string::npos) return std::nullopt;
    page.replace(begin, end + part.end_line.size() - begin, printed(part));
    found = true;
  }
  if (!found) return std::nullopt;
  return page;
}

std::optional<std::string> file_text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

int check_or_write(std::string_view mode, const std::string& path) {
  const std::optional<std::string> page = file_text(path);
  const std::optional<std::string> again = page ? printed_again(*page) : std::nullopt;
  if (!again) {
    std::cerr << path << ": no printed part of the fault actions, or one not closed\n";
    return 1;
  }
  if (mode == "--check") {
    if (*again == *page) return 0;
    std::cerr << path << " differs from what the fault actions give: run\n"
              << "  cmake --build --preset ci --target faults-doc\n";
    return 1;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << *again;
  return file.good() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    for (const PrintedPart& part : kParts) std::cout << printed(part) << "\n";
    return 0;
  }
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "--check" || mode == "--write") return check_or_write(mode, argv[2]);
  std::cerr << "usage: faults_doc [--check PATH | --write PATH]\n";
  return 2;
}
