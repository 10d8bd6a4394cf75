// Counts of the number conversions that left their fast path for exact
// arithmetic, so that benchmarks can show how rare that is.
//
//   const auto before = detail::slowReads.load();
//   parseDoubleToken(text);
//   bool slow = detail::slowReads.load() != before;
#pragma once

#include <atomic>
#include <cstdint>

namespace quorvin::detail {

/// Readings that the 128-bit estimate could not decide, or with more than 19
/// significant digits that their two 19-digit bounds did not decide.
inline std::atomic<std::uint64_t> slowReads{0};

/// Writings whose scaled interval ends the 128-bit estimate could not place.
inline std::atomic<std::uint64_t> slowWrites{0};

} // namespace quorvin::detail
