#include "codec/double_writer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "codec/detail/binary64.hpp"
#include "codec/detail/powers_of_five.hpp"
#include "codec/detail/slow_paths.hpp"
#include "codec/detail/wide_unsigned.hpp"

namespace quorvin {
namespace {

using detail::floorLog10PowerOfTwo;
using detail::floorLog10ThreeQuartersPowerOfTwo;
using detail::floorLog2PowerOfFive;
using detail::kHiddenBit;
using detail::kInfinityBits;
using detail::kLargestExactPowerOfFive;
using detail::kLeastExponent;
using detail::powerOfFive;
using detail::Uint128;

// 5^27 is the largest power of five below 2^64: a fraction with the
// denominator 5^k, k <= 27, is zero or at least 5^-k > 2^-64 away from an
// integer.
constexpr int kLargestPowerOfFiveBelow2To64 = 27;
static_assert([] {
  std::uint64_t power = 1;
  for (int i = 0; i < kLargestPowerOfFiveBelow2To64; ++i)
    power *= 5;
  return power > std::numeric_limits<std::uint64_t>::max() / 5;
}());

// The scales 10^-k of writing stay inside the table: k runs from that of the
// least subnormal, 2^-1074, to that of the largest exponent, 2^971.
static_assert(-floorLog10PowerOfTwo(kLeastExponent) <= detail::kLargestPowerOfFive);
static_assert(-floorLog10PowerOfTwo(971) >= detail::kSmallestPowerOfFive);
static_assert(-floorLog10ThreeQuartersPowerOfTwo(kLeastExponent + 1) <=
              detail::kLargestPowerOfFive);

// ================================================================== writing
//
// The free-format digits are the shortest decimal strictly inside the
// rounding interval of v, and of those the closest to v, a tie going up.
// Scaled by 10^-k so that the interval spans between 1 and 10 units, that
// decimal is either the one multiple of ten inside (with its zeros dropped:
// a shorter text) or, when there is none, whichever of floor(v) and
// floor(v) + 1 is inside and closer.

struct Binary {
  std::uint64_t mantissa; // c
  int exponent;           // q, so that v = c * 2^q
};

Binary decompose(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & (kHiddenBit - 1);
  if (biased == 0) return {fraction, kLeastExponent};
  return {fraction | kHiddenBit, biased - 1075};
}

// v written as significand * 10^exponent, the significand without trailing
// zeros.
struct Decimal {
  std::uint64_t significand;
  int exponent;
};

// The scaled values below are x = X * 2^q * 10^-k for X = 4c and the
// interval ends X = 4c + 2 and 4c - 2 (or 4c - 1), each estimated from the
// product of X * 2^h and the table entry of 10^-k. They are used rounded to
// odd: floor(x) with its last bit set when x is no integer. Comparing an even
// multiple of two, 4n or 4n + 2, with that gives the same answer as comparing
// with x itself, which decides every test below exactly.
//
// The entry exceeds the true power by less than one unit, so the full
// 192-bit product over 2^128 exceeds x by less than X * 2^h * 2^-128 < 2^-64
// (and equals it where the entry is exact). The fast path keeps only the top
// 128 bits: an integer word and a fraction word f, within 2^-63 of x for the
// middle and both ends. Where 2 <= f <= 2^64 - 3, x lies strictly between
// the integer part and the next integer. Otherwise the full product decides.

// 64.64 fixed point: the integer part in the upper word.
using Fixed128 = Uint128;

// power * 2^bits / 2^128 in 64.64 fixed point, truncated; 1 <= bits <= 5.
Fixed128 scaledPower(Uint128 power, int bits) {
  const auto high = static_cast<std::uint64_t>(power >> 64);
  const auto low = static_cast<std::uint64_t>(power);
  return (Uint128{high >> (64 - bits)} << 64) | (high << bits) | (low >> (64 - bits));
}

// Whether an estimate lies within two units of its fraction word of an
// integer.
bool nearInteger(Fixed128 x) {
  const auto fraction = static_cast<std::uint64_t>(x);
  return fraction < 2 || fraction > std::numeric_limits<std::uint64_t>::max() - 2;
}

// x * 2^128 for some x >= 0: its integer part and 128 fraction bits.
struct Fixed192 {
  std::uint64_t integer;
  Uint128 fraction;
};

Fixed192 operator+(Fixed192 a, Fixed192 b) {
  const Uint128 fraction = a.fraction + b.fraction;
  return {a.integer + b.integer + (fraction < a.fraction ? 1 : 0), fraction};
}

Fixed192 operator-(Fixed192 a, Fixed192 b) {
  return {a.integer - b.integer - (a.fraction < b.fraction ? 1 : 0), a.fraction - b.fraction};
}

// power * 2^bits / 2^128 exactly; 1 <= bits <= 5.
Fixed192 exactScaledPower(Uint128 power, int bits) {
  const auto high = static_cast<std::uint64_t>(power >> 64);
  const auto low = static_cast<std::uint64_t>(power);
  const std::uint64_t upperFraction = (high << bits) | (low >> (64 - bits));
  return {high >> (64 - bits), (Uint128{upperFraction} << 64) | (low << bits)};
}

// What the full 192-bit estimate x' of x tells:
// - for 10^-k exact in the table (-55 <= k <= 0), x' is x;
// - otherwise a nonzero upper fraction word means x lies above the integer
//   part of x' and is no integer;
// - a zero upper fraction word with 1 <= k <= 27 means x is that integer,
//   since x is a multiple of 5^-k and any other multiple is farther away;
// - any other zero upper fraction word leaves x undecided.
std::uint64_t roundedToOdd(Fixed192 estimate, int k, bool& undecided) {
  const bool exact = k <= 0 && -k <= kLargestExactPowerOfFive;
  const bool upperZero = (estimate.fraction >> 64) == 0;
  if (exact) return estimate.integer | (estimate.fraction != 0 ? 1 : 0);
  if (!upperZero) return estimate.integer | 1;
  if (k <= 0 || k > kLargestPowerOfFiveBelow2To64) undecided = true;
  return estimate.integer;
}

// The same from exact integers, given that floor(x) is `estimate` or
// `estimate - 1` (the estimate exceeds x by less than 2^-64).
std::uint64_t exactRoundedToOdd(std::uint64_t x, int q, int k, std::uint64_t estimate) {
  // x * 2^q * 10^-k against the estimate, both sides multiplied up to
  // integers: at most 55 + 971 bits on the left, 64 + 750 on the right.
  detail::WideUnsigned<18> scaled(x);
  detail::WideUnsigned<18> bound(estimate);
  if (k < 0)
    scaled.multiplyByPowerOfFive(-k);
  else
    bound.multiplyByPowerOfFive(k);
  if (q - k >= 0)
    scaled.shiftLeft(q - k);
  else
    bound.shiftLeft(k - q);
  const int order = compare(scaled, bound);
  if (order == 0) return estimate;
  return order > 0 ? estimate | 1 : (estimate - 1) | 1;
}

// The interval of v = c * 2^q scaled by 10^-k, in units of a quarter: the
// middle and both ends rounded to odd.
struct ScaledInterval {
  std::uint64_t middle;
  std::uint64_t lower;
  std::uint64_t upper;
};

// The ends from the full product, and from exact integers where even that
// cannot tell (or always, for `alwaysExact`); out of line, so that the fast
// path keeps its registers.
[[gnu::noinline]] ScaledInterval preciseInterval(std::uint64_t c, int q, int k, int h,
                                                 bool narrowBelow, Uint128 power,
                                                 detail::Product192 product,
                                                 bool alwaysExact = false) {
  const Fixed192 middle{static_cast<std::uint64_t>(product.high >> 64),
                        (product.high << 64) | product.low};
  const Fixed192 upper = middle + exactScaledPower(power, h + 1);
  const Fixed192 lower = middle - exactScaledPower(power, narrowBelow ? h : h + 1);
  bool undecided = false;
  ScaledInterval out{roundedToOdd(middle, k, undecided), roundedToOdd(lower, k, undecided),
                     roundedToOdd(upper, k, undecided)};
  if (undecided || alwaysExact) {
    if (!alwaysExact) detail::slowWrites.fetch_add(1, std::memory_order_relaxed);
    out.middle = exactRoundedToOdd(4 * c, q, k, middle.integer);
    out.lower = exactRoundedToOdd(narrowBelow ? 4 * c - 1 : 4 * c - 2, q, k, lower.integer);
    out.upper = exactRoundedToOdd(4 * c + 2, q, k, upper.integer);
  }
  return out;
}

constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL};

// m * 10^e without the trailing zeros of 0 < m < 10^16 (at most 15 of them).
Decimal withoutTrailingZeros(std::uint64_t m, int e) {
  for (int zeros : {8, 4, 2, 1}) {
    const std::uint64_t power = kPowersOfTen[zeros];
    if (m % power == 0) {
      m /= power;
      e += zeros;
    }
  }
  return {m, e};
}

// The interval of a positive finite v scaled by 10^-k, from its binary
// exponent q.
struct Scaling {
  std::uint64_t c;
  int q;
  bool narrowBelow; // just above a power of two
  int k;
  int h;
  Uint128 power; // the table entry of 10^-k

  explicit Scaling(double v) {
    const Binary b = decompose(v);
    c = b.mantissa;
    q = b.exponent;
    // The interval reaches 2^(q-1) above v and as far below it, except just
    // above a power of two, where the spacing below is half as wide. In units
    // of 2^(q-2): from 4c - 2 (or 4c - 1) to 4c + 2.
    narrowBelow = c == kHiddenBit && q != kLeastExponent;
    // k makes the interval's width, 2^q or 3/4 * 2^q, at least 1 and below 10
    // times 10^k; then h in [1, 4] brings x to the top 64 bits of the product.
    k = narrowBelow ? floorLog10ThreeQuartersPowerOfTwo(q) : floorLog10PowerOfTwo(q);
    h = q - k + floorLog2PowerOfFive(-k) + 1;
    power = powerOfFive(-k);
  }
};

// The free-format decimal from the scaled interval.
[[gnu::always_inline]] inline Decimal chooseDecimal(const ScaledInterval& x, int k) {
  // The interval is open at both ends; 4n is never equal to a value rounded
  // to odd unless that value is the exact integer 4n. A candidate at or below
  // v is inside when above the lower end, one above v when below the upper
  // end.
  const std::uint64_t s = x.middle >> 2; // floor(v * 10^-k)
  // The interval is narrower than ten units: at most one multiple of ten.
  const std::uint64_t tens = s / 10;
  if (40 * tens > x.lower) [[unlikely]]
    return withoutTrailingZeros(tens, k + 1);
  if (40 * tens + 40 < x.upper) [[unlikely]]
    return withoutTrailingZeros(tens + 1, k + 1);
  // Otherwise s or s + 1, neither a multiple of ten, at least one of them
  // inside since the interval is at least one unit wide; v is closer to s
  // when 4v < 4s + 2. Which one it is depends on the data: combined without
  // branches it writes random doubles 1 ns (5%) faster than with `||`.
  const bool belowOutside = 4 * s <= x.lower;
  const bool aboveInside = 4 * s + 4 < x.upper;
  const bool takeAbove = belowOutside | (aboveInside & (x.middle >= 4 * s + 2));
  return {s + (takeAbove ? 1 : 0), k};
}

[[gnu::always_inline]] inline Decimal freeFormatDecimal(double v) {
  const Scaling t(v);
  // One product; the ends differ from it by 2 (or 1) units times the power.
  const detail::Product192 product = detail::multiply((4 * t.c) << t.h, t.power);
  const Fixed128 middle = product.high;
  const Fixed128 step = scaledPower(t.power, t.h + 1);
  Fixed128 lowerStep = step;
  if (t.narrowBelow) [[unlikely]]
    lowerStep = scaledPower(t.power, t.h);
  const Fixed128 upper = middle + step;
  const Fixed128 lower = middle - lowerStep;
  ScaledInterval x{static_cast<std::uint64_t>(middle >> 64) | 1,
                   static_cast<std::uint64_t>(lower >> 64) | 1,
                   static_cast<std::uint64_t>(upper >> 64) | 1};
  if (nearInteger(middle) || nearInteger(lower) || nearInteger(upper)) [[unlikely]]
    x = preciseInterval(t.c, t.q, t.k, t.h, t.narrowBelow, t.power, product);
  return chooseDecimal(x, t.k);
}

// ---------------------------------------------------------- digit layout

// Eight digits of n < 10^8, leading zeros included. The number is cut into
// halves, quarters and single digits in parallel lanes of one word, first
// digit in the lowest byte; each division is a multiplication that is exact
// over the lane's range: x * 10486 >> 20 is x / 100 for x < 10^4, and
// y * 103 >> 10 is y / 10 for y < 100.
[[gnu::always_inline]] inline void writeEight(char* p, std::uint32_t n) {
  std::uint64_t x = (n / 10000) | (std::uint64_t{n % 10000} << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
  x = (tens | ((x - tens * 10) << 8)) + 0x3030303030303030;
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  std::memcpy(p, &x, 8);
}

// The seventeen digits of 10^16 <= n < 10^17: the first at `first`, the
// other sixteen from `rest` on.
[[gnu::always_inline]] inline void writeSeventeen(char* first, char* rest, std::uint64_t n) {
  const std::uint64_t high = n / 100000000;
  const auto leading = static_cast<std::uint32_t>(high / 100000000);
  *first = static_cast<char>('0' + leading);
  writeEight(rest, static_cast<std::uint32_t>(high - std::uint64_t{leading} * 100000000));
  writeEight(rest + 8, static_cast<std::uint32_t>(n - high * 100000000));
}

// The number of decimal digits of 0 < n < 10^17: floor(log10(n)) + 1 from the
// bit length (1233 / 4096 is just below log10(2)), corrected by one
// comparison. The correction is added rather than branched on: short lab
// values vary in length, and a branch here writes them 2.5 ns (6%) slower.
int decimalLength(std::uint64_t n) {
  const int estimate = ((64 - std::countl_zero(n)) * 1233) >> 12;
  return estimate + (n >= kPowersOfTen[estimate] ? 1 : 0);
}

// The digits of a decimal: d1...dcount, then '0's up to the seventeenth.
struct DigitText {
  int count;
  int exponent;                  // k, so that the decimal is 0.d1...dcount * 10^k
  std::uint64_t seventeenDigits; // the digits times 10^(17 - count)
};

[[gnu::always_inline]] inline DigitText digitText(Decimal d) {
  // Most significands have 16 or 17 digits (those of normal doubles without
  // a shorter decimal); telling the two apart needs no count.
  if (d.significand >= kPowersOfTen[16]) return {17, d.exponent + 17, d.significand};
  if (d.significand >= kPowersOfTen[15]) return {16, d.exponent + 16, d.significand * 10};
  const int length = decimalLength(d.significand);
  return {length, d.exponent + length, d.significand * kPowersOfTen[17 - length]};
}

// The exponent part of the scientific layout, "e-324" to "e308", eight bytes
// each: the text, then its length in the last byte.
constexpr int kLeastScientificExponent = -324;
constexpr int kLargestScientificExponent = 308;
constexpr auto kExponentTexts = [] {
  std::array<std::array<char, 8>, kLargestScientificExponent - kLeastScientificExponent + 1>
      texts{};
  for (int e = kLeastScientificExponent; e <= kLargestScientificExponent; ++e) {
    auto& text = texts[static_cast<std::size_t>(e - kLeastScientificExponent)];
    int length = 0;
    text[static_cast<std::size_t>(length++)] = 'e';
    if (e < 0) text[static_cast<std::size_t>(length++)] = '-';
    const int magnitude = e < 0 ? -e : e;
    if (magnitude >= 100)
      text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + magnitude / 100);
    if (magnitude >= 10)
      text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + magnitude / 10 % 10);
    text[static_cast<std::size_t>(length++)] = static_cast<char>('0' + magnitude % 10);
    text[7] = static_cast<char>(length);
  }
  return texts;
}();

// Writes "e" and the exponent e at p; returns the end.
char* writeExponent(char* p, int e) {
  const auto& text = kExponentTexts[static_cast<std::size_t>(e - kLeastScientificExponent)];
  std::memcpy(p, text.data(), 8);
  return p + text[7];
}

// A sign and layOut write at most 27 bytes, their fixed-size copies included
// (a sign, 7 digits, the point and a 16-byte copy in fixed notation; a sign,
// a digit, the point, 16 places and an 8-byte exponent copy in scientific
// notation).
static_assert(kDoubleTextRoom >= 27);

// Lays out positive digits as fixed or scientific notation at p; returns the
// end. Fixed-size copies reach past the last significant digit into '0's,
// which the length then keeps or cuts.
char* layOut(char* p, const DigitText& t) {
  const int k = t.exponent;
  if (k < 0 || k > 7) {
    // d.ddde-k: the first digit, the point, then the other sixteen places.
    writeSeventeen(p, p + 2, t.seventeenDigits);
    p[1] = '.';
    return writeExponent(p + 2 + std::max(t.count - 1, 1), k - 1);
  }
  char digits[17 + 8];
  writeSeventeen(digits, digits + 1, t.seventeenDigits);
  std::memcpy(digits + 17, "00000000", 8);
  if (k == 0) {
    std::memcpy(p, "0.", 2);
    std::memcpy(p + 2, digits, 17);
    return p + 2 + t.count;
  }
  // "ddd.ddd", or "ddd000.0" when the digits end before the point.
  std::memcpy(p, digits, 8);
  p[k] = '.';
  std::memcpy(p + k + 1, digits + k, 16);
  return p + k + 1 + std::max(t.count - k, 1);
}

DecimalDigits spelled(Decimal d) {
  const DigitText text = digitText(d);
  DecimalDigits out;
  writeSeventeen(out.digits.data(), out.digits.data() + 1, text.seventeenDigits);
  out.count = text.count;
  out.exponent = text.exponent;
  return out;
}

} // namespace

DecimalDigits decimalDigits(double v) { return spelled(freeFormatDecimal(v)); }

DecimalDigits detail::exactDecimalDigits(double v) {
  const Scaling t(v);
  const detail::Product192 product = detail::multiply((4 * t.c) << t.h, t.power);
  return spelled(chooseDecimal(
      preciseInterval(t.c, t.q, t.k, t.h, t.narrowBelow, t.power, product, true), t.k));
}

namespace {

// The text of `value` at p, which has room for kDoubleTextRoom characters;
// returns the end.
[[gnu::always_inline]] inline char* writeText(char* p, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t magnitudeBits = bits & ~(std::uint64_t{1} << 63);
  if (magnitudeBits == 0 || magnitudeBits >= kInfinityBits) [[unlikely]] {
    std::string_view text = negative ? "-0.0" : "0.0";
    if (magnitudeBits > kInfinityBits)
      text = "NaN";
    else if (magnitudeBits == kInfinityBits)
      text = negative ? "-Infinity" : "Infinity";
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  const DigitText digits = digitText(freeFormatDecimal(std::bit_cast<double>(magnitudeBits)));
  // The sign is written always and kept only for a negative value: the sign
  // of a table's values is unpredictable, and a branch on it writes them
  // about 2 ns (5 to 10%) slower.
  *p = '-';
  return layOut(p + (negative ? 1 : 0), digits);
}

} // namespace

char* writeDouble(char* out, double value) { return writeText(out, value); }

void appendDouble(std::string& out, double value) {
  // Laid out in the string itself: copying a finished buffer would load it
  // right after its narrow stores, which stalls.
  const std::size_t size = out.size();
  out.resize(size + kDoubleTextRoom);
  const char* end = writeText(out.data() + size, value);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

} // namespace quorvin
