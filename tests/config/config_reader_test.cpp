// The configuration reader in process: a configuration text gives exactly
// these log lines, as the program writes them before it reads any setting,
// and these resolved values.
#include "config/config_reader.hpp"
#include "config/option_table.hpp"
#include "log/log.hpp"
#include "support/config_lines.hpp"
#include "support/memory_output.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace quorvin {
namespace {

using namespace testing;

// Plain strings render as they stand, so a resolved value keeps any trailing blanks from its line.
std::string render(const std::string& text) { return text; }
// Gene lists render as their words joined by single spaces, so the expected line does not keep the
// config's own spacing between genes.
std::string render(const Lazy<GeneList>& genes) {
  std::string words;
  for (const std::string& gene : genes.get()) {
    if (!words.empty()) words += ' ';
    words += gene;
  }
  return words;
}
template <class Number> std::string render(Number number) {
  // Booleans render as the config's own words "True" and "False", not as the 1 or 0 a stream would
  // write.
  if constexpr (std::is_same_v<Number, bool>) return number ? "True" : "False";
  // Other numbers use the stream's default formatting.
  std::ostringstream text;
  text << number;
  return text.str();
}

// One read's output: the full log text and the resolved values.
struct Read {
  std::string log;
  std::string values; // "key value" lines of the set fields, in field order
};

/// Reads `text` as the program reads "config.txt": the NOTE "loading", the
/// reading, the resolution, then every field in field order.
Read readText(const std::string& text) {
  MemoryOutput output;
  Read read;
  // Loading and resolution both run inside withLogging, so every line they log is in output before
  // output.text() is taken.
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    Lazy<Config> config =
        loadConfigText(root, "config.txt", [&text] { return std::string_view(text); });
    const Config& resolved = config.get();
    forEachOption([&](const auto& row) {
      // A field whose get() throws FatalError is left out of values, so the values list only the
      // fields that resolved.
      try {
        const auto& value = (resolved.*row.field).get();
        read.values.append(row.key).append(" ").append(render(value)).append("\n");
      } catch (const FatalError&) {
      }
    });
  });
  read.log = output.text();
  return read;
}

// Values are listed in field order, so a config made of these two lines in front of rest reads
// back as this same text.
const std::string drugAndGene = "drug X\ngenesInitial A\n" + rest;

// Only the first occurrence of from is replaced, and from must occur in text, because replace
// throws when find returns npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// One parameterised run: a display name, the config text, and the exact log and values expected.
struct Case {
  const char* name;
  std::string config;
  std::string log;
  std::string values;
};

// A failing case shows its name, not its texts as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
  std::string twentyOneTwice = loading();
  std::string twentyOne = "genesInitial";
  // twentyOne is a genesInitial line with 21 genes, and substr(12) drops its 12-character key, so
  // appending it repeats the same 21 genes on one line.
  for (int i = 1; i <= 21; ++i)
    twentyOne.append(" ").append(gene(i));
  // The expected log names the first 19 duplicates, then one suppression warning stands in for the
  // other two.
  for (int i = 1; i <= 19; ++i)
    twentyOneTwice += duplicate(gene(i));
  twentyOneTwice +=
      "WARNING: " + configFile + ": genesInitial option => ... further messages suppressed ...\n";
  std::string thirtyUnknown;
  std::string thirtyWarnings = loading();
  // Each of the 30 unknown lines gets its own warning with no suppression, and since no field is
  // set, every field is then reported as not set.
  for (int i = 1; i <= 30; ++i) {
    thirtyUnknown += "bogus\n";
    thirtyWarnings += badOption(i, "bogus");
  }

  // Warning line numbers count from 1, and an empty line, such as one made by a doubled
  // terminator, is reported as an option with an empty key.
  return {
      {"LoneLineFeed", "\n", loading() + badOption(1, "") + allNotSet(), ""},
      {"CompleteWithoutFinalTerminator", complete.substr(0, complete.size() - 1), loading(),
       complete},
      {"FinalLineFeedTwice", complete + "\n", loading() + badOption(15, ""), complete},
      {"LeadingBlankGivesEmptyKey", " drug X\ngenesInitial A\n" + rest,
       loading() + badOption(1, "") + notSet("drug"), "genesInitial A\n" + rest},
      {"EmptyLineInTheMiddle", "drug X\n\ngenesInitial A\n" + rest, loading() + badOption(2, ""),
       drugAndGene},
      {"DrugAlone", "drug\ndrug \ngenesInitial A\n" + rest,
       loading() + badValue(1, "drug", "") + badValue(2, "drug", "") + notSet("drug"),
       "genesInitial A\n" + rest},
      {"KeysAreExactAndWhole", "Drug X\ndrug=X\ndrug\tX\ngenesInitial A\n" + rest,
       loading() + badOption(1, "Drug") + badOption(2, "drug=X"), drugAndGene},
      {"NoBreakSpaceSeparates", "drug\u00a0X\ngenesInitial A\u3000B\n" + rest, loading(),
       "drug X\ngenesInitial A B\n" + rest},
      {"TrailingBlanksStayInTheValue", "drug X  \ngenesInitial A\n" + rest, loading(),
       "drug X  \ngenesInitial A\n" + rest},
      {"Switches", drugAndGene + "svmInput true\nsvmInput 1\nsvmInput True \n",
       loading() + badValue(15, "svmInput", "true") + badValue(16, "svmInput", "1") +
           badValue(17, "svmInput", "True "),
       drugAndGene},
      {"Numbers",
       drugAndGene +
           "stepsCutoff 3.0\nstepsCutoff 3x\nangleCutoff 10 \nangleCutoff .5\nstepsCutoff +3\n",
       loading() + badValue(15, "stepsCutoff", "3.0") + badValue(16, "stepsCutoff", "3x") +
           badValue(17, "angleCutoff", "10 ") + badValue(18, "angleCutoff", ".5") +
           overriding(19, "stepsCutoff"),
       drugAndGene},
      {"NotesGoKeyByKeyBackwards", drugAndGene + "angleCutoff 1e1\nstepsCutoff -1\ndrug Z W\n",
       loading() + overriding(16, "stepsCutoff") + overriding(15, "angleCutoff") +
           overriding(17, "drug"),
       "drug Z W\ngenesInitial A\n" + replaced(rest, "stepsCutoff 3", "stepsCutoff -1")},
      {"GeneLists", "drug X\ngenesInitial A B \ngenesInitial\ngenesInitial A  B\tC\n" + rest,
       loading() + badValue(2, "genesInitial", "A B ") + badValue(3, "genesInitial", ""),
       "drug X\ngenesInitial A B C\n" + rest},
      {"InvalidThenValid", "drug\ndrug X\ngenesInitial A\n" + rest,
       loading() + badValue(1, "drug", ""), drugAndGene},
      {"ValidThenInvalid", "drug X\ndrug\ngenesInitial A\n" + rest,
       loading() + badValue(2, "drug", ""), drugAndGene},
      {"DuplicateGenesWarnWhenRead", "drug X\ngenesInitial A B A C B A\n" + rest,
       loading() + duplicate("A") + duplicate("B"), "drug X\ngenesInitial A B C\n" + rest},
      {"TwentyOneGenesEachTwice", "drug X\n" + twentyOne + twentyOne.substr(12) + "\n" + rest,
       twentyOneTwice, "drug X\n" + twentyOne + "\n" + rest},
      {"LineTerminators",
       "drug X\r\ngenesInitial A\n\r" + rest.substr(0, 18) + "\r" + rest.substr(18), loading(),
       drugAndGene},
      {"CarriageReturnTwiceGivesEmptyLine", "drug X\r\rgenesInitial A\n" + rest,
       loading() + badOption(2, ""), drugAndGene},
      {"NulCharacters",
       std::string("drug A\0B\ngenesInitial A\n", 24) + rest + std::string("\0\n", 2),
       loading() + badOption(15, std::string("\0", 1)),
       std::string("drug A\0B\ngenesInitial A\n", 24) + rest},
      {"ThirtyUnknownKeysWarnInTheirOwnScopes", thirtyUnknown, thirtyWarnings + allNotSet(), ""},
  };
}

class ReadConfigText : public ::testing::TestWithParam<Case> {};

TEST_P(ReadConfigText, LogsTheseLinesAndResolvesTheseValues) {
  const Case& c = GetParam();
  Read read = readText(c.config);
  EXPECT_EQ(read.log, c.log);
  EXPECT_EQ(read.values, c.values);
}

// Each instance is named after its case, so case names must be unique and valid test names.
INSTANTIATE_TEST_SUITE_P(Configurations, ReadConfigText, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& run) {
                           return std::string(run.param.name);
                         });

TEST(ReadConfigTextAtScale, MillionOverridesNoteInFileOrder) {
  constexpr int lines = 1'000'000;
  std::string config = "genesInitial A\n" + rest;
  // Reserves 7 bytes for each "drug X\n" line, so the million appends do not reallocate
  // repeatedly.
  config.reserve(config.size() + 7 * lines);
  for (int i = 0; i < lines; ++i)
    config += "drug X\n";
  Read read = readText(config);
  // The drug lines are 14 .. 1,000,013; every one after the first overrides.
  std::string expected = loading();
  for (int line = 15; line < 14 + lines; ++line)
    expected += overriding(line, "drug");
  // With EXPECT_TRUE, a mismatch reports only that the texts differ, not the two very long logs.
  EXPECT_TRUE(read.log == expected);
  EXPECT_EQ(read.values, drugAndGene);
}

TEST(ReadConfigTextAtScale, HundredMebibyteValue) {
  // 100 << 20 bytes of 'x' become a single drug value.
  const std::string drug(100 << 20, 'x');
  Read read = readText("genesInitial A\n" + rest + "drug " + drug + "\n");
  // A value this long logs nothing beyond the loading note.
  EXPECT_EQ(read.log, loading());
  EXPECT_TRUE(read.values == "drug " + drug + "\ngenesInitial A\n" + rest);
}

} // namespace
} // namespace quorvin
