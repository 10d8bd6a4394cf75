#include "log/output.hpp"

#include "core/interrupt.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quorvin {

namespace {

[[noreturn]] void fail(const char* what, int error) {
  throw OutputError(std::string(what) + ": " + std::strerror(error));
}

/// Waits until `fd` takes more bytes; a signal ends the wait early.
void waitUntilWritable(int fd) {
  pollfd writable{fd, POLLOUT, 0};
  ::poll(&writable, 1, -1);
}

} // namespace

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    checkInterrupt();
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // A non-blocking descriptor, as some parents hand down, that is full
      // for now: the write waits, as it would on a blocking one.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitUntilWritable(fd);
        continue;
      }
      fail("cannot write a log line", errno);
    }
    if (written == 0) fail("cannot write a log line", EIO);
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

FdOutput::FdOutput(int fd) : FdOutput(fd, localeCodeset()) {}

FdOutput::FdOutput(int fd, std::string_view codeset) : fd_(fd), converter_(codeset) {}

void FdOutput::writeLine(std::string_view head, std::string_view message) {
  // Joined into one buffer, kept between lines: a plain write(2) of it costs
  // less than gathering the pieces with writev(2).
  line_.clear();
  converter_.convert(head, line_);
  converter_.convert(message, line_);
  line_ += '\n';
  writeAll(fd_, line_);
}

void FdOutput::flush() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) fail("cannot flush the log", errno);
  if ((flags & O_ACCMODE) == O_RDONLY) fail("cannot flush the log", EBADF);
}

} // namespace quorvin
