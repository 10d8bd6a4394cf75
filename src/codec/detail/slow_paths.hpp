// The exact fallbacks of the number conversions, seen from outside: counts
// of how often they ran, for benchmarks, and the writer's fallback on its
// own, for tests, since hardly any double ever reaches it.
//
//   const auto before = detail::slowReads.load();
//   parseDoubleToken(text);
//   bool slow = detail::slowReads.load() != before;
#pragma once

#include <atomic>
#include <cstdint>

#include "codec/double_writer.hpp"

namespace quorvin::detail {

/// Readings that the 128-bit estimate could not decide, or with more than 19
/// significant digits that their two 19-digit bounds did not decide.
inline std::atomic<std::uint64_t> slowReads{0};

/// Writings whose scaled interval ends the 128-bit estimate could not place.
inline std::atomic<std::uint64_t> slowWrites{0};

/// decimalDigits(v) with every end of the scaled interval placed by exact
/// integer arithmetic, as the fallback does; not counted.
DecimalDigits exactDecimalDigits(double v);

} // namespace quorvin::detail
