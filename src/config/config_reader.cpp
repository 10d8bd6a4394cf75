#include "config/config_reader.hpp"

#include "codec/combinators.hpp"
#include "codec/lines.hpp"
#include "codec/number.hpp"
#include "codec/switch.hpp"
#include "codec/text.hpp"
#include "codec/words.hpp"
#include "core/interrupt.hpp"
#include "platform/text_file.hpp"

#include <tuple>
#include <utility>

namespace quorvin {
namespace {

/// A line's key, and its value as the leftover: absent when the line holds no
/// whitespace, otherwise what follows the run of whitespace after the key.
const auto keyValueSplit = wordToken(U' ', isWhitespace);

/// The start genes: one or more words separated by runs of whitespace, ending
/// with a word.
const auto geneListValue =
    compose(oneOrMore(refineValue(wordToken(U' ', isWhitespace), textValue)), fullyConsumed());

const auto doubleValue = compose(doubleToken, fullyConsumed());
const auto intValue = compose(intToken, fullyConsumed());

std::optional<std::string> parseText(std::string_view value) {
  if (auto text = firstMatch(textValue, Text(value))) return std::string(*text);
  return std::nullopt;
}

std::optional<std::vector<std::string>> parseGenes(std::string_view value) {
  auto words = firstMatch(geneListValue, Text(value));
  if (!words) return std::nullopt;
  return std::vector<std::string>(words->begin(), words->end());
}

std::optional<double> parseDouble(std::string_view value) {
  return firstMatch(doubleValue, Text(value));
}

std::optional<std::int64_t> parseInt(std::string_view value) {
  return firstMatch(intValue, Text(value));
}

/// A switch is "True" or "False" and nothing after it.
std::optional<bool> parseSwitch(std::string_view value) {
  auto token = parseBoolToken(Text(value));
  if (!token || token.value().leftover.isPresent()) return std::nullopt;
  return token.value().value;
}

/// One key of the configuration: its option scope label, how its value is
/// read, and the slot it is stored in.
template <class T> struct OptionRow {
  std::string_view key;
  std::string_view scopeLabel;
  std::optional<T> (*valueCodec)(std::string_view);
  OptionSlot<T> slot;
};

/// The 14 keys, in the order in which a line's key is compared with them.
const auto optionTable = std::make_tuple(
    OptionRow<std::string>{"drug", "drug option", parseText, drugSlot},
    OptionRow<std::vector<std::string>>{"genesInitial", "genesInitial option", parseGenes,
                                        genesSlot},
    OptionRow<std::string>{"aliasesFile", "aliasesFile option", parseText, aliasesFileSlot},
    OptionRow<std::string>{"relationsFile", "relationsFile option", parseText, relationsFileSlot},
    OptionRow<std::string>{"gi50sFile", "gi50sFile option", parseText, gi50sFileSlot},
    OptionRow<std::string>{"copiesFile", "copiesFile option", parseText, copiesFileSlot},
    OptionRow<std::string>{"expressionsFile", "expressionsFile option", parseText,
                           expressionsFileSlot},
    OptionRow<double>{"angleCutoff", "angleCutoff option", parseDouble, angleCutoffSlot},
    OptionRow<std::int64_t>{"stepsCutoff", "stepsCutoff option", parseInt, stepsCutoffSlot},
    OptionRow<bool>{"aliasOutput", "aliasOutput option", parseSwitch, aliasOutputSlot},
    OptionRow<bool>{"circleOutput", "circleOutput option", parseSwitch, circleOutputSlot},
    OptionRow<bool>{"mfaInput", "mfaInput option", parseSwitch, mfaInputSlot},
    OptionRow<bool>{"mfaOutput", "mfaOutput option", parseSwitch, mfaOutputSlot},
    OptionRow<bool>{"svmInput", "svmInput option", parseSwitch, svmInputSlot});

/// `m` with the line's value stored in the row's slot, or `m` unchanged with a
/// warning when the value is absent or invalid. The stored value notes that it
/// overrides an earlier one when the slot is first read, in the resolution.
template <class T>
ConfigM setOption(const Logging& optionScope, const OptionRow<T>& row,
                  std::optional<std::string_view> value, ConfigM m) {
  std::optional<T> parsed;
  if (value) parsed = row.valueCodec(*value);
  if (!parsed) {
    return logThen(optionScope, Level::Warn,
                   fill("invalid value \"{}\"", value.value_or(std::string_view())),
                   [&] { return std::move(m); });
  }
  return row.slot.update(std::move(m),
                         [optionScope, v = std::move(*parsed)](const std::optional<T>& old) {
                           if (!old) return std::optional<T>(v);
                           return logThen(optionScope, Level::Note, "overriding existing value",
                                          [&] { return std::optional<T>(v); });
                         });
}

} // namespace

ConfigM applyConfigLine(const Logging& scope, std::size_t lineNumber, std::string_view line,
                        ConfigM m) {
  auto label = [lineNumber] { return "line " + std::to_string(lineNumber); };
  return withLogScope(scope, 0, label, [&](const Logging& lineScope) {
    Token<std::string_view> split = keyValueSplit.match(Text(line)).value();
    std::optional<std::string_view> value;
    if (split.leftover.isPresent()) value = split.leftover.text().view();

    std::optional<ConfigM> result;
    auto tryRow = [&](const auto& row) {
      if (row.key != split.value) return false;
      auto rowLabel = [&row] { return std::string(row.scopeLabel); };
      result = withLogScope(lineScope, 0, rowLabel, [&](const Logging& optionScope) {
        return setOption(optionScope, row, value, std::move(m));
      });
      return true;
    };
    std::apply([&](const auto&... rows) { (tryRow(rows) || ...); }, optionTable);
    if (result) return *std::move(result);
    return logThen(lineScope, Level::Warn, fill("invalid option \"{}\"", split.value),
                   [&] { return std::move(m); });
  });
}

ConfigM readConfigText(const Logging& scope, std::string_view text) {
  static const auto fileLines = compose(zeroOrMore(splitLines), fullyConsumed());
  ConfigM m = emptyConfigM;
  // The empty text has no lines: its split leaves a present empty leftover.
  if (auto lines = firstMatch(fileLines, Text(text))) {
    std::size_t lineNumber = 0;
    for (std::string_view line : *lines) {
      checkInterrupt();
      m = applyConfigLine(scope, ++lineNumber, line, std::move(m));
    }
  }
  return m;
}

Lazy<ConfigM> readConfigM(const Logging& scope, std::string path) {
  return Lazy<ConfigM>::defer([scope, path = std::move(path)] {
    // The whole text is read and decoded before the first line is looked at.
    const std::string text = readTextFile(path);
    return readConfigText(scope, text);
  });
}

Lazy<Config> loadConfig(const Logging& parent, std::string path) {
  return Lazy<Config>::defer([parent, path = std::move(path)] {
    auto label = [path] { return "config file \"" + path + "\""; };
    return withLogScope(parent, 0, label, [&](const Logging& fileScope) {
      Lazy<Config> config = resolveConfig(fileScope, readConfigM(fileScope, path));
      return logThen(fileScope, Level::Note, "loading", [&] { return config.get(); });
    });
  });
}

} // namespace quorvin
