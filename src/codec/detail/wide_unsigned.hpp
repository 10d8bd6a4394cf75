// A fixed-size unsigned integer for the few exact steps of the number
// conversions: building the power-of-five table at compile time and deciding
// the rare digits whose 128-bit estimate is too close to call.
//
//   WideUnsigned<20> x(12345);
//   x.multiplyByPowerOfFive(300);               // exact, 12345 * 5^300
//   x.shiftLeft(7);
//   if (compare(x, y) < 0) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvin::detail {

/// An unsigned integer of `Limbs` 64-bit limbs, least significant first. The
/// operations do not check for overflow: callers size it for their values.
template <std::size_t Limbs> class WideUnsigned {
public:
  __extension__ using Uint128 = unsigned __int128;

  constexpr WideUnsigned() = default;
  constexpr explicit WideUnsigned(std::uint64_t value) : used_(value != 0 ? 1 : 0) {
    limbs_[0] = value;
  }

  /// Multiplies by `factor`.
  constexpr void multiply(std::uint64_t factor) {
    Uint128 carry = 0;
    for (std::size_t i = 0; i < used_; ++i) {
      const Uint128 product = Uint128{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint64_t>(product);
      carry = product >> 64;
    }
    if (carry != 0 && used_ < Limbs) limbs_[used_++] = static_cast<std::uint64_t>(carry);
  }

  /// Multiplies by 5^n, 27 factors at a time (5^27 is the largest in 64 bits).
  constexpr void multiplyByPowerOfFive(int n) {
    constexpr std::uint64_t kFiveTo27 = 7450580596923828125ULL;
    for (; n >= 27; n -= 27)
      multiply(kFiveTo27);
    std::uint64_t rest = 1;
    for (; n > 0; --n)
      rest *= 5;
    multiply(rest);
  }

  /// Divides by `divisor`, rounding down, and returns the remainder.
  constexpr std::uint64_t divide(std::uint64_t divisor) {
    Uint128 remainder = 0;
    for (std::size_t i = used_; i-- > 0;) {
      const Uint128 current = (remainder << 64) | limbs_[i];
      limbs_[i] = static_cast<std::uint64_t>(current / divisor);
      remainder = current % divisor;
    }
    trim();
    return static_cast<std::uint64_t>(remainder);
  }

  /// Multiplies by 2^bits.
  constexpr void shiftLeft(int bits) {
    const auto whole = static_cast<std::size_t>(bits / 64);
    const int part = bits % 64;
    for (std::size_t i = Limbs; i-- > 0;) {
      std::uint64_t limb = i >= whole ? limbs_[i - whole] << part : 0;
      if (part != 0 && i > whole) limb |= limbs_[i - whole - 1] >> (64 - part);
      limbs_[i] = limb;
    }
    used_ = Limbs;
    trim();
  }

  /// The number of bits up to the highest one bit; 0 for zero.
  [[nodiscard]] constexpr int bitLength() const {
    if (used_ == 0) return 0;
    return static_cast<int>(used_ * 64) - __builtin_clzll(limbs_[used_ - 1]);
  }

  /// floor(x / 2^bits) modulo 2^128, and whether the bits shifted out hold a one.
  [[nodiscard]] constexpr Uint128 shiftedRight(int bits, bool& inexact) const {
    Uint128 result = 0;
    for (int i = 127; i >= 0; --i)
      result = (result << 1) | (bit(bits + i) ? 1 : 0);
    inexact = false;
    for (int i = 0; i < bits && !inexact; ++i)
      inexact = bit(i);
    return result;
  }

  /// The top 128 bits of a nonzero x, as floor(x * 2^(128 - bitLength())), and
  /// whether the bits below them hold a one.
  [[nodiscard]] constexpr Uint128 top128(bool& inexact) const {
    const int length = bitLength();
    if (length <= 128) {
      inexact = false;
      return low128() << (128 - length);
    }
    return shiftedRight(length - 128, inexact);
  }

  /// -1, 0 or 1 as a is below, equal to or above b.
  friend constexpr int compare(const WideUnsigned& a, const WideUnsigned& b) {
    for (std::size_t i = Limbs; i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

private:
  [[nodiscard]] constexpr bool bit(int i) const {
    const auto limb = static_cast<std::size_t>(i / 64);
    return i >= 0 && limb < Limbs && ((limbs_[limb] >> (i % 64)) & 1) != 0;
  }

  [[nodiscard]] constexpr Uint128 low128() const {
    return (Uint128{Limbs > 1 ? limbs_[1] : 0} << 64) | limbs_[0];
  }

  constexpr void trim() {
    while (used_ > 0 && limbs_[used_ - 1] == 0)
      --used_;
  }

  std::array<std::uint64_t, Limbs> limbs_{};
  std::size_t used_ = 0; // limbs up to the highest nonzero one
};

} // namespace quorvin::detail
