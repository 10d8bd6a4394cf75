#include "core/interrupt.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <type_traits>

#include "log/log.hpp"
#include "support/memory_output.hpp"

namespace quorvin {
namespace {

static_assert(!std::is_base_of_v<std::exception, Interrupted>,
              "handlers of ordinary errors must let an interruption pass");

class InterruptTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { installInterruptHandler(); }
};

TEST_F(InterruptTest, TheNextLogCallFailsOnceAndLeavesItsScopeUntouched) {
  MemoryOutput output;
  std::int64_t count = -1;
  EXPECT_THROW(
      withLogging(output, Level::Note, 20,
                  [&](const Logging& root) {
                    logLine(root, Level::Note, "before");
                    std::raise(SIGINT);
                    int computed = 0;
                    try {
                      logThen(root, Level::Note, "interrupted", [&] { return ++computed; });
                    } catch (const Interrupted&) {
                      count = root.counter().load();
                      EXPECT_EQ(computed, 0);
                      logLine(root, Level::Note, "after"); // the interrupt was delivered once
                      throw;
                    }
                  }),
      Interrupted);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(output.text(), "NOTE => before\nNOTE => after\n");
  EXPECT_EQ(output.flushCount(), 1u) << "withLogging flushes before passing the interruption on";
}

TEST_F(InterruptTest, EvenAFilteredLogCallIsAnInterruptionPoint) {
  MemoryOutput output;
  EXPECT_THROW(withLogging(output, Level::Error, 20,
                           [](const Logging& root) {
                             std::raise(SIGINT);
                             logLine(root, Level::Trace, "filtered");
                           }),
               Interrupted);
  EXPECT_EQ(output.text(), "");
}

} // namespace
} // namespace quorvin
