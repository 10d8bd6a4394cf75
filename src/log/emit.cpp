#include "log/emit.hpp"

namespace quorvin {

std::optional<Logging> emitLine(const std::optional<Logging>& parent, CounterCell& counter,
                                Level level, std::string_view lineHead,
                                std::string_view messageText, std::int64_t messageLimit,
                                OutputStream& output) {
  if (level == Level::Error) {
    writeLine(output, lineHead, messageText);
    return std::nullopt;
  }
  // The count is stored before the write, so a failed write keeps it.
  const std::int64_t count = countMessage(counter);
  if (!parent || count < messageLimit) {
    writeLine(output, lineHead, messageText);
    return std::nullopt;
  }
  if (count == messageLimit) return parent;
  return std::nullopt;
}

} // namespace quorvin
