// Log calls: expressions that may write one line and yield the caller's value.
// A line is decided on before anything is computed for it: a call turned away
// by the verbosity filter or by the scope's limit computes no message, label
// or head, allocates nothing and takes no lock.
//
//   logLine(scope, Level::Note, "loading");
//   Config config = logThen(scope, Level::Note, "loading", [&] { return read(path); });
//   Lazy<Table> table = heldLog(scope, Level::Note, "computing", Lazy<Table>::defer(join));
//
// Lines logged while a message or a label is computed come before the line;
// lines logged while the value is computed come after it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "core/interrupt.hpp"
#include "core/lazy.hpp"
#include "log/emit.hpp"
#include "log/level.hpp"
#include "log/logger.hpp"
#include "log/logging.hpp"
#include "log/message.hpp"
#include "log/texts.hpp"

namespace quorvin {

namespace detail {

/// Renders the head of a line whose message is `messageText`, then counts and
/// writes it under the lock; returns the scope where a notice is due, if any.
std::optional<Logging> emitRendered(const std::optional<Logging>& parent, CounterCell& counter,
                                    LoggerCell& logger, const Prefix& prefix, Level level,
                                    std::string_view messageText);

} // namespace detail

/// The log worker: with the fields of a scope, decides whether `message` at
/// `level` becomes a line, renders and emits it, logs the suppression notice
/// in the parent when the scope reaches its limit, and returns `value`
/// unchanged on every path. Throws `Interrupted` if an interrupt is pending,
/// the failure of a message or label, and `OutputError` of a failed write.
template <class Message, class V>
V logMessage(const std::optional<Logging>& parent, std::int64_t depth, CounterCell& counter,
             LoggerCell& logger, const Prefix& prefix, Level level, Message&& message, V value);

namespace detail {

/// Everything after the filter and the pre-check, kept out of line so that a
/// call turned away stays a handful of instructions at its call site.
template <class Message, class V>
[[gnu::noinline]] V logPassed(const std::optional<Logging>& parent, CounterCell& counter,
                              LoggerCell& logger, const Prefix& prefix, Level effective,
                              Message&& message, V value) {
  // The message first, then the head: lines that either logs come first.
  std::optional<Logging> notice = [&] {
    decltype(auto) text = messageText(std::forward<Message>(message));
    return emitRendered(parent, counter, logger, prefix, effective, text);
  }();
  if (!notice) return value;
  // The notice is a line of the parent scope that keeps this scope's labels.
  const ScopeRecord& outer = notice->record();
  return logMessage(outer.parent, outer.depth, outer.counter, *outer.logger, prefix, Level::Warn,
                    suppressionNotice, std::move(value));
}

} // namespace detail

template <class Message, class V>
inline V logMessage(const std::optional<Logging>& parent, std::int64_t depth, CounterCell& counter,
                    LoggerCell& logger, const Prefix& prefix, Level level, Message&& message,
                    V value) {
  checkInterrupt();
  const Level effective = effectiveLevel(level, depth);
  // The pre-check reads the count without the lock; the lock decides again.
  if (counter.load(std::memory_order_relaxed) > admissionLimit(effective, logger.settings()))
    return value;
  return detail::logPassed(parent, counter, logger, prefix, effective,
                           std::forward<Message>(message), std::move(value));
}

/// Logs `message` at `level` in `scope`; a log call whose value is unit.
template <class Message> void logLine(const Logging& scope, Level level, Message&& message) {
  checkInterrupt();
  const detail::ScopeRecord& fields = scope.record();
  // The worker's filter and pre-check, read from the scope's table.
  if (!detail::mayLog(fields, level)) [[likely]]
    return;
  detail::logPassed(fields.parent, fields.counter, *fields.logger, fields.prefix,
                    effectiveLevel(level, fields.depth), std::forward<Message>(message),
                    std::monostate{});
}

/// Logs `message` at `level` in `scope`, then computes `value()` and returns
/// its result; the value's own lines therefore follow this one.
template <class Message, class F>
decltype(auto) logThen(const Logging& scope, Level level, Message&& message, F&& value) {
  logLine(scope, level, std::forward<Message>(message));
  return std::invoke(std::forward<F>(value));
}

/// A log call held as an on-demand value: on the first `get()` it logs
/// `message` and then computes `value`; later uses log nothing and yield the
/// kept value, or throw the kept failure. The message is kept as
/// `ownedMessage` makes it, so texts it viewed may be gone by then.
template <class Message, class V>
Lazy<V> heldLog(const Logging& scope, Level level, Message message, Lazy<V> value) {
  return Lazy<V>::defer([scope, level, message = ownedMessage(std::move(message)), value]() -> V {
    logLine(scope, level, message);
    return value.get();
  });
}

} // namespace quorvin
