// The log lines that reading "config.txt" writes, byte for byte, and the
// configuration texts that the reader's tests and the program's runs share.
//
//   EXPECT_EQ(errors, loading() + badOption(1, "") + allNotSet());
#pragma once

#include "config/option_table.hpp"

#include <string>
#include <vector>

namespace quorvin::testing {

/// The label of the configuration file's scope.
inline const std::string configFile = "config file \"config.txt\"";

inline std::string loading() { return "NOTE: " + configFile + " => loading\n"; }

inline std::string badOption(int line, const std::string& key) {
  return "WARNING: " + configFile + ": line " + std::to_string(line) + " => invalid option \"" +
         key + "\"\n";
}

inline std::string badValue(int line, const std::string& key, const std::string& value) {
  return "WARNING: " + configFile + ": line " + std::to_string(line) + ": " + key +
         " option => invalid value \"" + value + "\"\n";
}

inline std::string overriding(int line, const std::string& key) {
  return "NOTE: " + configFile + ": line " + std::to_string(line) + ": " + key +
         " option => overriding existing value\n";
}

inline std::string notSet(const std::string& key) {
  return "WARNING: " + configFile + ": " + key + " option => not set\n";
}

inline std::string duplicate(const std::string& gene) {
  return "WARNING: " + configFile + ": genesInitial option => duplicate value \"" + gene + "\"\n";
}

/// The keys in the order in which the resolution reaches them: svmInput first.
inline std::vector<std::string> keysBackwards() {
  std::vector<std::string> keys;
  forEachOptionBackwards([&](const auto& row) { keys.emplace_back(row.key); });
  return keys;
}

/// The "not set" warnings of a configuration that sets no key.
inline std::string allNotSet() {
  std::string lines;
  for (const std::string& key : keysBackwards())
    lines += notSet(key);
  return lines;
}

/// Every key but drug and genesInitial, set once each.
inline const std::string rest = "aliasesFile a.tsv\nrelationsFile r.tsv\ngi50sFile g.tsv\n"
                                "copiesFile c.tsv\nexpressionsFile e.tsv\nangleCutoff 10\n"
                                "stepsCutoff 3\naliasOutput True\ncircleOutput False\n"
                                "mfaInput True\nmfaOutput False\nsvmInput True\n";

/// Every key set once.
inline const std::string complete = "drug X\ngenesInitial A B\n" + rest;

/// The start gene number `i`: "G<i>".
inline std::string gene(int i) { return std::string(1, 'G').append(std::to_string(i)); }

} // namespace quorvin::testing
