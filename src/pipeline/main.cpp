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
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <new>
#include <optional>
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
/// standard error, through `errors` if it could be made, and otherwise, or
/// when there is no memory left to convert the text, as the bytes stand; a
/// failure to write it changes nothing. An interrupt that came first, perhaps
/// the very cause of the failure, ends the run instead.
int reportFatal(OutputStream* errors, std::string_view name, std::string_view message) {
  if (interruptRequested()) endInterrupted();
  std::fflush(stdout);
  try {
    if (errors != nullptr) {
      errors->flush();
      errors->writeLine(std::string(name) + ": ", message);
      return 1;
    }
  } catch (const std::bad_alloc&) {
  } catch (const OutputError&) {
    return 1;
  } catch (const Interrupted&) {
    endInterrupted();
  }
  try {
    for (std::string_view piece : {name, std::string_view(": "), message, std::string_view("\n")})
      writeAll(STDERR_FILENO, piece);
  } catch (const OutputError&) {
  } catch (const Interrupted&) {
    endInterrupted();
  }
  return 1;
}

/// Runs the program in the root scope and gives its exit status. Every step,
/// from installing the interrupt handler on, fails into the report.
int run(std::string_view name) {
  std::optional<FdOutput> errors;
  try {
    installInterruptHandler();
    errors.emplace(STDERR_FILENO);
    withLogging(*errors, Level::Note, 20, [](const Logging& root) {
      const Lazy<Config> config = loadConfig(root, "config.txt");
      readSettings(config.get());
    });
    return 0;
  } catch (const Interrupted&) {
    endInterrupted();
  } catch (const std::bad_alloc&) {
    // Written as it stands: converting it could need the memory that is missing.
    return reportFatal(nullptr, name, "out of memory");
  } catch (const std::exception& error) {
    return reportFatal(errors ? &*errors : nullptr, name, error.what());
  }
}

/// The program's name in reports, set first thing.
std::string_view reportName = "quorvin";
std::terminate_handler defaultTerminate = nullptr;

/// The C++ runtime terminates the program when it cannot allocate an
/// exception: no memory is left, not even its emergency reserve, which it
/// makes as the program loads and may fail to make. That lack of memory is
/// reported like any other. A termination while an exception is at hand is a
/// fault of the program and aborts as usual.
[[noreturn]] void terminateForLackOfMemory() {
  if (std::current_exception() != nullptr) defaultTerminate();
  reportFatal(nullptr, reportName, "out of memory");
  std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
  (void)argc;
  reportName = programName(argv[0]);
  defaultTerminate = std::set_terminate(terminateForLackOfMemory);
  std::setlocale(LC_ALL, "");
  occupyClosedStandardDescriptors();
  // A closed pipe on standard error, or a file grown past the size limit, is a
  // failed write, not a killed process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const int status = run(reportName);
  std::fflush(stdout);
  // Nothing is left to flush: from here a SIGINT kills the process at once,
  // and one that came after the run's last check ends it the same way.
  std::signal(SIGINT, SIG_DFL);
  if (interruptRequested()) endInterrupted();
  return status;
}
