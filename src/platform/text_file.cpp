#include "platform/text_file.hpp"

#include "platform/fatal_error.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {
namespace {

[[noreturn]] void fail(std::string_view path, std::string_view operation, int error) {
  std::string message(path);
  message.append(": ").append(operation).append(": ").append(ioErrorKind(error));
  message.append(" (").append(std::strerror(error)).append(")");
  throw FatalError(message);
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

/// Owns an iconv conversion descriptor.
class Converter {
public:
  explicit Converter(const char* from) : cd_(::iconv_open("UTF-8", from)) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (valid()) ::iconv_close(cd_);
  }
  [[nodiscard]] bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  [[nodiscard]] iconv_t get() const { return cd_; }

private:
  iconv_t cd_;
};

bool isUtf8(const char* codeset) {
  return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail(path, "openFile", errno);
  FileDescriptor file(fd);

  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(path, "openFile", errno);
  // Linux opens a directory for reading; say so here rather than at the read.
  if (S_ISDIR(status.st_mode)) fail(path, "openFile", EISDIR);

  std::string bytes;
  std::size_t capacity = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : 0;
  bytes.resize(capacity < 65536 ? 65536 : capacity);
  std::size_t size = 0;
  for (;;) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(path, "hGetContents", errno);
    }
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return decodeText(std::move(bytes), ::nl_langinfo(CODESET), path);
}

std::string decodeText(std::string text, const char* codeset, std::string_view path) {
  Converter converter(codeset);
  if (!converter.valid()) fail(path, "hGetContents", errno);

  // A UTF-8 text is only checked: the conversion runs into a scratch buffer
  // and the original bytes are kept, so a large file is not held twice.
  const bool checkOnly = isUtf8(codeset);
  std::string decoded;
  char scratch[65536];
  char* in = text.data();
  std::size_t inLeft = text.size();
  while (inLeft > 0) {
    char* out = scratch;
    std::size_t outLeft = sizeof scratch;
    std::size_t done = ::iconv(converter.get(), &in, &inLeft, &out, &outLeft);
    if (!checkOnly) decoded.append(scratch, static_cast<std::size_t>(out - scratch));
    if (done != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a sequence cut off by the end of the text.
    std::string message(path);
    message.append(
        ": hGetContents: invalid argument (cannot decode byte sequence starting at byte offset ");
    message.append(std::to_string(static_cast<std::size_t>(in - text.data()))).append(")");
    throw FatalError(message);
  }
  return checkOnly ? std::move(text) : decoded;
}

} // namespace quorvin
