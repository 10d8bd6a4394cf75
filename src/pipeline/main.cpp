// The program's entry: runs in the root log scope on standard error, reads
// "config.txt" and every setting of it as a run does, and ends with status 0,
// or with status 1 and a report after a fatal error.
#include "config/config_reader.hpp"
#include "config/option_table.hpp"
#include "core/interrupt.hpp"
#include "log/logging.hpp"
#include "log/output.hpp"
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

/// Standard output flushed, then the program name and the message on
/// standard error; a failure to write it changes nothing.
int reportFatal(OutputStream& errors, std::string_view name, std::string_view message) {
  std::fflush(stdout);
  try {
    errors.flush();
    errors.writeLine(std::string(name) + ": ", message);
  } catch (const OutputError&) {
  }
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  (void)argc;
  std::setlocale(LC_ALL, "");
  occupyClosedStandardDescriptors();
  // A closed pipe on standard error is a failed write, not a killed process.
  std::signal(SIGPIPE, SIG_IGN);
  installInterruptHandler();

  FdOutput errors(STDERR_FILENO);
  const std::string_view name = programName(argv[0]);
  try {
    withLogging(errors, Level::Note, 20, [](const Logging& root) {
      Lazy<Config> config = loadConfig(root, "config.txt");
      readSettings(config.get());
    });
    std::fflush(stdout);
    return 0;
  } catch (const Interrupted&) {
    // End as a process interrupted from the keyboard does.
    std::fflush(stdout);
    std::signal(SIGINT, SIG_DFL);
    std::raise(SIGINT);
    return 130;
  } catch (const std::bad_alloc&) {
    return reportFatal(errors, name, "out of memory");
  } catch (const std::exception& error) {
    return reportFatal(errors, name, error.what());
  }
}
