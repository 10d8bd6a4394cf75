// The critical section of every log call: under the logger lock, count the
// line in its scope, apply the per-scope limit and write the finished line.
//
//   std::optional<Logging> notice = withLoggerLock(cell, [&](const Logger& logger) {
//     return emitLine(scope.parent(), scope.counter(), level, head, message,
//                     logger.messageLimit, *logger.output);
//   });
//
// Everything that can log or take time (labels, message, head) is rendered
// before the lock; the lock never nests.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "log/level.hpp"
#include "log/logger.hpp"
#include "log/logging.hpp"
#include "log/output.hpp"

namespace quorvin {

/// Runs `body` with the `Logger` of `cell` while holding the cell's lock, and
/// returns its result; the lock is released on every path out of `body`.
template <class Body> decltype(auto) withLoggerLock(LoggerCell& cell, Body&& body) {
  const std::lock_guard<std::mutex> held(cell.lock());
  return std::invoke(std::forward<Body>(body), cell.settings());
}

/// Adds one to the count in `counter` and returns the new count. Call it only
/// under the logger lock.
inline std::int64_t countMessage(CounterCell& counter) {
  // The lock orders the updates; the atomic lets the pre-check read unlocked.
  const std::int64_t count = counter.load(std::memory_order_relaxed) + 1;
  counter.store(count, std::memory_order_relaxed);
  return count;
}

/// Writes `lineHead`, `messageText` and a line feed to `output` in one write.
inline void writeLine(OutputStream& output, std::string_view lineHead,
                      std::string_view messageText) {
  output.writeLine(lineHead, messageText);
}

/// Counts a non-`Error` line in `counter` and writes the line unless a nested
/// scope (one with a `parent`) has reached `messageLimit`; returns the parent
/// when the count equals the limit, meaning a suppression notice is due there.
std::optional<Logging> emitLine(const std::optional<Logging>& parent, CounterCell& counter,
                                Level level, std::string_view lineHead,
                                std::string_view messageText, std::int64_t messageLimit,
                                OutputStream& output);

} // namespace quorvin
