// The six severities of a log line, their printed words, and the shift of a
// level by a scope's depth.
//
//   levelWord(Level::Warn)              // "WARNING"
//   effectiveLevel(Level::Note, 1)      // Level::Info
//   passesVerbosity(Level::Note, Level::Note)  // true
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quorvin {

/// Severity of a line, most severe first; the order is the severity order.
enum class Level : std::uint8_t { Error, Warn, Note, Info, Debug, Trace };

/// The index of `level` in the severity order, `Error` being 0.
constexpr int levelPosition(Level level) { return static_cast<int>(level); }

/// The word that opens every line of `level`: "ERROR", "WARNING", "NOTE",
/// "INFORMATION", "DEBUG" or "TRACE".
constexpr std::string_view levelWord(Level level) {
  constexpr std::array<std::string_view, 6> words{"ERROR",       "WARNING", "NOTE",
                                                  "INFORMATION", "DEBUG",   "TRACE"};
  return words[static_cast<std::size_t>(level)];
}

/// The level of a line logged at `level` in a scope of `depth`: the position
/// shifted by `depth`, where every sum outside 0..4, negative ones included,
/// gives `Trace`.
constexpr Level effectiveLevel(Level level, std::int64_t depth) {
  // In unsigned arithmetic a negative or overflowing sum wraps to a large
  // value, so one comparison covers every out-of-range case.
  const std::uint64_t shifted =
      static_cast<std::uint64_t>(depth) + static_cast<std::uint64_t>(levelPosition(level));
  return shifted > 5 ? Level::Trace : static_cast<Level>(shifted);
}

/// Whether a line at `level` is written under `verbosity`: it is at least as severe.
constexpr bool passesVerbosity(Level level, Level verbosity) {
  return levelPosition(level) <= levelPosition(verbosity);
}

} // namespace quorvin
