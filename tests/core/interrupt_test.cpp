#include "core/interrupt.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

#include "support/child_process.hpp"

namespace quorvin {
namespace {

using testing::inChildProcess;
using testing::interruptLater;

static_assert(!std::is_base_of_v<std::exception, Interrupted>,
              "handlers of ordinary errors must let an interruption pass");

/// "throws" or "passes", for one call of `checkInterrupt()`.
std::string check() {
  try {
    checkInterrupt();
    return "passes";
  } catch (const Interrupted&) {
    return "throws";
  }
}

TEST(InterruptTest, OnceRequestedEveryLaterCheckThrows) {
  // Also where no queued signal is allowed (`ulimit -i 0`), so that the
  // wake-ups cannot be had: the handler goes in all the same.
  for (const bool queuedSignals : {true, false}) {
    SCOPED_TRACE(queuedSignals ? "queued signals allowed" : "no queued signals");
    const auto outcome = inChildProcess([queuedSignals] {
      if (!queuedSignals) {
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_SIGPENDING, &none) != 0) return std::string("no limit");
      }
      installInterruptHandler();
      std::string report = check();
      std::raise(SIGINT);
      for (int i = 0; i < 3; ++i)
        report.append(" ").append(check());
      return report;
    });
    EXPECT_EQ(outcome.report, "passes throws throws throws");
  }
}

/// Installs the handler, interrupts `before` a read of a pipe that nobody
/// writes or while it blocks, and says how the read ended.
std::string readAnInterruptedPipe(bool before) {
  installInterruptHandler();
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  std::thread sender;
  if (before)
    std::raise(SIGINT);
  else
    sender = interruptLater(std::chrono::milliseconds(50));
  char byte;
  const ssize_t got = ::read(fds[0], &byte, 1); // nothing is ever written
  const int error = errno;
  if (sender.joinable()) sender.join();
  return got < 0 && error == EINTR ? check() : std::string("read returned");
}

TEST(InterruptTest, ABlockedReadReturnsOnTheInterrupt) {
  // Whether the interrupt comes while the read is blocked or comes first, when
  // the read has not yet started, the read returns: a run never waits on
  // after an interrupt. An interrupt that comes first is left to the
  // wake-ups, which must reach the thread that reads, also in a process
  // forked from one that installed the handler before.
  const struct {
    const char* name;
    std::function<std::string()> body;
  } cases[] = {
      {"while blocked", [] { return readAnInterruptedPipe(false); }},
      {"just before", [] { return readAnInterruptedPipe(true); }},
      {"just before, in a child of a process that installed the handler",
       [] {
         installInterruptHandler();
         return inChildProcess([] { return readAnInterruptedPipe(true); }, 2000).report;
       }},
      {"just before, on a thread other than the first",
       [] {
         std::string report;
         std::thread reader([&report] { report = readAnInterruptedPipe(true); });
         reader.join(); // this thread does not block the wake-up signal
         return report;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inChildProcess(c.body).report, "throws");
  }
}

} // namespace
} // namespace quorvin
