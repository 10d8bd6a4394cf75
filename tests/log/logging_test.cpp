/*
 * Tests the run and scope machinery: withLogging's result, failure and interrupt handling around
 * its single flush, when and how often a scope's label is evaluated, fresh counters for scopes
 * sharing a label, saturating depth sums, and a label that logs into its own scope.
 */
#include "log/log.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "log/log_test_support.hpp"
#include "support/child_process.hpp"

namespace quorvin {
namespace {

using testing::logged;

// A scope's record moves into place once; a copy would count in a cell of its own.
static_assert(std::is_nothrow_move_constructible_v<detail::ScopeRecord> &&
                  !std::is_copy_constructible_v<detail::ScopeRecord>,
              "a scope record is moved, never copied");

// withLogging passes the action's result through as it is: a move-only unique_ptr moves out, a
// reference comes back as the same reference, and the output is flushed once.
TEST(LoggingTest, WithLoggingReturnsTheResultAndFlushesOnce) {
  MemoryOutput output;
  auto result = withLogging(output, Level::Note, 20, [](const Logging& root) {
    logLine(root, Level::Note, "working");
    return std::make_unique<int>(42); // a move-only result passes through
  });
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(*result, 42);
  EXPECT_EQ(output.flushCount(), 1u);
  EXPECT_EQ(output.text(), "NOTE => working\n");

  int kept = 1;
  int& same = withLogging(output, Level::Note, 20, [&](const Logging&) -> int& { return kept; });
  EXPECT_EQ(&same, &kept) << "a reference result is passed on as the same reference";
}

// A failing action still gets its flush, and the same exception object comes back out, code 7
// intact.
TEST(LoggingTest, WithLoggingFlushesOnFailurePassesTheSameFailureOnAndLeavesTheStreamOpen) {
  MemoryOutput output;
  struct ActionFailed {
    int code;
  };
  try {
    withLogging(output, Level::Note, 20, [](const Logging& root) {
      logLine(root, Level::Note, "before");
      throw ActionFailed{7};
    });
    ADD_FAILURE() << "the failure was swallowed";
  } catch (const ActionFailed& failure) {
    EXPECT_EQ(failure.code, 7);
  }
  EXPECT_EQ(output.flushCount(), 1u);

  // A real pipe checks that neither the failed run nor FdOutput closes the write end, so the later
  // writeLine still lands.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    FdOutput pipeOutput(fds[1], "UTF-8");
    EXPECT_THROW(
        withLogging(pipeOutput, Level::Note, 20, [](const Logging&) { throw ActionFailed{1}; }),
        ActionFailed);
    pipeOutput.writeLine("still ", "open");
  }
  EXPECT_NE(::fcntl(fds[1], F_GETFD), -1)
      << "neither withLogging nor FdOutput closes the descriptor";
  char buffer[32] = {};
  // "still ", "open" and the line feed make 11 bytes.
  EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), 11);
  EXPECT_STREQ(buffer, "still open\n");
  ::close(fds[0]);
  ::close(fds[1]);
}

// A failing flush throws its OutputError in place of the action's result or exception; the flush
// count grows on each attempt, failed ones included.
TEST(LoggingTest, AFailedFlushIsPassedOnInPlaceOfResultOrFailure) {
  MemoryOutput output;
  output.failFlushes(1);
  EXPECT_THROW(withLogging(output, Level::Note, 20, [](const Logging&) { return 1; }), OutputError);
  output.failFlushes(1);
  EXPECT_THROW(withLogging(output, Level::Note, 20,
                           [](const Logging&) { throw std::runtime_error("action"); }),
               OutputError);
  EXPECT_EQ(output.flushCount(), 2u);
}

// Each case runs in a child process because it raises SIGINT. Whether the action returns, swallows
// the Interrupted from a log call or throws something else, withLogging flushes and then throws
// Interrupted; only a failing flush replaces it with OutputError.
TEST(LoggingTest, AnInterruptDuringTheActionIsRaisedAfterTheFlushWhateverTheActionDid) {
  const struct {
    const char* name;
    bool failFlush;
    std::function<int(const Logging&)> action;
    const char* expected;
  } cases[] = {
      {"never reaches an interruption point", false,
       [](const Logging&) {
         std::raise(SIGINT);
         return 1;
       },
       "Interrupted, flushed 1"},
      {"swallows the interruption", false,
       [](const Logging& root) {
         std::raise(SIGINT);
         try {
           logLine(root, Level::Note, "interrupted");
         } catch (const Interrupted&) {
         }
         return 1;
       },
       "Interrupted, flushed 1"},
      {"fails otherwise after it", false,
       [](const Logging&) -> int {
         std::raise(SIGINT);
         throw std::runtime_error("a read cut short");
       },
       "Interrupted, flushed 1"},
      {"and the flush fails", true,
       [](const Logging&) {
         std::raise(SIGINT);
         return 1;
       },
       "OutputError, flushed 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = testing::inChildProcess([&c] {
      installInterruptHandler();
      MemoryOutput output;
      if (c.failFlush) output.failFlushes(1);
      std::string result;
      try {
        withLogging(output, Level::Note, 20, c.action);
        result = "returned";
      } catch (const Interrupted&) {
        result = "Interrupted";
      } catch (const OutputError&) {
        result = "OutputError";
      }
      // The text appended here is empty in every case, as no line is written once interrupted.
      return result + ", flushed " + std::to_string(output.flushCount()) + output.text();
    });
    EXPECT_EQ(outcome.report, c.expected);
  }
}

// The outer label is evaluated once and reused for its own lines and at the head of the inner
// scope's prefix.
TEST(LoggingTest, ALabelIsEvaluatedOnceHoweverManyLinesCarryIt) {
  int evaluations = 0;
  const auto text = logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(
        root, 0,
        [&] {
          ++evaluations;
          return std::string("outer");
        },
        [&](const Logging& outer) {
          logLine(outer, Level::Note, "1");
          withLogScope(outer, 0, "inner",
                       [&](const Logging& inner) { logLine(inner, Level::Note, "2"); });
          logLine(outer, Level::Note, "3");
        });
  });
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(text, "NOTE: outer => 1\nNOTE: outer: inner => 2\nNOTE: outer => 3\n");
}

// The label would log and throw if evaluated; a filtered Info line and an unused child scope never
// need it, so nothing is written.
TEST(LoggingTest, AScopeThatNeverRendersALineNeverEvaluatesItsLabel) {
  const auto text = logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(
        root, 0,
        [&]() -> std::string {
          logLine(root, Level::Note, "label logged");
          throw std::runtime_error("label evaluated");
        },
        [&](const Logging& s) {
          logLine(s, Level::Info, "filtered");
          // withLogScope returns its body's result, here the inner 0.
          return withLogScope(s, 0, "unused", [](const Logging&) { return 0; });
        });
  });
  EXPECT_EQ(text, "");
}

// The same Lazy label used by two scopes is computed only once.
TEST(LoggingTest, ALabelGivenAsALazyTextIsSharedAndComputedOnce) {
  int evaluations = 0;
  const auto label = Lazy<std::string>::defer([&] {
    ++evaluations;
    return std::string("file.tsv");
  });
  const auto text = logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, label, [](const Logging& s) { logLine(s, Level::Note, "saving"); });
    withLogScope(root, 0, label, [](const Logging& s) { logLine(s, Level::Note, "saving"); });
  });
  EXPECT_EQ(evaluations, 1);
  EXPECT_EQ(text, "NOTE: file.tsv => saving\nNOTE: file.tsv => saving\n");
}

// Two scopes with the same parent and label each start a counter of their own, ending at 2 and 1.
TEST(LoggingTest, ScopesWithTheSameParentAndLabelCountSeparately) {
  std::int64_t first = 0;
  std::int64_t second = 0;
  logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "same", [&](const Logging& a) {
      logLine(a, Level::Note, "x");
      logLine(a, Level::Note, "x");
      first = a.counter().load();
    });
    withLogScope(root, 0, "same", [&](const Logging& b) {
      logLine(b, Level::Note, "x");
      second = b.counter().load();
    });
  });
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);
}

// Depths add with saturation: the maximum plus 1 stays the maximum and the minimum minus 1 stays
// the minimum; at either end an Error line falls outside the level range and prints as Trace.
TEST(LoggingTest, DepthsSumUpToTheEndsOfTheirRangeAndStayThere) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t outer;
    std::int64_t inner;
    std::int64_t depth;
  } cases[] = {{most, 1, most}, {most - 1, most, most}, {least, -1, least}, {-5, least, least}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.outer << " then " << c.inner);
    std::int64_t depth = 0;
    const auto text = logged(Level::Trace, 20, [&](const Logging& root) {
      withLogScope(root, c.outer, "a", [&](const Logging& a) {
        withLogScope(a, c.inner, "b", [&](const Logging& b) {
          depth = b.depth();
          logLine(b, Level::Error, "far out");
        });
      });
    });
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(text, "TRACE: a: b => far out\n");
  }
}

// A label that logs through its own scope's handle is refused with std::logic_error instead of
// waiting forever.
TEST(LoggingTest, ALabelThatNeedsItsOwnLineFailsInsteadOfHanging) {
  // Breaking the callers' rule: the label logs in its own scope.
  std::unique_ptr<Logging> self;
  logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(
        root, 0,
        [&] {
          logLine(*self, Level::Note, "inner");
          return std::string("l");
        },
        [&](const Logging& s) {
          // The handle is copied out so the label can reach the scope it belongs to.
          self = std::make_unique<Logging>(s);
          EXPECT_THROW(logLine(s, Level::Note, "outer"), std::logic_error);
        });
  });
}

} // namespace
} // namespace quorvin
