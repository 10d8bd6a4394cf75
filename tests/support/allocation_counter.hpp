// Counts what the replaceable global operator new hands out, for the tests and
// benchmarks that bound or report memory. A program that links
// `allocation_counter.cpp` (CMake target quorvin_allocation_counter) gets the
// counting operators in place of the standard ones.
//
//   const auto before = allocationCounts();
//   match(...);
//   const std::size_t bytes = allocationCounts().allocatedBytes - before.allocatedBytes;
#pragma once

#include <cstddef>

namespace quorvin::testing {

/// Running totals since the program started.
struct AllocationCounts {
  std::size_t allocations = 0;    // calls of operator new
  std::size_t allocatedBytes = 0; // bytes asked for by those calls
  std::size_t liveBytes = 0;      // usable bytes of the blocks not yet freed
};

/// The totals now.
[[nodiscard]] AllocationCounts allocationCounts();

/// The most live bytes since the last `resetPeakLiveBytes()`. Exact for one
/// thread; concurrent allocations may miss a peak.
[[nodiscard]] std::size_t peakLiveBytes();

/// Starts a new peak from the live bytes now.
void resetPeakLiveBytes();

} // namespace quorvin::testing
