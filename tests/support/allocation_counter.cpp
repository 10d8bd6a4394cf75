/*
 * Replaces the global operator new and delete with malloc and free wrappers that keep relaxed
 * atomic totals: calls, requested bytes, live bytes and a peak of live bytes. Live bytes are
 * counted as the block's usable size, read with `malloc_usable_size` both on allocation and on
 * release, so the add and the subtract match for each block whatever size was asked for. The peak
 * uses a separate load and store rather than a compare-exchange, so concurrent allocations can
 * overwrite a higher peak.
 */
#include "support/allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace quorvin::testing {

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> allocatedBytes{0};
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size) {
  // A zero-byte request still gets a distinct non-null block, as operator new must return.
  // `allocatedBytes` still counts it as 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  const std::size_t usable = malloc_usable_size(block);
  // `fetch_add` returns the old total, so `usable` is added back to get the total after this
  // block.
  const std::size_t live = liveBytes.fetch_add(usable, std::memory_order_relaxed) + usable;
  if (live > peakBytes.load(std::memory_order_relaxed))
    peakBytes.store(live, std::memory_order_relaxed);
  return block;
}

void release(void* block) noexcept {
  // Deleting null does nothing and must not reach `malloc_usable_size`.
  if (block == nullptr) return;
  liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

} // namespace

AllocationCounts allocationCounts() {
  return {allocations.load(std::memory_order_relaxed),
          allocatedBytes.load(std::memory_order_relaxed),
          liveBytes.load(std::memory_order_relaxed)};
}

std::size_t peakLiveBytes() { return peakBytes.load(std::memory_order_relaxed); }

void resetPeakLiveBytes() {
  // The new peak starts at the current live bytes, not at zero.
  peakBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace quorvin::testing

// Out of line in their own file, so that the compiler cannot pair an inlined
// malloc or free with a new or delete expression and warn about a mismatch.
void* operator new(std::size_t size) { return quorvin::testing::allocate(size); }
// The array and sized forms all go to the same pair. Sized delete ignores its size because the
// usable size is read from the block.
void* operator new[](std::size_t size) { return quorvin::testing::allocate(size); }
void operator delete(void* block) noexcept { quorvin::testing::release(block); }
void operator delete[](void* block) noexcept { quorvin::testing::release(block); }
void operator delete(void* block, std::size_t) noexcept { quorvin::testing::release(block); }
void operator delete[](void* block, std::size_t) noexcept { quorvin::testing::release(block); }
