/*
 * Tests Lazy<T>: defer keeps a thunk that runs on the first get, ready starts already computed,
 * and copies share one kept value or failure. A failed computation is kept and the same exception
 * object is rethrown on each later get, and once the computation ends the thunk and its captures
 * are released. A get that re-enters its own computation throws logic_error instead of waiting,
 * and threads that race on get share one run. Interrupt cases run in child processes because an
 * interrupt request stays raised once made.
 */
#include "core/lazy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/interrupt.hpp"
#include "support/child_process.hpp"

namespace quorvin {
namespace {

TEST(LazyTest, DeferRunsNothingUntilGetAndThenOnlyOnce) {
  int runs = 0;
  auto value = Lazy<std::string>::defer([&] {
    ++runs;
    return std::string("computed");
  });
  // The copy shares value's state, so computing through either computes both.
  const Lazy<std::string> copy = value;
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(copy.isComputed());

  EXPECT_EQ(copy.get(), "computed");
  EXPECT_EQ(value.get(), "computed");
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(value.isComputed());
  EXPECT_EQ(&value.get(), &copy.get()) << "copies share one kept value";
}

TEST(LazyTest, ReadyIsComputedFromTheStart) {
  const auto value = Lazy<std::vector<int>>::ready({1, 2, 3});
  EXPECT_TRUE(value.isComputed());
  EXPECT_EQ(value.get(), (std::vector<int>{1, 2, 3}));
}

TEST(LazyTest, AFailedComputationIsKeptAndNeverRunAgain) {
  int runs = 0;
  // The thunk gets its own copy of captured; after the reset it is the only owner, so watch shows
  // whether the thunk is still alive.
  auto captured = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = captured;
  auto value = Lazy<int>::defer([&runs, captured]() -> int {
    ++runs;
    throw std::runtime_error("fails");
  });
  captured.reset();
  const Lazy<int> copy = value;
  const std::runtime_error* first = nullptr;
  try {
    (void)value.get();
  } catch (const std::runtime_error& failure) {
    first = &failure;
  }
  ASSERT_NE(first, nullptr);
  // Each later get, through value or through copy, rethrows the first exception object, as the
  // address comparison shows.
  for (const Lazy<int>* use : {&std::as_const(value), &copy, &copy}) {
    try {
      (void)use->get();
      ADD_FAILURE() << "a later use succeeded";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(&failure, first) << "every use throws the same kept failure";
    }
  }
  EXPECT_EQ(runs, 1);
  // After a failure isComputed stays false, and there is no value to read.
  EXPECT_FALSE(value.isComputed());
  EXPECT_TRUE(watch.expired()) << "the failed computation no longer holds what it captured";
}

TEST(LazyTest, AComputationEndingAfterAnInterruptReleasesWhatItCaptured) {
  // Whether the interrupt cuts the computation short, which is then kept as
  // its failure, or comes while it completes, its capture goes at once.
  const struct {
    const char* name;
    bool checks; // whether the computation reaches an interruption point
    const char* expected;
  } cases[] = {{"cut short", true, "interrupted, interrupted, freed"},
               {"completed", false, "1, 1, freed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = testing::inChildProcess([&c] {
      installInterruptHandler();
      auto captured = std::make_shared<int>(1);
      const std::weak_ptr<int> watch = captured;
      auto value = Lazy<int>::defer([captured, checks = c.checks] {
        std::raise(SIGINT);
        if (checks) checkInterrupt();
        return *captured;
      });
      captured.reset();
      std::string report;
      for (int use = 0; use < 2; ++use) {
        try {
          report += std::to_string(value.get()) + ", ";
        } catch (const Interrupted&) {
          report += "interrupted, ";
        }
      }
      return report + (watch.expired() ? "freed" : "kept");
    });
    EXPECT_EQ(outcome.report, c.expected);
  }
}

TEST(LazyTest, ReentrantGetThrowsInsteadOfWaitingForever) {
  std::shared_ptr<Lazy<int>> self;
  // The thunk calls get on the same Lazy while that Lazy is computing; the re-entry throws
  // logic_error instead of waiting on itself forever.
  self = std::make_shared<Lazy<int>>(Lazy<int>::defer([&] { return self->get() + 1; }));
  EXPECT_THROW(self->get(), std::logic_error);
  EXPECT_FALSE(self->isComputed());
  // The logic_error is kept like any failure, so a second get throws without running the thunk.
  EXPECT_THROW(self->get(), std::logic_error) << "the failure is kept";
}

TEST(LazyTest, RacingThreadsComputeOnceAndAllSeeTheSameValue) {
  constexpr int threadCount = 8;
  std::atomic<int> runs{0};
  auto value = Lazy<std::string>::defer([&] {
    runs.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the others arrive and wait
    return std::string("once");
  });
  // The barrier releases all threads at once so that their gets overlap.
  std::barrier start(threadCount);
  std::vector<const std::string*> seen(threadCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[static_cast<std::size_t>(i)] = &value.get();
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(runs.load(), 1);
  for (const std::string* s : seen)
    EXPECT_EQ(s, &value.get());
}

TEST(LazyTest, RacingWaitersGetTheFailureOfTheComputingThread) {
  constexpr int threadCount = 8;
  std::atomic<int> runs{0};
  auto value = Lazy<int>::defer([&]() -> int {
    runs.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the others arrive and wait
    throw std::runtime_error("the one computation fails");
  });
  std::barrier start(threadCount);
  // Holds the address of each exception the threads caught, so they can be compared as objects.
  std::vector<const void*> seen(threadCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      try {
        (void)value.get();
      } catch (const std::runtime_error& failure) {
        seen[static_cast<std::size_t>(i)] = &failure;
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(runs.load(), 1);
  ASSERT_NE(seen[0], nullptr);
  for (const void* failure : seen)
    EXPECT_EQ(failure, seen[0]) << "every thread gets the same failure";
}

TEST(LazyTest, TheThunkIsReleasedOnceTheValueIsKept) {
  auto captured = std::make_shared<int>(3);
  const std::weak_ptr<int> watch = captured;
  auto value = Lazy<int>::defer([captured] { return *captured * 2; });
  captured.reset();
  EXPECT_FALSE(watch.expired()) << "a pending value keeps its thunk";
  EXPECT_EQ(value.get(), 6);
  EXPECT_TRUE(watch.expired()) << "the computed value no longer holds what its thunk captured";
}

TEST(LazyTest, ALongChainComputedFromTheFrontIsDestroyedWithoutDeepRecursion) {
  // Each value's thunk holds the one before it; once computed, it lets go, so
  // dropping the end of the chain frees one value, not a million nested ones.
  constexpr int length = 1'000'000;
  auto chain = Lazy<long>::ready(0);
  {
    std::vector<Lazy<long>> all;
    all.reserve(length);
    for (int i = 0; i < length; ++i) {
      // Each thunk captures the link before it. Computed from the front, each get finds its
      // previous link already done, so no call nests more than one level.
      chain = Lazy<long>::defer([previous = chain] { return previous.get() + 1; });
      all.push_back(chain);
    }
    for (const auto& link : all)
      (void)link.get();
  }
  // The last link counts up from the ready 0 by one per link: 1,000,000.
  EXPECT_EQ(chain.get(), length);
}

} // namespace
} // namespace quorvin
