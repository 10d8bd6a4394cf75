// The 128-bit powers of ten that both number conversions scale by, computed
// at compile time, and the logarithm estimates that index them. 10^j is
// 5^j * 2^j; the table holds the significand of 5^j rounded up to 128 bits.
//
//   const Uint128 five = powerOfFive(-3);       // ceil(5^-3 * 2^(127 + 7))
//   int e = floorLog2PowerOfFive(-3);           // -7: 2^-7 <= 5^-3 < 2^-6
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/detail/wide_unsigned.hpp"

namespace quorvin::detail {

__extension__ using Uint128 = unsigned __int128;

// ------------------------------------------------------- logarithm estimates
// Each is a fixed-point product checked against exact arithmetic over the
// whole range it is used on (and a little beyond): q in [-1100, 1000), j in
// [-360, 360). The multipliers are log10(2) * 2^20, log10(3/4) * 2^20 and
// log2(5) * 2^19, rounded, with the offset of the second moved until exact.

/// floor(log10(2^q)).
constexpr int floorLog10PowerOfTwo(int q) { return (q * 315653) >> 20; }

/// floor(log10(3/4 * 2^q)).
constexpr int floorLog10ThreeQuartersPowerOfTwo(int q) { return (q * 315653 - 131011) >> 20; }

/// floor(log2(5^j)).
constexpr int floorLog2PowerOfFive(int j) { return (j * 1217359) >> 19; }

// ------------------------------------------------------------------ table

/// The exponents of the table. Reading needs 10^-342 (a 19-digit significand
/// times a smaller power is below half the least subnormal) to 10^308 (any
/// larger power overflows); writing needs 10^-292 to 10^324 (the scales of
/// the largest and the least double).
inline constexpr int kSmallestPowerOfFive = -342;
inline constexpr int kLargestPowerOfFive = 324;

/// 5^j for j in [0, kLargestExactPowerOfFive] fits 128 bits, so its table
/// entry is exact; every other entry is above the true value by less than one.
inline constexpr int kLargestExactPowerOfFive = 55;

namespace powers_of_five_generation {

using Table = std::array<Uint128, kLargestPowerOfFive - kSmallestPowerOfFive + 1>;

constexpr Table makeTable() {
  Table table{};
  // j >= 0: 5^j exactly (5^324 has 753 bits), cut to its top 128 bits and
  // rounded up.
  WideUnsigned<12> power(1);
  for (int j = 0; j <= kLargestPowerOfFive; ++j) {
    bool inexact = false;
    const Uint128 top = power.top128(inexact);
    table[static_cast<std::size_t>(j - kSmallestPowerOfFive)] = top + (inexact ? 1 : 0);
    power.multiply(5);
  }
  // j < 0: floor(2^959 / 5^-j), one division by 5 at a time (the floor of a
  // floor is the floor of the whole quotient); 2^959 / 5^342 still has 165
  // bits. Never exact, so always rounded up.
  WideUnsigned<15> quotient(1);
  quotient.shiftLeft(959);
  for (int j = -1; j >= kSmallestPowerOfFive; --j) {
    quotient.divide(5);
    bool inexact = false;
    table[static_cast<std::size_t>(j - kSmallestPowerOfFive)] = quotient.top128(inexact) + 1;
  }
  return table;
}

} // namespace powers_of_five_generation

/// Entry j - kSmallestPowerOfFive is ceil(5^j * 2^(127 - floorLog2PowerOfFive(j))),
/// in [2^127, 2^128).
inline constexpr powers_of_five_generation::Table kPowersOfFive =
    powers_of_five_generation::makeTable();

/// The 128-bit significand of 5^j, for j in [kSmallestPowerOfFive, kLargestPowerOfFive].
inline Uint128 powerOfFive(int j) {
  return kPowersOfFive[static_cast<std::size_t>(j - kSmallestPowerOfFive)];
}

/// The upper 128 bits of the 192-bit product of a 64-bit and a 128-bit value,
/// and its lower 64 bits.
struct Product192 {
  Uint128 high;
  std::uint64_t low;
};

inline Product192 multiply(std::uint64_t a, Uint128 b) {
  const Uint128 upper = Uint128{a} * static_cast<std::uint64_t>(b >> 64);
  const Uint128 lower = Uint128{a} * static_cast<std::uint64_t>(b);
  return {upper + (lower >> 64), static_cast<std::uint64_t>(lower)};
}

} // namespace quorvin::detail
