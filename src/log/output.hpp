// Where log lines go: an output stream that takes one whole line at a time.
//
//   FdOutput err(STDERR_FILENO);              // the locale's codeset, unbuffered
//   err.writeLine("NOTE: config.txt => ", "loading");
//
// A stream takes no lock of its own: the logger serializes every call to it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/codeset.hpp"

namespace quorvin {

/// A failed write or flush of an output stream.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A sink of whole lines.
class OutputStream {
public:
  virtual ~OutputStream() = default;
  /// Writes `head`, `message` and a line feed as one unbroken write; throws
  /// `OutputError` on failure, when part of the line may already be out.
  virtual void writeLine(std::string_view head, std::string_view message) = 0;
  /// Pushes out anything held back; throws `OutputError` on failure.
  virtual void flush() = 0;
};

/// Writes every byte of `text` to `fd` as it is, retrying after a short write
/// and after a signal other than the keyboard interrupt, and waiting while a
/// non-blocking `fd` is full. A keyboard interrupt, also one that comes while
/// the write waits, stops it with `Interrupted`; a failed write throws
/// `OutputError`. Allocates nothing on the way, so that a report can still
/// get out when memory has run out.
void writeAll(int fd, std::string_view text);

/// Lines on a file descriptor, one write(2) each (more only after a short
/// write), nothing held back between lines; never closes the descriptor.
/// Texts are converted from UTF-8 to the codeset given. Lines are written as
/// `writeAll` writes them.
class FdOutput final : public OutputStream {
public:
  /// Writes to `fd` in the current locale's codeset; the program sets its
  /// locale (setlocale(LC_ALL, "")) before making it. Throws as the other
  /// constructor does.
  explicit FdOutput(int fd);
  /// Writes to `fd` in `codeset`; throws `std::invalid_argument` if the system
  /// cannot convert into it.
  FdOutput(int fd, std::string_view codeset);

  void writeLine(std::string_view head, std::string_view message) override;
  /// Holds nothing back; fails only if the descriptor is closed or read-only.
  void flush() override;

private:
  int fd_;
  CodesetConverter converter_;
  std::string line_; // the line being written, reused between lines
};

} // namespace quorvin
