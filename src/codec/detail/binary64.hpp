// The fields of a binary64 value that both number conversions take apart.
//
//   const bool finite = (std::bit_cast<std::uint64_t>(v) & ~kSignBit) < kInfinityBits;
#pragma once

#include <cstdint>

namespace quorvin::detail {

/// The sign bit.
inline constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

/// The mantissa bit that normal numbers imply.
inline constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;

/// The exponent of the mantissa's unit in subnormal numbers, and the least.
inline constexpr int kLeastExponent = -1074;

/// The bits of +Infinity; every larger magnitude is a NaN.
inline constexpr std::uint64_t kInfinityBits = std::uint64_t{0x7FF} << 52;

} // namespace quorvin::detail
