/*
 * Renders a line's head before taking the logger lock, since pending labels may log themselves,
 * then counts and writes the line under the lock and returns any scope owed a notice.
 */
#include "log/log_call.hpp"

namespace quorvin::detail {

std::optional<Logging> emitRendered(const std::optional<Logging>& parent, CounterCell& counter,
                                    LoggerCell& logger, const Prefix& prefix, Level level,
                                    std::string_view messageText) {
  const std::string lineHead = renderLineHead(level, prefix);
  return withLoggerLock(logger, [&](const Logger& settings) {
    return emitLine(parent, counter, level, lineHead, messageText, settings.messageLimit,
                    *settings.output);
  });
}

} // namespace quorvin::detail
