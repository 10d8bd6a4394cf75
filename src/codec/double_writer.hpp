// The writing of binary64 numbers: the Burger-Dybvig free-format digits (both
// ends of the rounding interval excluded, a tie in the last digit rounded up),
// found from one 128-bit product with an exact fallback, and laid out in
// fixed notation from 0.1 up to 10^7 and in scientific notation elsewhere.
//
//   std::string out;
//   appendDouble(out, 12345678.9);                 // "1.23456789e7"
//   DecimalDigits d = decimalDigits(0.25);         // "25", exponent 0
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvin {

/// The digits d1...dm (d1 != '0') and the exponent k of a positive finite
/// double v, such that v is written 0.d1...dm times 10^k.
struct DecimalDigits {
  std::array<char, 24> digits{};
  int count = 0;
  int exponent = 0;

  /// The digits as ASCII text.
  [[nodiscard]] std::string_view view() const {
    return {digits.data(), static_cast<std::size_t>(count)};
  }

  friend bool operator==(const DecimalDigits& a, const DecimalDigits& b) {
    return a.exponent == b.exponent && a.view() == b.view();
  }
};

/// The Burger-Dybvig free-format digits of `v` (> 0, finite), with both ends of
/// the rounding interval excluded and a tie in the last digit rounded up.
[[nodiscard]] DecimalDigits decimalDigits(double v);

/// The room that `writeDouble` needs: its fixed-size copies reach past the
/// end of the text it writes.
inline constexpr std::size_t kDoubleTextRoom = 32;

/// Writes the text of `value` ("0.0", "7.25", "1.0e-5", "NaN", "-Infinity",
/// ...) at `out`, which has room for `kDoubleTextRoom` characters; returns
/// the end of the text.
char* writeDouble(char* out, double value);

/// Appends the text of `value`, as `writeDouble` writes it, to `out`.
void appendDouble(std::string& out, double value);

} // namespace quorvin
