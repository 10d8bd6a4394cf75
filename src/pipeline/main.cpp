// The program's entry: runs in the root log scope on standard error, reads
// "config.txt" and every setting of it as a run does, and ends with status 0,
// or with status 1 and a report after a fatal error, or, after a keyboard
// interrupt, as a process killed by SIGINT.
#include "config/config_reader.hpp"
#include "config/option_table.hpp"
#include "core/interrupt.hpp"
#include "log/log.hpp"
#include "platform/fatal_error.hpp"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace quorvin;

/// Reads the settings in declaration order, the start genes one by one from
/// the front, as the later steps of a run use them.
void readSettings(const Config& config) {
  forEachOption([&](const auto& row) { readSetting(config, row); });
}

/// A closed standard descriptor would be handed to the next file opened, and
/// log lines would then go into it; a read-only /dev/null keeps its place, so
/// that writes to it still fail.
void occupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      int opened = ::open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != fd) ::close(opened);
    }
  }
}

std::string_view programName(const char* argv0) {
  std::string_view path = argv0 != nullptr && *argv0 != '\0' ? argv0 : "quorvin";
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Ends the process as killed by SIGINT, as an interrupted run does; standard
/// error holds nothing back, so only standard output is flushed.
[[noreturn]] void endInterrupted() {
  std::fflush(stdout);
  std::signal(SIGINT, SIG_DFL);
  std::raise(SIGINT);
  std::_Exit(128 + SIGINT); // not reached: SIGINT is not blocked, having been caught
}

/// Standard output flushed, then the program name and the message on
/// standard error; a failure to write it changes nothing. An interrupt that
/// came first, perhaps the very cause of the failure, ends the run instead.
int reportFatal(OutputStream& errors, std::string_view name, std::string_view message) {
  if (interruptRequested()) endInterrupted();
  std::fflush(stdout);
  try {
    errors.flush();
    errors.writeLine(std::string(name) + ": ", message);
  } catch (const OutputError&) {
  } catch (const Interrupted&) {
    endInterrupted();
  }
  return 1;
}

/// Runs the program in the root scope and gives its exit status.
int run(OutputStream& errors, std::string_view name) {
  try {
    withLogging(errors, Level::Note, 20, [](const Logging& root) {
      const Lazy<Config> config = loadConfig(root, "config.txt");
      readSettings(config.get());
    });
    return 0;
  } catch (const Interrupted&) {
    endInterrupted();
  } catch (const std::bad_alloc&) {
    return reportFatal(errors, name, "out of memory");
  } catch (const std::exception& error) {
    return reportFatal(errors, name, error.what());
  }
}

} // namespace

int main(int argc, char** argv) {
  (void)argc;
  std::setlocale(LC_ALL, "");
  occupyClosedStandardDescriptors();
  // A closed pipe on standard error, or a file grown past the size limit, is a
  // failed write, not a killed process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  installInterruptHandler();

  FdOutput errors(STDERR_FILENO);
  const int status = run(errors, programName(argv[0]));
  std::fflush(stdout);
  // Nothing is left to flush: from here a SIGINT kills the process at once,
  // and one that came after the run's last check ends it the same way.
  std::signal(SIGINT, SIG_DFL);
  if (interruptRequested()) endInterrupted();
  return status;
}
