/*
 * Implements `MemoryOutput`'s writes and flushes. Each call can use up one pending requested
 * failure and throw `OutputError` instead.
 */
#include "support/memory_output.hpp"

namespace quorvin {

void MemoryOutput::writeLine(std::string_view head, std::string_view message) {
  if (failingWrites_ > 0) {
    --failingWrites_;
    // A failed write leaves `head` alone in the text, with no newline, and is not counted as a
    // line.
    text_ += head;
    throw OutputError("cannot write a log line: failure requested");
  }
  text_ += head;
  text_ += message;
  text_ += '\n';
  ++lines_;
}

void MemoryOutput::flush() {
  // The flush is counted before the failure check, so failed flushes are counted too.
  ++flushes_;
  if (failingFlushes_ > 0) {
    --failingFlushes_;
    throw OutputError("cannot flush the log: failure requested");
  }
}

} // namespace quorvin
