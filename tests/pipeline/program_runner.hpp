// Runs the built program in a fresh temporary directory and captures what it
// writes on standard error and how it ends.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvin::testing {

struct RunResult {
  std::string errors; // standard error, byte for byte
  int status = -1;    // exit status, or -1 when ended by a signal
  int signal = 0;     // the ending signal, or 0
};

/// A temporary working directory, removed with everything in it.
class WorkDir {
public:
  WorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvin-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  void write(const std::string& name, std::string_view content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

private:
  std::filesystem::path path_;
};

/// How the child's standard error is set up: a file to capture it, /dev/full,
/// closed, a pipe that is already full and never read (what the child writes
/// to it is captured after its end), a file to capture it that may not grow
/// past `sizeLimit` bytes, or a non-blocking pipe, as some parents hand down,
/// that is full when the child starts and is read to its end from 200 ms on.
enum class ErrorStream { Captured, Full, Closed, FullPipe, SizeLimitedFile, NonBlockingPipe };

inline constexpr rlim_t sizeLimit = 20;

/// Runs the program in `dir` with a UTF-8 locale (or `locale`); `whileRunning`,
/// if given, runs in the parent with the child's pid and the capture file path
/// before the parent waits; `beforeExec`, if given, runs in the child just
/// before the program starts, to set a limit or the environment.
inline RunResult runProgram(const WorkDir& dir, ErrorStream stream = ErrorStream::Captured,
                            const char* locale = "C.UTF-8",
                            const std::function<void(pid_t, const std::string&)>& whileRunning = {},
                            const std::function<void()>& beforeExec = {}) {
  const std::string capture = (dir.path() / ".stderr").string();
  const bool piped = stream == ErrorStream::FullPipe || stream == ErrorStream::NonBlockingPipe;
  int pipeFds[2] = {-1, -1};
  std::size_t filler = 0;
  if (piped) {
    if (::pipe(pipeFds) != 0) return {};
    ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    for (ssize_t put; (put = ::write(pipeFds[1], block.data(), block.size())) > 0;)
      filler += static_cast<std::size_t>(put);
    if (stream == ErrorStream::FullPipe) ::fcntl(pipeFds[1], F_SETFL, 0);
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    int out = ::open("/dev/null", O_WRONLY);
    ::dup2(out, 1);
    switch (stream) {
    case ErrorStream::Captured:
    case ErrorStream::SizeLimitedFile: {
      int err = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, 2);
      if (stream == ErrorStream::SizeLimitedFile) {
        const rlimit limit{sizeLimit, sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      break;
    }
    case ErrorStream::FullPipe:
    case ErrorStream::NonBlockingPipe:
      ::dup2(pipeFds[1], 2);
      ::close(pipeFds[0]);
      break;
    case ErrorStream::Full: {
      int err = ::open("/dev/full", O_WRONLY);
      ::dup2(err, 2);
      break;
    }
    case ErrorStream::Closed:
      ::close(2);
      break;
    }
    ::setenv("LC_ALL", locale, 1);
    if (beforeExec) beforeExec();
    ::execl(QUORVIN_BINARY, "quorvin", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  if (piped) ::close(pipeFds[1]);
  if (whileRunning) whileRunning(pid, capture);
  RunResult result;
  const auto readPipe = [&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
      result.errors.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    result.errors.erase(0, filler);
  };
  if (stream == ErrorStream::NonBlockingPipe) {
    // Long enough for the child to find the pipe full before it is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    readPipe(); // up to the child's end
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  if (stream == ErrorStream::FullPipe) readPipe();
  if (piped) return result;
  std::ifstream in(capture, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  result.errors = text.str();
  return result;
}

} // namespace quorvin::testing
