// The run's output settings, the one cell that holds them, which is also the
// lock under which every line is counted and written, and what the settings
// let through to that lock.
//
//   LoggerCell cell(makeLogger(Level::Note, 20, output));
//   cell.settings().verbosity;   // read without the lock: it never changes
//   if (count <= admissionLimit(Level::Note, cell.settings())) { /* render the line */ }
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "log/level.hpp"
#include "log/output.hpp"

namespace quorvin {

/// The run's output settings, fixed when the run starts.
struct Logger {
  Level verbosity;           ///< the least severe level still written
  std::int64_t messageLimit; ///< the per-scope message limit
  OutputStream* output;      ///< where every line goes
};

/// The `Logger` made of its three fields.
inline Logger makeLogger(Level verbosity, std::int64_t messageLimit, OutputStream& output) {
  return Logger{verbosity, messageLimit, &output};
}

/// The largest count of its scope at which a log call whose effective level is
/// `level` gets past the verbosity filter and the limit pre-check: -1 when the
/// verbosity turns the level away (counts are never negative), the largest
/// count for `Error`, which is never limited, and the message limit otherwise.
/// Every log call decides with it, directly or through a table made with it.
constexpr std::int64_t admissionLimit(Level level, const Logger& logger) {
  if (!passesVerbosity(level, logger.verbosity)) return -1;
  if (level == Level::Error) return std::numeric_limits<std::int64_t>::max();
  return logger.messageLimit;
}

/// A scope's message count; increments happen under the logger lock, reads
/// before the lock see a whole value. It lives inside its scope's record and
/// moves only with a new record into place, before anyone counts; it is
/// never copied, so that no two scopes ever count in copies of one cell.
struct CounterCell : std::atomic<std::int64_t> {
  CounterCell() noexcept : std::atomic<std::int64_t>(0) {}
  CounterCell(CounterCell&& other) noexcept
      : std::atomic<std::int64_t>(other.load(std::memory_order_relaxed)) {}
  CounterCell& operator=(CounterCell&&) = delete;
};

/// The cell shared by all scopes of a run: the `Logger` and the lock over its
/// output. See `withLoggerLock` for taking it.
class LoggerCell {
public:
  explicit LoggerCell(const Logger& logger) : logger_(logger) {}
  LoggerCell(const LoggerCell&) = delete;
  LoggerCell& operator=(const LoggerCell&) = delete;

  /// The settings, readable without the lock since they never change.
  const Logger& settings() const { return logger_; }

  /// The lock; held only while one line is counted and written.
  std::mutex& lock() { return lock_; }

private:
  const Logger logger_;
  std::mutex lock_;
};

} // namespace quorvin
