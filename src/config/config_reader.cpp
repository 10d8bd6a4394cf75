#include "config/config_reader.hpp"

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

/// Stores the line's value in `m` through the row's slot, or leaves `m` as it
/// is with a warning when the value is absent or invalid. An accepted value
/// makes its line and option scopes only if it comes to note an override.
template <class Row>
void setOption(const Logging& file, std::uint64_t line, const Row& row,
               std::optional<std::string_view> value, ConfigM& m) {
  using Value = typename decltype(row.slot)::Value;
  std::optional<Value> parsed;
  if (value) parsed = row.parse(*value);
  if (!parsed) {
    logInLine(file, line, row.optionLabel, Level::Warn,
              fill("invalid value \"{}\"", value.value_or(std::string_view())));
    return;
  }
  row.slot.apply(m, AcceptedValue<Value>{std::move(*parsed), file, line, row.optionLabel});
}

/// `applyConfigLine` on the reader's own record, which it changes in place.
void applyLine(const Logging& scope, std::uint64_t lineNumber, std::string_view line, ConfigM& m) {
  Token<std::string_view> split = keyValueSplit.match(Text(line)).value();
  std::optional<std::string_view> value;
  if (split.leftover.isPresent()) value = split.leftover.text().view();
  const bool known = findOption(
      split.value, [&](const auto& row) { setOption(scope, lineNumber, row, value, m); });
  if (!known)
    logInLine(scope, lineNumber, {}, Level::Warn, fill("invalid option \"{}\"", split.value));
}

} // namespace

ConfigM applyConfigLine(const Logging& scope, std::uint64_t lineNumber, std::string_view line,
                        ConfigM m) {
  applyLine(scope, lineNumber, line, m);
  return m;
}

ConfigM readConfigText(const Logging& scope, std::string_view text) {
  ConfigM m = emptyConfigM;
  // The lines are those of `zeroOrMore(splitLines)` over the whole text, which
  // matches it fully unless it is empty (no lines then). Each is cut only once
  // the line before it has been interpreted: cutting has no side effects, and
  // no list of a million lines is kept.
  Text rest(text);
  for (std::uint64_t lineNumber = 1; !rest.empty(); ++lineNumber) {
    checkInterrupt();
    Token<std::string_view> line = splitLines.match(rest).value();
    applyLine(scope, lineNumber, line.value, m);
    if (line.leftover.isAbsent()) break;
    rest = std::move(line.leftover).takeText();
  }
  return m;
}

Lazy<Config> loadConfig(const Logging& parent, std::string path) {
  // The file is opened only after the NOTE "loading".
  return loadConfigText(parent, path, [path] { return readTextFile(path); });
}

} // namespace quorvin
