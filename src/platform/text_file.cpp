#include "platform/text_file.hpp"

#include "core/interrupt.hpp"
#include "platform/codeset.hpp"
#include "platform/fatal_error.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {
namespace {

/// The most that one read(2) asks for, and so the bytes read between two
/// checks for an interrupt.
constexpr std::size_t readBlock = std::size_t{1} << 20;
/// The bytes checked or converted between two checks for an interrupt.
constexpr std::size_t decodeBlock = std::size_t{1} << 16;

[[noreturn]] void fail(std::string_view path, std::string_view operation, int error) {
  std::string message(path);
  message.append(": ").append(operation).append(": ").append(ioErrorKind(error));
  message.append(" (").append(std::strerror(error)).append(")");
  throw FatalError(message);
}

[[noreturn]] void failDecoding(std::string_view path, std::string_view codeset,
                               std::string_view what) {
  std::string message(path);
  message.append(": cannot decode the file from the locale's encoding ").append(codeset);
  message.append(": ").append(what);
  throw FatalError(message);
}

[[noreturn]] void failDecodingAt(std::string_view path, std::string_view codeset,
                                 std::size_t offset) {
  failDecoding(path, codeset, "invalid byte sequence at byte offset " + std::to_string(offset));
}

/// Owns a file descriptor for the length of one read.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  [[nodiscard]] int get() const { return fd_; }

private:
  int fd_;
};

/// Opens `path` for reading; a FIFO without a writer blocks here until a
/// keyboard interrupt ends the wait.
int openForReading(const std::string& path) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) return fd;
    if (errno != EINTR) fail(path, "openFile", errno);
    checkInterrupt();
  }
}

/// Checks that `text` is UTF-8, block by block.
void checkUtf8(std::string_view text, std::string_view codeset, std::string_view path) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    checkInterrupt();
    const std::size_t end = std::min(text.size(), pos + decodeBlock);
    pos += validUtf8Prefix(text.substr(pos, end - pos));
    if (pos == end) continue;
    // The block's end may cut a character: decode it whole.
    const Utf8Step step = decodeUtf8(text, pos);
    if (!step.valid) failDecodingAt(path, codeset, pos);
    pos += step.length;
  }
}

/// `text` converted from `codeset` to UTF-8 by iconv, block by block.
std::string convertToUtf8(std::string_view text, std::string_view codeset, std::string_view path) {
  std::optional<Iconv> iconv = Iconv::open("UTF-8", codeset);
  if (!iconv) failDecoding(path, codeset, "the system has no conversion from it");
  std::string decoded;
  std::size_t pos = 0;
  while (pos < text.size()) {
    checkInterrupt();
    const std::size_t end = std::min(text.size(), pos + decodeBlock);
    const Iconv::Result result = iconv->convert(text.substr(pos, end - pos), decoded);
    pos += result.converted;
    // A sequence cut by the block's end starts the next block.
    if (result.stop == Iconv::Stop::invalid ||
        (result.stop == Iconv::Stop::incomplete && end == text.size()))
      failDecodingAt(path, codeset, pos);
  }
  return decoded;
}

} // namespace

std::string_view ioErrorKind(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
  case ENXIO:
    return "does not exist";
  case EACCES:
  case EPERM:
  case EROFS:
    return "permission denied";
  case EISDIR:
    return "inappropriate type";
  case EEXIST:
    return "already exists";
  case EBUSY:
  case ETXTBSY:
    return "resource busy";
  case EMFILE:
  case ENFILE:
  case ENOMEM:
  case ENOSPC:
  case EFBIG:
    return "resource exhausted";
  case EINVAL:
  case ELOOP:
  case ENAMETOOLONG:
  case EILSEQ:
    return "invalid argument";
  case EIO:
    return "hardware fault";
  case EINTR:
    return "interrupted";
  default:
    return "failed";
  }
}

std::string readTextFile(const std::string& path) {
  FileDescriptor file(openForReading(path));

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail(path, "openFile", errno);
  // Linux opens a directory for reading; say so here rather than at the read.
  if (S_ISDIR(status.st_mode)) fail(path, "openFile", EISDIR);

  std::string bytes;
  std::size_t capacity = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 0;
  bytes.resize(capacity < 65536 ? 65536 : capacity);
  std::size_t size = 0;
  for (;;) {
    checkInterrupt();
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const std::size_t want = std::min(bytes.size() - size, readBlock);
    const ssize_t got = ::read(file.get(), bytes.data() + size, want);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(path, "cannot read the file", errno);
    }
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return decodeText(std::move(bytes), localeCodeset(), path);
}

std::string decodeText(std::string text, std::string_view codeset, std::string_view path) {
  if (!isUtf8Codeset(codeset)) return convertToUtf8(text, codeset, path);
  // A UTF-8 text is only checked and kept, so a large file is not held twice.
  checkUtf8(text, codeset, path);
  return text;
}

} // namespace quorvin
