/*
 * Exercises the log calls on runs written to memory: line layout under scope labels, message kinds
 * and fill placeholders, the per-scope limit and its suppression notice, verbosity and depth, when
 * labels, messages and values are computed, held log calls, failing labels, messages and writes,
 * interrupts, and threads sharing a scope. Most tests start a run with logged or withLogging, open
 * scopes with withLogScope or inScopes, and compare the written text with the scopes' counters.
 */
#include "log/log_call.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/log_test_support.hpp"
#include "support/child_process.hpp"

namespace quorvin {
namespace {

using testing::inScopes;
using testing::logged;

// A line is the level word, then for each scope from the outermost a colon, a space and its label,
// then " => " and the message; an empty label still gets its ": ", so two spaces stand before the
// arrow.
TEST(LogCallTest, LineLayouts) {
  const struct {
    const char* name;
    std::vector<std::string> labels;
    const char* message;
    const char* expected;
  } cases[] = {
      {"root", {}, "hello", "NOTE => hello\n"},
      {"child of the root", {"config.txt"}, "loading", "NOTE: config.txt => loading\n"},
      {"two scopes below the root", {"outer", "inner"}, "m", "NOTE: outer: inner => m\n"},
      {"empty label", {""}, "m", "NOTE:  => m\n"},
      {"empty message in the root", {}, "", "NOTE => \n"},
      {"empty message nested", {"a"}, "", "NOTE: a => \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logged(Level::Note, 20,
                     [&](const Logging& root) {
                       inScopes(root, c.labels,
                                [&](const Logging& s) { logLine(s, Level::Note, c.message); });
                     }),
              c.expected);
  }
}

// logLine takes a literal, an owned string, a string_view, a callable returning a string, a ready
// Lazy or a fill result, and each prints the same way.
TEST(LogCallTest, MessagesOfEveryKind) {
  const std::string owned = "owned";
  const auto text = logged(Level::Note, 20, [&](const Logging& root) {
    logLine(root, Level::Note, "literal");
    logLine(root, Level::Note, owned);
    logLine(root, Level::Note, std::string_view("view"));
    logLine(root, Level::Note, [] { return std::string("callable"); });
    logLine(root, Level::Note, Lazy<std::string>::ready("held"));
    logLine(root, Level::Warn, fill("{} of {}", 3, "ten"));
  });
  EXPECT_EQ(text, "NOTE => literal\nNOTE => owned\nNOTE => view\nNOTE => callable\nNOTE => held\n"
                  "WARNING => 3 of ten\n");
}

// Each "{}" takes the next argument; surplus placeholders stay as written, surplus arguments are
// dropped, a lone "{" is copied, integers print in full even at the int64 minimum and uint64
// maximum, and a Lazy argument prints its value.
TEST(LogCallTest, FillPlacesArgumentsLeftToRight) {
  const struct {
    // The fill result is held as a std::function and rendered only when the case calls it.
    std::function<std::string()> message;
    const char* expected;
  } cases[] = {
      {fill("no placeholders"), "no placeholders"},
      {fill("invalid value \"{}\"", std::string("x y")), "invalid value \"x y\""},
      {fill("{} and {}", "a", std::string_view("b")), "a and b"},
      {fill("{}{}", -5, std::numeric_limits<std::int64_t>::min()), "-5-9223372036854775808"},
      {fill("{} rows", std::numeric_limits<std::uint64_t>::max()), "18446744073709551615 rows"},
      {fill("{} {} {}", 1), "1 {} {}"},
      {fill("{}", 1, 2), "1"},
      {fill("{", 1), "{"},
      {fill("{}", Lazy<std::string>::ready("deferred")), "deferred"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.message(), c.expected);
}

// One row of the limit table: whether the 25 messages go to a child scope, the run's limit, how
// many are written in the scope, whether the notice follows, and the scope's counter at the end.
struct LimitCase {
  const char* name;
  bool nested;
  std::int64_t limit;
  int ownLines; // messages 1..ownLines are written
  bool notice;  // the notice stands in the parent after them
  // In every row this is limit + 1, or 0 for a negative limit.
  std::int64_t finalCount;
};

TEST(LogCallTest, PerScopeLimit) {
  // For a child with limit 20, messages 1 to 19 are written, message 20 becomes the notice in the
  // parent, 21 is counted and dropped, and 22 to 25 are stopped, giving count 21. The root instead
  // writes messages 1 to limit + 1 with no notice. With limit 0 a child writes nothing and counts
  // only message 1.
  const LimitCase cases[] = {
      {"root, limit 20", false, 20, 21, false, 21},
      {"nested, limit 20", true, 20, 19, true, 21},
      {"nested, limit 1", true, 1, 0, true, 2},
      {"nested, limit 0", true, 0, 0, false, 1},
      {"root, limit 0", false, 0, 1, false, 1},
      {"nested, negative limit", true, -1, 0, false, 0},
      {"root, negative limit", false, -4, 0, false, 0},
  };
  constexpr int messages = 25;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t count = -1;
    std::int64_t rootCount = -1;
    const std::vector<std::string> labels =
        c.nested ? std::vector<std::string>{"s"} : std::vector<std::string>{};
    const auto text = logged(Level::Note, c.limit, [&](const Logging& root) {
      inScopes(root, labels, [&](const Logging& s) {
        for (int i = 1; i <= messages; ++i)
          logLine(s, Level::Note, fill("message {}", i));
        count = s.counter().load();
      });
      rootCount = root.counter().load();
    });
    std::string expected;
    for (int i = 1; i <= c.ownLines; ++i)
      expected +=
          std::string(c.nested ? "NOTE: s" : "NOTE") + " => message " + std::to_string(i) + "\n";
    if (c.notice) expected += "WARNING: s => ... further messages suppressed ...\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(count, c.finalCount);
    if (c.nested) {
      // The notice is the only line the parent gets, so the root counts 1 with a notice and 0
      // without.
      EXPECT_EQ(rootCount, c.notice ? 1 : 0) << "the notice counts in the parent";
    }
  }
}

// Limit 20: the outer scope writes 19 lines, the inner 19, and the inner's 20th becomes a notice
// counted as the outer's 20th; that meets the outer's limit, so the notice moves up to the root,
// still carrying both labels.
TEST(LogCallTest, NoticeTwoScopesDeepGoesToTheGrandparentWithTheInnermostLabels) {
  std::int64_t outerCount = 0;
  std::int64_t rootCount = 0;
  const auto text = logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "outer", [&](const Logging& outer) {
      for (int i = 1; i <= 19; ++i)
        logLine(outer, Level::Note, "o");
      withLogScope(outer, 0, "inner", [&](const Logging& inner) {
        for (int i = 1; i <= 25; ++i)
          logLine(inner, Level::Note, "i");
      });
      outerCount = outer.counter().load();
    });
    rootCount = root.counter().load();
  });
  const auto lines = testing::linesOf(text);
  ASSERT_EQ(lines.size(), 19u + 19u + 1u);
  EXPECT_EQ(lines[18], "NOTE: outer => o");
  EXPECT_EQ(lines[37], "NOTE: outer: inner => i");
  EXPECT_EQ(lines[38], "WARNING: outer: inner => ... further messages suppressed ...");
  EXPECT_EQ(outerCount, 20) << "the notice was the outer scope's 20th message";
  EXPECT_EQ(rootCount, 1);
}

// Root limit 2: the root writes three lines and reaches count 3; the child's first line is
// written, and its second, which would be the notice, finds the root past its limit and is
// dropped.
TEST(LogCallTest, NoticeIsDroppedWhenTheParentIsPastItsLimit) {
  const auto text = logged(Level::Note, 2, [&](const Logging& root) {
    for (int i = 0; i < 5; ++i)
      logLine(root, Level::Note, "r");
    withLogScope(root, 0, "s", [&](const Logging& s) {
      for (int i = 0; i < 5; ++i)
        logLine(s, Level::Note, "s");
    });
  });
  EXPECT_EQ(text, "NOTE => r\nNOTE => r\nNOTE => r\nNOTE: s => s\n");
}

// Limit 2 in a child: the Error line is written uncounted; Note 1 is written, Note 2 becomes the
// notice, Note 3 is counted and dropped, Notes 4 and 5 are stopped, and the last Error line is
// still written while the count stays 3.
TEST(LogCallTest, ErrorLinesAreAlwaysWrittenAndNeverCounted) {
  std::int64_t before = 0;
  std::int64_t after = 0;
  const auto text = logged(Level::Note, 2, [&](const Logging& root) {
    withLogScope(root, 0, "s", [&](const Logging& s) {
      logLine(s, Level::Error, "first");
      for (int i = 0; i < 5; ++i)
        logLine(s, Level::Note, "n");
      before = s.counter().load();
      logLine(s, Level::Error, "past the limit");
      after = s.counter().load();
    });
  });
  EXPECT_EQ(text,
            "ERROR: s => first\nNOTE: s => n\nWARNING: s => ... further messages suppressed ...\n"
            "ERROR: s => past the limit\n");
  EXPECT_EQ(before, 3);
  EXPECT_EQ(after, 3);
}

// The Warn lines are filtered before counting, so no counter moves even with limit 1.
TEST(LogCallTest, VerbosityErrorWritesOnlyErrorLinesAndMovesNoCounter) {
  std::int64_t count = -1;
  std::int64_t rootCount = -1;
  const auto text = logged(Level::Error, 1, [&](const Logging& root) {
    withLogScope(root, 0, "s", [&](const Logging& s) {
      for (int i = 0; i < 3; ++i)
        logLine(s, Level::Warn, "w");
      logLine(s, Level::Error, "e");
      count = s.counter().load();
    });
    rootCount = root.counter().load();
  });
  EXPECT_EQ(text, "ERROR: s => e\n");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rootCount, 0);
}

// Scope a adds 2 and b adds 1, so b's depth is 3; Error in a becomes Note, Warn in b (1 + 3 = 4)
// becomes Debug, and Error in c at depth -1 falls outside the range and becomes Trace.
TEST(LogCallTest, DepthShiftsTheLevelOfEveryLineInTheScope) {
  std::int64_t depth = 0;
  const auto text = logged(Level::Trace, 20, [&](const Logging& root) {
    withLogScope(root, 2, "a", [&](const Logging& a) {
      withLogScope(a, 1, "b", [&](const Logging& b) {
        depth = b.depth();
        logLine(a, Level::Error, "x");
        logLine(b, Level::Warn, "y");
      });
    });
    withLogScope(root, -1, "c", [&](const Logging& c) { logLine(c, Level::Error, "z"); });
  });
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(text, "NOTE: a => x\nDEBUG: a: b => y\nTRACE: c => z\n");
}

// Limit 1 in a child: the Info and Debug lines are filtered, computing neither message nor label
// and counting nothing; the first Note is message 1, equal to the limit, so it becomes the notice
// and renders the label.
TEST(LogCallTest, NothingIsComputedForAFilteredOrStoppedLine) {
  int messages = 0;
  int labels = 0;
  auto message = [&] {
    ++messages;
    return std::string("m");
  };
  std::int64_t countAfterFiltered = -1;
  const auto text = logged(Level::Note, 1, [&](const Logging& root) {
    withLogScope(
        root, 0,
        [&] {
          ++labels;
          return std::string("label");
        },
        [&](const Logging& s) {
          logLine(s, Level::Info, message);
          logLine(s, Level::Debug, fill("{}", Lazy<std::string>::defer(message)));
          countAfterFiltered = s.counter().load();
          EXPECT_EQ(labels, 0) << "a filtered line renders no label";
          logLine(s, Level::Note, message); // becomes the notice
          logLine(s, Level::Note, message); // counted and dropped in the lock
          logLine(s, Level::Note, message); // stopped by the pre-check
        });
  });
  EXPECT_EQ(countAfterFiltered, 0);
  EXPECT_EQ(messages, 2) << "messages reaching the lock are computed, others are not";
  EXPECT_EQ(labels, 1);
  EXPECT_EQ(text, "WARNING: label => ... further messages suppressed ...\n");
}

// The expected output shows the message is rendered first, then the label, each writing its own
// line to the root before the scope's line; only after that line is written does logThen compute
// the value, whose line comes last.
TEST(LogCallTest, LinesLoggedWhileRenderingComeFirstAndThoseOfTheValueAfter) {
  MemoryOutput output;
  std::string seenByValue;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(
        root, 0,
        [&] {
          logLine(root, Level::Note, "from the label");
          return std::string("lab");
        },
        [&](const Logging& s) {
          const int value = logThen(
              s, Level::Note,
              [&] {
                logLine(root, Level::Note, "from the message");
                return std::string("the line");
              },
              [&] {
                seenByValue = output.text();
                logLine(root, Level::Note, "from the value");
                return 7;
              });
          EXPECT_EQ(value, 7);
        });
  });
  EXPECT_EQ(seenByValue,
            "NOTE => from the message\nNOTE => from the label\nNOTE: lab => the line\n")
      << "the value is computed after its line is written";
  EXPECT_EQ(output.text(), seenByValue + "NOTE => from the value\n");
}

TEST(LogCallTest, TheValueComesBackUnchangedOnEveryPath) {
  // Limit 3 in a nested scope: calls 1-2 are written, 3 becomes the notice,
  // 4 is dropped in the lock, 5-6 are stopped by the pre-check.
  std::vector<int> results;
  const auto text = logged(Level::Note, 3, [&](const Logging& root) {
    withLogScope(root, 0, "s", [&](const Logging& s) {
      for (int i = 1; i <= 6; ++i)
        results.push_back(logThen(s, Level::Note, "n", [i] { return i * 10; }));
      // A filtered call writes nothing but still returns its value.
      results.push_back(logThen(s, Level::Info, "filtered", [] { return 70; }));
      // logMessage takes the scope record's parent, depth, counter, logger and prefix one by one
      // and a plain value; as an Error line it is written past the limit and returns 80.
      const auto& s2 = s.record();
      results.push_back(logMessage(s2.parent, s2.depth, s2.counter, *s2.logger, s2.prefix,
                                   Level::Error, "worker", 80));
    });
  });
  EXPECT_EQ(results, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(text, "NOTE: s => n\nNOTE: s => n\nWARNING: s => ... further messages suppressed ...\n"
                  "ERROR: s => worker\n");
}

// heldLog returns a Lazy that does nothing when made; the first get writes the line, then runs the
// deferred value, which logs its own line, and the second get returns 3 without running anything.
TEST(LogCallTest, AHeldLogCallIsComputedOnceOnFirstUse) {
  int computed = 0;
  MemoryOutput output;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    const Lazy<int> held = heldLog(root, Level::Note, "computing", Lazy<int>::defer([&] {
                                     ++computed;
                                     logLine(root, Level::Note, "inside");
                                     return 3;
                                   }));
    EXPECT_EQ(output.text(), "") << "nothing happens before the first use";
    EXPECT_EQ(held.get(), 3);
    EXPECT_EQ(held.get(), 3);
  });
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(output.text(), "NOTE => computing\nNOTE => inside\n");
}

// The failure is kept, so every get rethrows it without recomputing; the message runs once in both
// cases. A failing value leaves the line written once; a failing message writes nothing and the
// value never runs.
TEST(LogCallTest, AHeldLogCallThatFailsFailsTheSameWayOnEveryUseAndWritesAtMostOnce) {
  const struct {
    const char* name;
    bool messageFails;
    const char* expected;
  } cases[] = {
      {"the value fails after the line", false, "NOTE => computing\n"},
      {"the message fails before the line", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int messages = 0;
    int values = 0;
    const auto text = logged(Level::Note, 20, [&](const Logging& root) {
      const Lazy<int> held = heldLog(
          root, Level::Note,
          [&] {
            ++messages;
            if (c.messageFails) throw std::runtime_error("message");
            return std::string("computing");
          },
          Lazy<int>::defer([&]() -> int {
            ++values;
            throw std::runtime_error("value");
          }));
      for (int use = 0; use < 3; ++use)
        EXPECT_THROW(held.get(), std::runtime_error);
    });
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(values, c.messageFails ? 0 : 1);
  }
}

// The label's exception surfaces on the first line in its scope and again on the next, and neither
// line counts or writes; in the other scope a failing message writes nothing and the following
// line is written normally.
TEST(LogCallTest, AFailingLabelOrMessageWritesNothingAndCountsNothing) {
  std::int64_t count = -1;
  int labels = 0;
  const auto text = logged(Level::Note, 20, [&](const Logging& root) {
    withLogScope(
        root, 0,
        [&]() -> std::string {
          ++labels;
          throw std::runtime_error("label");
        },
        [&](const Logging& s) {
          EXPECT_THROW(logLine(s, Level::Note, "m"), std::runtime_error);
          EXPECT_THROW(logLine(s, Level::Note, "again"), std::runtime_error)
              << "the label's failure is kept";
          count = s.counter().load();
        });
    withLogScope(root, 0, "s", [&](const Logging& s) {
      EXPECT_THROW(
          logLine(s, Level::Note, []() -> std::string { throw std::runtime_error("message"); }),
          std::runtime_error);
      logLine(s, Level::Note, "after");
    });
  });
  EXPECT_EQ(labels, 1) << "a label is evaluated at most once, even when it fails";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text, "NOTE: s => after\n");
}

// Runs in a child process because it raises SIGINT. After the interrupt each log call, even a
// Trace line verbosity would filter, throws Interrupted before its message or value is computed or
// counted, so the root's count stays 1 from "before".
TEST(LogCallTest, EveryLogCallAfterAnInterruptFailsBeforeComputingAnything) {
  const auto outcome = testing::inChildProcess([] {
    installInterruptHandler();
    MemoryOutput output;
    std::string report;
    int computed = 0;
    // Records whether one call returned or threw Interrupted.
    auto attempt = [&](const char* what, auto&& call) {
      try {
        call();
        report += what + std::string(" passed; ");
      } catch (const Interrupted&) {
        report += what + std::string(" interrupted; ");
      }
    };
    try {
      withLogging(output, Level::Note, 20, [&](const Logging& root) {
        logLine(root, Level::Note, "before");
        std::raise(SIGINT);
        for (int round = 0; round < 2; ++round)
          attempt("written", [&] {
            logThen(
                root, Level::Note, [&] { return std::to_string(++computed); },
                [&] { return ++computed; });
          });
        attempt("filtered", [&] { logLine(root, Level::Trace, "filtered"); });
        report += "count " + std::to_string(root.counter().load()) + "; ";
      });
    } catch (const Interrupted&) {
    }
    return report + "computed " + std::to_string(computed) + "; " + output.text();
  });
  EXPECT_EQ(outcome.report, "written interrupted; written interrupted; filtered interrupted; "
                            "count 1; computed 0; NOTE => before\n");
}

// A failed write throws OutputError yet leaves its line counted, and the next line is still
// written, so the lock was released. With limit 1, t's first message is its notice, written
// through the root; that write fails and the root's counter shows 1.
TEST(LogCallTest, AFailedWriteKeepsTheCountAndLeavesTheLockFree) {
  MemoryOutput output;
  std::int64_t afterFailure = -1;
  std::int64_t afterNoticeFailure = -1;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "s", [&](const Logging& s) {
      output.failWrites(1);
      EXPECT_THROW(logLine(s, Level::Note, "lost"), OutputError);
      afterFailure = s.counter().load();
      logLine(s, Level::Note, "kept");
    });
  });
  withLogging(output, Level::Note, 1, [&](const Logging& root) {
    withLogScope(root, 0, "t", [&](const Logging& t) {
      output.failWrites(1);
      EXPECT_THROW(logLine(t, Level::Note, "becomes the notice"), OutputError);
      afterNoticeFailure = root.counter().load();
    });
  });
  EXPECT_EQ(afterFailure, 1);
  EXPECT_EQ(afterNoticeFailure, 1) << "the notice failed in its own scope";
  // The failed line left its head behind, as a stream may.
  EXPECT_EQ(output.text(), "NOTE: s => NOTE: s => kept\nWARNING: t => ");
}

// Eight threads log 200 lines each into a scope whose label is not yet rendered; the label runs
// once, all 1600 lines land in one counter, and each line comes out whole with its prefix. The
// int64 maximum limit suppresses nothing.
TEST(LogCallTest, ThreadsSharingAPendingScopeMakeItOnceAndWriteWholeLines) {
  constexpr int threadCount = 8;
  constexpr int perThread = 200;
  std::atomic<int> labels{0};
  std::int64_t count = 0;
  const auto text =
      logged(Level::Note, std::numeric_limits<std::int64_t>::max(), [&](const Logging& root) {
        withLogScope(
            root, 0,
            [&] {
              labels.fetch_add(1);
              return std::string("shared");
            },
            [&](const Logging& s) {
              std::vector<std::thread> threads;
              for (int t = 0; t < threadCount; ++t)
                threads.emplace_back([&, t] {
                  for (int i = 0; i < perThread; ++i)
                    logLine(s, Level::Note, fill("thread {} line {}", t, i));
                });
              for (auto& thread : threads)
                thread.join();
              count = s.counter().load();
            });
      });
  EXPECT_EQ(labels.load(), 1);
  EXPECT_EQ(count, threadCount * perThread) << "all threads counted in one scope";
  const auto lines = testing::linesOf(text);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threadCount * perThread));
  for (const auto& line : lines)
    ASSERT_TRUE(line.starts_with("NOTE: shared => thread ")) << line;
}

} // namespace
} // namespace quorvin
