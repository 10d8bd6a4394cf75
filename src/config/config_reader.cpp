#include "config/config_reader.hpp"

#include "codec/combinators.hpp"
#include "codec/lines.hpp"
#include "codec/words.hpp"
#include "config/option_table.hpp"
#include "core/interrupt.hpp"
#include "platform/text_file.hpp"

#include <optional>
#include <utility>

namespace quorvin {
namespace {

/// A line's key, and its value as the leftover: absent when the line holds no
/// whitespace, otherwise what follows the run of whitespace after the key.
const auto keyValueSplit = wordToken(U' ', isWhitespace);

/// Logs `message` at `level` in the scope "line <line>" under `file`, or in
/// that scope's child `optionLabel` when one is given.
template <class Message>
void logInLine(const Logging& file, std::uint64_t line, std::string_view optionLabel, Level level,
               Message&& message) {
  withLogScope(
      file, 0, [line] { return lineLabel(line); },
      [&](const Logging& lineScope) {
        if (optionLabel.empty()) return logLine(lineScope, level, std::forward<Message>(message));
        withLogScope(lineScope, 0, optionLabel, [&](const Logging& option) {
          logLine(option, level, std::forward<Message>(message));
        });
      });
}

/// `m` with the line's value stored through the row's slot, or `m` unchanged
/// with a warning when the value is absent or invalid. An accepted value makes
/// its line and option scopes only if it comes to note an override.
template <class Row>
ConfigM setOption(const Logging& file, std::uint64_t line, const Row& row,
                  std::optional<std::string_view> value, ConfigM m) {
  using Value = typename decltype(row.slot)::Value;
  std::optional<Value> parsed;
  if (value) parsed = row.parse(*value);
  if (!parsed) {
    logInLine(file, line, row.optionLabel, Level::Warn,
              fill("invalid value \"{}\"", value.value_or(std::string_view())));
    return m;
  }
  return row.slot.update(std::move(m),
                         AcceptedValue<Value>{std::move(*parsed), file, line, row.optionLabel});
}

/// `applyConfigLine` on the reader's own record, which it replaces.
void applyLine(const Logging& scope, std::uint64_t lineNumber, std::string_view line, ConfigM& m) {
  Token<std::string_view> split = keyValueSplit.match(Text(line)).value();
  std::optional<std::string_view> value;
  if (split.leftover.isPresent()) value = split.leftover.text().view();
  const bool known = findOption(split.value, [&](const auto& row) {
    m = setOption(scope, lineNumber, row, value, std::move(m));
  });
  if (!known)
    logInLine(scope, lineNumber, {}, Level::Warn, fill("invalid option \"{}\"", split.value));
}

} // namespace

ConfigM applyConfigLine(const Logging& scope, std::size_t lineNumber, std::string_view line,
                        ConfigM m) {
  applyLine(scope, lineNumber, line, m);
  return m;
}

ConfigM readConfigText(const Logging& scope, std::string_view text) {
  static const auto fileLines = compose(zeroOrMore(splitLines), fullyConsumed());
  ConfigM m = emptyConfigM;
  // The empty text has no lines: its split leaves a present empty leftover.
  if (auto lines = firstMatch(fileLines, Text(text))) {
    std::size_t lineNumber = 0;
    for (std::string_view line : *lines) {
      checkInterrupt();
      applyLine(scope, ++lineNumber, line, m);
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
