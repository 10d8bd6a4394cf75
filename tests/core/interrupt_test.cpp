#include "core/interrupt.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <string>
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
  const auto outcome = inChildProcess([] {
    installInterruptHandler();
    std::string report = check();
    std::raise(SIGINT);
    for (int i = 0; i < 3; ++i)
      report.append(" ").append(check());
    return report;
  });
  EXPECT_EQ(outcome.report, "passes throws throws throws");
}

TEST(InterruptTest, ABlockedReadReturnsOnTheInterrupt) {
  // Whether the interrupt comes while the read is blocked or comes first, when
  // the read has not yet started, the read returns: a run never waits on
  // after an interrupt.
  const struct {
    const char* name;
    bool before;
  } cases[] = {{"while blocked", false}, {"just before", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = inChildProcess([&c] {
      installInterruptHandler();
      int fds[2];
      if (::pipe(fds) != 0) return std::string("no pipe");
      std::thread sender;
      if (c.before)
        std::raise(SIGINT);
      else
        sender = interruptLater(std::chrono::milliseconds(50));
      char byte;
      const ssize_t got = ::read(fds[0], &byte, 1); // nothing is ever written
      const int error = errno;
      if (sender.joinable()) sender.join();
      return got < 0 && error == EINTR ? check() : std::string("read returned");
    });
    EXPECT_EQ(outcome.report, "throws");
  }
}

} // namespace
} // namespace quorvin
