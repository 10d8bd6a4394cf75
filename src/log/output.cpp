#include "log/output.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quorvin {

namespace {

[[noreturn]] void fail(const char* what, int error) {
  throw OutputError(std::string(what) + ": " + std::strerror(error));
}

/// Writes every byte of `parts`, retrying after a signal and after a short write.
void writeAll(int fd, iovec* parts, int count) {
  while (count > 0) {
    const ssize_t written = ::writev(fd, parts, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write a log line", errno);
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= parts->iov_len) {
      left -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char*>(parts->iov_base) + left;
      parts->iov_len -= left;
      if (written == 0) fail("cannot write a log line", EIO);
    }
  }
}

iovec part(std::string_view text) {
  return iovec{const_cast<char*>(text.data()), text.size()}; // writev only reads
}

} // namespace

FdOutput::FdOutput(int fd) : FdOutput(fd, localeCodeset()) {}

FdOutput::FdOutput(int fd, std::string_view codeset) : fd_(fd), converter_(codeset) {}

void FdOutput::writeLine(std::string_view head, std::string_view message) {
  if (converter_.isIdentity()) {
    iovec parts[] = {part(head), part(message), part("\n")};
    writeAll(fd_, parts, 3);
    return;
  }
  converted_.clear();
  converter_.convert(head, converted_);
  converter_.convert(message, converted_);
  converted_ += '\n';
  iovec parts[] = {part(converted_)};
  writeAll(fd_, parts, 1);
}

void FdOutput::flush() {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) fail("cannot flush the log", errno);
  if ((flags & O_ACCMODE) == O_RDONLY) fail("cannot flush the log", EBADF);
}

void MemoryOutput::writeLine(std::string_view head, std::string_view message) {
  if (failingWrites_ > 0) {
    --failingWrites_;
    text_ += head;
    throw OutputError("cannot write a log line: failure requested");
  }
  text_ += head;
  text_ += message;
  text_ += '\n';
  ++lines_;
}

void MemoryOutput::flush() {
  ++flushes_;
  if (failingFlushes_ > 0) {
    --failingFlushes_;
    throw OutputError("cannot flush the log: failure requested");
  }
}

} // namespace quorvin
