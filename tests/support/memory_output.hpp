// An output stream that keeps its lines in memory and can be told to fail:
// the logging and configuration tests read what a run wrote from it.
//
//   MemoryOutput memory;
//   memory.failWrites(1);  // the next write throws OutputError
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "log/output.hpp"

namespace quorvin {

/// Lines kept in memory; can be told to fail.
class MemoryOutput final : public OutputStream {
public:
  void writeLine(std::string_view head, std::string_view message) override;
  void flush() override;

  /// Everything written so far.
  const std::string& text() const { return text_; }
  /// The number of lines written so far.
  std::size_t lineCount() const { return lines_; }
  /// The number of flushes so far, failed ones included.
  std::size_t flushCount() const { return flushes_; }
  /// Makes the next `count` writes throw `OutputError`, after writing `head` only.
  void failWrites(std::size_t count) { failingWrites_ = count; }
  /// Makes the next `count` flushes throw `OutputError`.
  void failFlushes(std::size_t count) { failingFlushes_ = count; }

private:
  std::string text_;
  std::size_t lines_ = 0;
  std::size_t flushes_ = 0;
  std::size_t failingWrites_ = 0;
  std::size_t failingFlushes_ = 0;
};

} // namespace quorvin
