// The JSONTestSuite parsing corpus, read in place: every y_ file is accepted,
// every n_ file rejected, and every i_ file (where RFC 8259 leaves the choice
// to the parser) decided as our reader's rules say, listed below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace vantix::json {
namespace {

namespace fs = std::filesystem;

enum class Decision { accept, reject };

// Our decision for each implementation-defined file, and why.
const std::map<std::string, Decision> kImplementationDefined = {
    // Underflow reads as zero; a significand of 0 never overflows.
    {"i_number_double_huge_neg_exp.json", Decision::accept},
    {"i_number_real_underflow.json", Decision::accept},
    // Overflow, including an exponent beyond 32 bits after a non-zero
    // significand, is out of range.
    {"i_number_huge_exp.json", Decision::reject},
    {"i_number_neg_int_huge_exp.json", Decision::reject},
    {"i_number_pos_double_huge_exp.json", Decision::reject},
    {"i_number_real_neg_overflow.json", Decision::reject},
    {"i_number_real_pos_overflow.json", Decision::reject},
    // Integers beyond 64 bits become floats.
    {"i_number_too_big_neg_int.json", Decision::accept},
    {"i_number_too_big_pos_int.json", Decision::accept},
    {"i_number_very_big_negative_int.json", Decision::accept},
    // Unpaired or misordered surrogate escapes.
    {"i_object_key_lone_2nd_surrogate.json", Decision::reject},
    {"i_string_1st_surrogate_but_2nd_missing.json", Decision::reject},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", Decision::reject},
    {"i_string_incomplete_surrogate_and_escape_valid.json", Decision::reject},
    {"i_string_incomplete_surrogate_pair.json", Decision::reject},
    {"i_string_incomplete_surrogates_escape_valid.json", Decision::reject},
    {"i_string_invalid_lonely_surrogate.json", Decision::reject},
    {"i_string_invalid_surrogate.json", Decision::reject},
    {"i_string_inverted_surrogates_U+1D11E.json", Decision::reject},
    {"i_string_lone_second_surrogate.json", Decision::reject},
    // Bytes that are not valid UTF-8 (surrogates, overlong or truncated
    // forms, code points above U+10FFFF, other encodings).
    {"i_string_UTF-8_invalid_sequence.json", Decision::reject},
    {"i_string_UTF8_surrogate_U+D800.json", Decision::reject},
    {"i_string_invalid_utf-8.json", Decision::reject},
    {"i_string_iso_latin_1.json", Decision::reject},
    {"i_string_lone_utf8_continuation_byte.json", Decision::reject},
    {"i_string_not_in_unicode_range.json", Decision::reject},
    {"i_string_overlong_sequence_2_bytes.json", Decision::reject},
    {"i_string_overlong_sequence_6_bytes.json", Decision::reject},
    {"i_string_overlong_sequence_6_bytes_null.json", Decision::reject},
    {"i_string_truncated-utf-8.json", Decision::reject},
    {"i_string_UTF-16LE_with_BOM.json", Decision::reject},
    {"i_string_utf16BE_no_BOM.json", Decision::reject},
    {"i_string_utf16LE_no_BOM.json", Decision::reject},
    // Deeper than 127 levels.
    {"i_structure_500_nested_arrays.json", Decision::reject},
    // A byte-order mark is not whitespace.
    {"i_structure_UTF-8_BOM_empty_object.json", Decision::reject},
};

const fs::path kCorpus =
    fs::path(VANTIX_SOURCE_DIR) / "../shared/testdata/JSONTestSuite/test_parsing";

std::string file_contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<Decision> expected_decision(const std::string& name) {
  if (name.starts_with("y_")) return Decision::accept;
  if (name.starts_with("n_")) return Decision::reject;
  const auto listed = kImplementationDefined.find(name);
  if (listed == kImplementationDefined.end()) return std::nullopt;
  return listed->second;
}

class JsonCorpus : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "JSONTestSuite corpus not found at " << kCorpus;
  }
};

TEST_F(JsonCorpus, EveryFileIsDecidedAsOurRulesSay) {
  int decided = 0;
  for (const fs::path& path : corpus_files()) {
    const std::string name = path.filename().string();
    const std::optional<Decision> expected = expected_decision(name);
    ASSERT_TRUE(expected) << name << " has no recorded decision";
    const std::optional<Value> value = parse_json_text(file_contents(path));
    EXPECT_EQ(value.has_value(), *expected == Decision::accept) << name;
    if (value) {
      // What is accepted writes out as a text that is accepted again.
      const std::string written = to_compact_string(*value);
      EXPECT_TRUE(parse_json_text(written).has_value()) << name << ": " << written;
    }
    ++decided;
  }
  EXPECT_GT(decided, 300);
}

TEST_F(JsonCorpus, EveryListedFileExists) {
  for (const auto& [name, decision] : kImplementationDefined) {
    EXPECT_TRUE(fs::is_regular_file(kCorpus / name)) << name;
  }
}

}  // namespace
}  // namespace vantix::json
