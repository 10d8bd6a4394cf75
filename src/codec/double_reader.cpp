#include "codec/double_reader.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "codec/detail/binary64.hpp"
#include "codec/detail/digits.hpp"
#include "codec/detail/powers_of_five.hpp"
#include "codec/detail/slow_paths.hpp"

namespace quorvin {
namespace {

using detail::DigitRun;
using detail::digitValue;
using detail::floorLog2PowerOfFive;
using detail::isDigit;
using detail::kInfinityBits;
using detail::kLargestExactPowerOfFive;
using detail::powerOfFive;
using detail::readDigits;
using detail::Uint128;

// Powers of ten that binary64 holds exactly: a product or quotient of one of
// them and an integer of at most 2^53 is rounded once, hence correctly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactDoublePowerOfTen = 22;

// A 19-digit significand times 10^scale is below half the least subnormal
// for a scale below the table, and overflows for one above 10^308.
constexpr int kLeastScale = detail::kSmallestPowerOfFive;
constexpr int kLargestScale = 308;

// Every significand of at most 19 digits fits 64 bits.
constexpr std::size_t kSignificandDigits = 19;

// The subnormal case of roundScaled (below), which keeps fewer than 53 bits.
bool roundSubnormal(detail::Product192 z, int top, int biased, bool exact, double& out) {
  // Below 2^-1075, half the least subnormal: rounds to zero.
  if (biased <= -53) {
    out = 0.0;
    return true;
  }
  const Uint128 upper = z.high;
  const int dropped = 75 + top - biased; // 75 to 128 bits below the kept ones
  const Uint128 kept = dropped == 128 ? 0 : upper >> dropped;
  const Uint128 rest = upper - (dropped == 128 ? 0 : kept << dropped);
  const Uint128 half = Uint128{1} << (dropped - 1);
  bool up = rest > half;
  if (rest == half) {
    if (!exact) return false;
    up = z.low != 0 || (kept & 1) != 0; // ties to even
  }
  // A mantissa that rounds up to 2^52 becomes the least normal number.
  out = std::bit_cast<double>(static_cast<std::uint64_t>(kept) + (up ? 1 : 0));
  return true;
}

// The product Z of a 64-bit significand W in [2^63, 2^64) and a table entry,
// 190 or 191 bits, rounded to binary64 with `base` + (top bit of Z - 190) as
// the biased exponent. The true product lies in (Z - W, Z], exact when the
// entry is. Kept bits, a round bit and the rest below decide the rounding,
// unless the rest lies within W of exactly half: then the true rest may be
// below, at or above half, and this gives up, returning false.
bool roundProduct(detail::Product192 z, int base, bool exact, double& out) {
  const int top = static_cast<int>(z.high >> 127);
  const int biased = base + top;
  if (biased < 1) return roundSubnormal(z, top, biased, exact, out);
  // 53 bits kept from the upper word, whose top bit is 62 + top; below them
  // the rest of it (10 + top bits), the middle word and the lower word. Half
  // is the top bit of the rest.
  const auto upper = static_cast<std::uint64_t>(z.high >> 64);
  const auto middle = static_cast<std::uint64_t>(z.high);
  const int restBits = 10 + top;
  const std::uint64_t restHigh = upper & ((std::uint64_t{1} << restBits) - 1);
  const std::uint64_t halfHigh = std::uint64_t{1} << (restBits - 1);
  std::uint64_t mantissa = upper >> restBits;
  if (restHigh == halfHigh && middle == 0) {
    if (!exact) return false;
    mantissa += (z.low != 0 || (mantissa & 1) != 0) ? 1 : 0; // ties to even
  } else {
    mantissa += restHigh >= halfHigh ? 1 : 0;
  }
  // Rounding up may carry into the next binade: adding the mantissa, hidden
  // bit included, to the exponent field below it carries by itself.
  const std::uint64_t bits = (static_cast<std::uint64_t>(biased - 1) << 52) + mantissa;
  out =
      bits >= kInfinityBits ? std::numeric_limits<double>::infinity() : std::bit_cast<double>(bits);
  return true;
}

// w * 10^scale rounded to binary64, for 0 < w < 2^64 and scale in
// [kLeastScale, kLargestScale], from the 128-bit table: false when the
// estimate cannot decide the rounding (see roundProduct).
//
// Mostly the upper half of the table entry is enough: the lower half adds
// less than 2^64 to the product's middle word, so at most one to its upper
// word, which moves the rest below the kept bits by one, or carries all of
// it into them (rounding up the same way). Only a rest of half or one below
// needs the whole product.
[[gnu::always_inline]] inline bool roundScaled(std::uint64_t w, int scale, double& out) {
  const int shift = std::countl_zero(w);
  const std::uint64_t normalized = w << shift;
  const Uint128 power = powerOfFive(scale);
  // value = Z * 2^(scale + floorLog2(5^scale) - 127 - shift); with the top
  // bit of Z at 190 + top, the value lies in [2^e, 2^(e+1)), e = 63 + top + ...
  const int base = 63 + scale + floorLog2PowerOfFive(scale) - shift + 1023;
  const bool exact = scale >= 0 && scale <= kLargestExactPowerOfFive;
  const Uint128 partial = Uint128{normalized} * static_cast<std::uint64_t>(power >> 64);
  const int top = static_cast<int>(partial >> 127);
  const auto upper = static_cast<std::uint64_t>(partial >> 64);
  const int restBits = 10 + top;
  const std::uint64_t restHigh = upper & ((std::uint64_t{1} << restBits) - 1);
  const std::uint64_t halfHigh = std::uint64_t{1} << (restBits - 1);
  if (base + top < 1 || restHigh == halfHigh || restHigh == halfHigh - 1) [[unlikely]]
    return roundProduct(detail::multiply(normalized, power), base, exact, out);
  const std::uint64_t mantissa = (upper >> restBits) + (restHigh >= halfHigh ? 1 : 0);
  const std::uint64_t bits = (static_cast<std::uint64_t>(base + top - 1) << 52) + mantissa;
  out =
      bits >= kInfinityBits ? std::numeric_limits<double>::infinity() : std::bit_cast<double>(bits);
  return true;
}

// The magnitude of a significand of at most 19 digits times 10^scale, or
// false when only exact arithmetic can tell.
[[gnu::always_inline]] inline bool magnitudeOfShort(std::uint64_t w, std::int64_t scale,
                                                    double& out) {
  if (w == 0) {
    out = 0.0;
    return true;
  }
  if (w <= (std::uint64_t{1} << 53) && scale >= -kLargestExactDoublePowerOfTen &&
      scale <= kLargestExactDoublePowerOfTen) {
    const auto m = static_cast<double>(w);
    out = scale < 0 ? m / kExactPowersOfTen[-scale] : m * kExactPowersOfTen[scale];
    return true;
  }
  if (scale < kLeastScale) {
    out = 0.0;
    return true;
  }
  if (scale > kLargestScale) {
    out = std::numeric_limits<double>::infinity();
    return true;
  }
  return roundScaled(w, static_cast<int>(scale), out);
}

// The digits of a matched number with the point taken out.
struct Significant {
  std::string_view integer;  // digits before the point
  std::string_view fraction; // digits after it
  std::int64_t exponent;     // as read, wrapped to 64 bits
};

// The exact value by the standard library's correctly rounded reading, for
// the rare texts the estimates cannot decide. Its text is rebuilt as
// 0.digits e position, because the wrapped exponent here is not what
// from_chars would read from a long exponent.
double exactMagnitude(const Significant& n) {
  std::string canonical = "0.";
  canonical.reserve(n.integer.size() + n.fraction.size() + 24);
  canonical.append(n.integer).append(n.fraction);
  const std::size_t firstNonZero = canonical.find_first_not_of('0', 2);
  if (firstNonZero == std::string::npos) return 0.0;
  // The point moves left over the integer digits and right over the zeros.
  std::int64_t position =
      static_cast<std::int64_t>(n.integer.size()) - static_cast<std::int64_t>(firstNonZero - 2);
  canonical.erase(2, firstNonZero - 2);
  if (__builtin_add_overflow(position, n.exponent, &position))
    position = n.exponent > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
  // Far outside the binary64 range (10^-324 to 1.8 * 10^308) the result is
  // known without forming the number.
  if (position > 400) return std::numeric_limits<double>::infinity();
  if (position < -400) return 0.0;
  canonical.push_back('e');
  char buffer[24];
  canonical.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, position).ptr);
  double value = 0.0;
  const auto result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  // from_chars leaves the value alone when it over- or underflows.
  if (result.ec == std::errc::result_out_of_range)
    return position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return value;
}

// exactMagnitude for a text the estimates could not decide, counted.
[[gnu::noinline]] double exactMagnitudeCounted(const Significant& n) {
  detail::slowReads.fetch_add(1, std::memory_order_relaxed);
  return exactMagnitude(n);
}

// The magnitude of a number with more than 19 digits; sets `exactZero` when
// every digit is zero.
[[gnu::noinline]] double magnitudeOfLong(const Significant& n, bool& exactZero) {
  // Leading zeros add nothing; with at most 19 digits after them, the wrapped
  // significand is exact.
  std::size_t zeros = n.integer.find_first_not_of('0');
  std::size_t firstFraction = 0;
  if (zeros == std::string_view::npos) {
    zeros = n.integer.size();
    firstFraction = std::min(n.fraction.find_first_not_of('0'), n.fraction.size());
    zeros += firstFraction;
  }
  const std::size_t digits = n.integer.size() + n.fraction.size() - zeros;
  exactZero = digits == 0;
  if (exactZero) return 0.0;
  // The first 19 significant digits, w, and the scale of their last one; the
  // value lies in [w, w + 1) * 10^scale.
  std::uint64_t w = 0;
  std::size_t taken = 0;
  const bool fromInteger = zeros < n.integer.size();
  for (std::size_t i = fromInteger ? zeros : n.integer.size();
       i < n.integer.size() && taken < kSignificandDigits; ++i, ++taken)
    w = w * 10 + digitValue(n.integer[i]);
  std::size_t fractionUsed = fromInteger ? 0 : firstFraction;
  for (; fractionUsed < n.fraction.size() && taken < kSignificandDigits; ++fractionUsed, ++taken)
    w = w * 10 + digitValue(n.fraction[fractionUsed]);
  const std::int64_t integerLeft =
      fromInteger ? static_cast<std::int64_t>(n.integer.size() - zeros) -
                        static_cast<std::int64_t>(std::min(taken, n.integer.size() - zeros))
                  : 0;
  // scale = exponent + (integer digits not taken) - (fraction digits taken),
  // saturated: anything beyond the table's range is decided as zero or
  // infinity.
  __extension__ using Int128 = __int128;
  Int128 wideScale = Int128{n.exponent} + integerLeft - static_cast<Int128>(fractionUsed);
  wideScale = std::clamp<Int128>(wideScale, kLeastScale - 1, kLargestScale + 1);
  const auto scale = static_cast<std::int64_t>(wideScale);
  if (taken == digits) {
    double value = 0.0;
    if (magnitudeOfShort(w, scale, value)) return value;
  } else {
    // Rounding is monotone: where w and w + 1 round alike, so does all between.
    double below = 0.0;
    double above = 0.0;
    if (magnitudeOfShort(w, scale, below) && magnitudeOfShort(w + 1, scale, above) &&
        below == above)
      return below;
  }
  detail::slowReads.fetch_add(1, std::memory_order_relaxed);
  return exactMagnitude(n);
}

} // namespace

DoubleRead readDouble(std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  bool negative = false;
  if (n != 0 && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  const std::size_t first = i;
  const DigitRun integer = readDigits(s, i, 0);
  i = integer.end;
  std::uint64_t significand = integer.mantissa; // exact while at most 19 digits
  const std::size_t intDigits = i - first;
  if (intDigits == 0) return {i, 0.0, false};
  std::size_t fracDigits = 0;
  if (i + 1 < n && s[i] == '.' && isDigit(s[i + 1])) {
    const std::size_t fracStart = ++i;
    const DigitRun fraction = readDigits(s, i, significand);
    i = fraction.end;
    significand = fraction.mantissa;
    fracDigits = i - fracStart;
  }
  std::uint64_t exponent = 0; // wraps around, like an integer token
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponentNegative = false;
    if (j < n && (s[j] == '+' || s[j] == '-')) exponentNegative = s[j++] == '-';
    const DigitRun digits = readDigits(s, j, 0);
    if (digits.end != j) {
      exponent = exponentNegative ? 0 - digits.mantissa : digits.mantissa;
      i = digits.end;
    }
  }
  const auto signedExponent = static_cast<std::int64_t>(exponent);

  double magnitude = 0.0;
  bool exactZero = significand == 0; // for texts of at most 19 digits
  std::int64_t scale = 0;
  const bool shortText = intDigits + fracDigits <= kSignificandDigits;
  if (!shortText ||
      __builtin_sub_overflow(signedExponent, static_cast<std::int64_t>(fracDigits), &scale) ||
      !magnitudeOfShort(significand, scale, magnitude)) [[unlikely]] {
    const Significant number{s.substr(first, intDigits),
                             fracDigits == 0 ? std::string_view()
                                             : s.substr(first + intDigits + 1, fracDigits),
                             signedExponent};
    magnitude = shortText ? exactMagnitudeCounted(number) : magnitudeOfLong(number, exactZero);
  }
  // An exact zero has no sign; a negative value that underflows keeps it.
  const double value = negative && !exactZero ? -magnitude : magnitude;
  return {i, value, true};
}

} // namespace quorvin
