#include "core/lazy.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvin {
namespace {

TEST(LazyTest, DeferRunsNothingUntilGetAndThenOnlyOnce) {
  int runs = 0;
  auto value = Lazy<std::string>::defer([&] {
    ++runs;
    return std::string("computed");
  });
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

TEST(LazyTest, AFailedComputationStaysPendingAndIsTriedAgain) {
  int runs = 0;
  auto value = Lazy<int>::defer([&] {
    if (++runs == 1) throw std::runtime_error("first try fails");
    return 7;
  });
  EXPECT_THROW(value.get(), std::runtime_error);
  EXPECT_FALSE(value.isComputed());
  EXPECT_EQ(value.get(), 7);
  EXPECT_EQ(runs, 2);
}

TEST(LazyTest, ReentrantGetThrowsInsteadOfWaitingForever) {
  std::shared_ptr<Lazy<int>> self;
  self = std::make_shared<Lazy<int>>(Lazy<int>::defer([&] { return self->get() + 1; }));
  EXPECT_THROW(self->get(), std::logic_error);
  EXPECT_FALSE(self->isComputed());
  // The failed attempt gave up its claim, so a second one fails the same way.
  EXPECT_THROW(self->get(), std::logic_error);
}

TEST(LazyTest, RacingThreadsComputeOnceAndAllSeeTheSameValue) {
  constexpr int threadCount = 8;
  std::atomic<int> runs{0};
  auto value = Lazy<std::string>::defer([&] {
    runs.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the others arrive and wait
    return std::string("once");
  });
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

TEST(LazyTest, ARacingWaiterRetriesWhenTheComputingThreadFails) {
  std::atomic<int> runs{0};
  std::atomic<bool> firstStarted{false};
  auto value = Lazy<int>::defer([&] {
    if (runs.fetch_add(1) == 0) {
      firstStarted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      throw std::runtime_error("first computation fails");
    }
    return 5;
  });
  std::thread first([&] { EXPECT_THROW(value.get(), std::runtime_error); });
  while (!firstStarted)
    std::this_thread::yield();
  EXPECT_EQ(value.get(), 5);
  first.join();
  EXPECT_EQ(runs.load(), 2);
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
      chain = Lazy<long>::defer([previous = chain] { return previous.get() + 1; });
      all.push_back(chain);
    }
    for (const auto& link : all)
      (void)link.get();
  }
  EXPECT_EQ(chain.get(), length);
}

} // namespace
} // namespace quorvin
