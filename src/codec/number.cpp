#include "codec/number.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>

#include "codec/detail/digits.hpp"
#include "codec/detail/powers_of_five.hpp"
#include "codec/detail/slow_paths.hpp"
#include "codec/detail/wide_unsigned.hpp"

namespace quorvin {
namespace {

using detail::DigitRun;
using detail::digitValue;
using detail::floorLog10PowerOfTwo;
using detail::floorLog10ThreeQuartersPowerOfTwo;
using detail::floorLog2PowerOfFive;
using detail::isDigit;
using detail::kLargestExactPowerOfFive;
using detail::powerOfFive;
using detail::readDigits;
using detail::Uint128;

constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
constexpr int kLeastExponent = -1074;                   // of the mantissa's unit
constexpr std::uint64_t kInfinityBits = 0x7FFULL << 52; // and every larger pattern

// 5^27 is the largest power of five below 2^64: a fraction with the
// denominator 5^k, k <= 27, is zero or at least 5^-k > 2^-64 away from an
// integer.
constexpr int kLargestPowerOfFiveBelow2To64 = 27;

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

// v written as significand * 10^exponent; the significand may end in zeros.
struct Decimal {
  std::uint64_t significand;
  int exponent;
};

// x = X * 2^q * 10^-k rounded to odd: floor(x) with its last bit set when x
// is not an integer. Comparing an even multiple of two, 4n or 4n + 2, with
// it gives the same answer as comparing with x itself.
//
// `shifted` is X * 2^h, chosen so that x is the product with the table entry
// of 10^-k divided by 2^128. That entry exceeds the true power by less than
// one unit, so the product exceeds 2^128 * x by less than X * 2^h < 2^64:
// - for 10^-k exact in the table, the product is exact;
// - otherwise a nonzero fraction word means x lies above the integer part
//   and is no integer;
// - a zero fraction word with 1 <= k <= 27 means x is that integer, since x
//   is a multiple of 5^-k and any other multiple is farther away;
// - any other zero fraction word cannot be decided here: `undecided` is set.
std::uint64_t roundedToOdd(std::uint64_t shifted, Uint128 power, int k, bool& undecided) {
  const detail::Product192 product = detail::multiply(shifted, power);
  const auto integer = static_cast<std::uint64_t>(product.high >> 64);
  const auto fraction = static_cast<std::uint64_t>(product.high);
  if (k <= 0 && -k <= kLargestExactPowerOfFive)
    return integer | ((fraction | product.low) != 0 ? 1 : 0);
  if (fraction != 0) return integer | 1;
  if (k > 0 && k <= kLargestPowerOfFiveBelow2To64) return integer;
  undecided = true;
  return integer;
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

// The free-format decimal of a positive finite v.
Decimal freeFormatDecimal(double v) {
  const auto [c, q] = decompose(v);
  // The interval reaches 2^(q-1) above v and as far below it, except just
  // above a power of two, where the spacing below is half as wide. In units
  // of 2^(q-2): from 4c - 2 (or 4c - 1) to 4c + 2.
  const bool narrowBelow = c == kHiddenBit && q != kLeastExponent;
  const std::uint64_t middle = 4 * c;
  const std::uint64_t lower = narrowBelow ? middle - 1 : middle - 2;
  const std::uint64_t upper = middle + 2;
  // k makes the interval's width, 2^q or 3/4 * 2^q, at least 1 and below 10
  // times 10^k; then h in [1, 4] brings x to the top 64 bits of the product.
  const int k = narrowBelow ? floorLog10ThreeQuartersPowerOfTwo(q) : floorLog10PowerOfTwo(q);
  const int h = q - k + floorLog2PowerOfFive(-k) + 1;
  const Uint128 power = powerOfFive(-k);
  bool undecided = false;
  std::uint64_t vb = roundedToOdd(middle << h, power, k, undecided);
  std::uint64_t vbl = roundedToOdd(lower << h, power, k, undecided);
  std::uint64_t vbr = roundedToOdd(upper << h, power, k, undecided);
  if (undecided) [[unlikely]] {
    detail::slowWrites.fetch_add(1, std::memory_order_relaxed);
    vb = exactRoundedToOdd(middle, q, k, vb);
    vbl = exactRoundedToOdd(lower, q, k, vbl);
    vbr = exactRoundedToOdd(upper, q, k, vbr);
  }
  // Open at both ends; 4n is never equal to a value rounded to odd unless
  // that value is the exact integer 4n.
  auto inside = [vbl, vbr](std::uint64_t n) { return 4 * n > vbl && 4 * n < vbr; };

  const std::uint64_t s = vb >> 2; // floor(v * 10^-k)
  // The interval is narrower than ten units: at most one multiple of ten.
  const std::uint64_t tensBelow = s / 10 * 10;
  if (inside(tensBelow)) return {tensBelow, k};
  if (inside(tensBelow + 10)) return {tensBelow + 10, k};
  // Otherwise s or s + 1, at least one of which is inside since the interval
  // is at least one unit wide; v is closer to s when 4v < 4s + 2.
  const bool takeBelow = inside(s) && (!inside(s + 1) || vb < 4 * s + 2);
  return {takeBelow ? s : s + 1, k};
}

// ---------------------------------------------------------- digit layout

// The digits of n < 10^8, eight of them with leading zeros, as a word whose
// lowest byte holds the first digit's value (not yet ASCII): the number is
// cut into halves, quarters and single digits in parallel lanes. Each
// division is a multiplication that is exact for the lane's range: x * 10486
// >> 20 is x / 100 for x < 10^4, y * 103 >> 10 is y / 10 for y < 100.
std::uint64_t eightDigitValues(std::uint32_t n) {
  std::uint64_t x = (n / 10000) | (std::uint64_t{n % 10000} << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000F;
  return tens | ((x - tens * 10) << 8);
}

constexpr std::uint64_t kAsciiZeros = 0x3030303030303030;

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

// The number of decimal digits of 0 < n < 10^17: floor(log10(n)) + 1 from the
// bit length (1233 / 4096 is just above log10(2)), corrected by one
// comparison.
int decimalLength(std::uint64_t n) {
  const int estimate = ((64 - std::countl_zero(n)) * 1233) >> 12;
  return estimate + (n >= kPowersOfTen[estimate] ? 1 : 0);
}

// The significant digits of a decimal, padded with at least 32 '0's.
struct DigitText {
  char buffer[17 + 32];
  const char* digits; // the first significant digit, inside buffer
  int count;          // digits without the trailing zeros
  int exponent;       // k, so that the decimal is 0.d1...dcount * 10^k
};

void spellDigits(Decimal d, DigitText& out) {
  // Seventeen places: one digit, then two words of eight.
  const std::uint64_t top = d.significand / 100000000;
  const auto firstDigit = static_cast<char>('0' + top / 100000000);
  const std::uint64_t middle = eightDigitValues(static_cast<std::uint32_t>(top % 100000000));
  const std::uint64_t last =
      eightDigitValues(static_cast<std::uint32_t>(d.significand % 100000000));
  out.buffer[0] = firstDigit;
  const std::uint64_t middleText = middle + kAsciiZeros;
  const std::uint64_t lastText = last + kAsciiZeros;
  std::memcpy(out.buffer + 1, &middleText, 8);
  std::memcpy(out.buffer + 9, &lastText, 8);
  for (int i = 0; i < 4; ++i)
    std::memcpy(out.buffer + 17 + 8 * i, &kAsciiZeros, 8);
  // Zero digits are zero bytes; the last digit is the highest byte.
  int trailingZeros = 16;
  if (last != 0)
    trailingZeros = std::countl_zero(last) / 8;
  else if (middle != 0)
    trailingZeros = 8 + std::countl_zero(middle) / 8;
  const int length = decimalLength(d.significand);
  out.digits = out.buffer + (17 - length);
  out.count = length - trailingZeros;
  out.exponent = d.exponent + length;
}

// The exponent of the scientific layout, -324 to 308.
char* writeExponent(char* p, int e) {
  if (e < 0) {
    *p++ = '-';
    e = -e;
  }
  if (e >= 100) {
    *p++ = static_cast<char>('0' + e / 100);
    e %= 100;
    *p++ = static_cast<char>('0' + e / 10);
  } else if (e >= 10) {
    *p++ = static_cast<char>('0' + e / 10);
  }
  *p++ = static_cast<char>('0' + e % 10);
  return p;
}

// Lays out positive digits as fixed or scientific notation at p; returns the
// end. The digits are followed by '0's, so fixed-size copies past the last
// significant digit copy zeros, which the length then keeps or cuts.
char* layOut(char* p, const DigitText& t) {
  const char* digits = t.digits;
  const int k = t.exponent;
  if (k >= 1 && k <= 7) {
    // "ddd.ddd", or "ddd000.0" when the digits end before the point.
    std::memcpy(p, digits, 8);
    p[k] = '.';
    std::memcpy(p + k + 1, digits + k, 16);
    return p + k + 1 + std::max(t.count - k, 1);
  }
  if (k == 0) {
    std::memcpy(p, "0.", 2);
    std::memcpy(p + 2, digits, 16);
    p[18] = digits[16];
    return p + 2 + t.count;
  }
  p[0] = digits[0];
  p[1] = '.';
  std::memcpy(p + 2, digits + 1, 16);
  p += 2 + std::max(t.count - 1, 1);
  *p++ = 'e';
  return writeExponent(p, k - 1);
}

// ================================================================== reading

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

// w * 10^scale rounded to binary64, for 0 < w < 2^64 and scale in
// [kLeastScale, kLargestScale], from the 128-bit table: false when the
// estimate cannot decide the rounding.
//
// With w shifted to W in [2^63, 2^64), the product Z of W and the table
// entry has 190 or 191 bits; the true product lies in (Z - W, Z], exact when
// the entry is. Kept bits, a round bit and the rest below decide the rounding,
// unless the rest lies within W of exactly half: then the true rest may be
// below, at or above half.
bool roundScaled(std::uint64_t w, int scale, double& out) {
  const int shift = std::countl_zero(w);
  const std::uint64_t normalized = w << shift;
  const detail::Product192 z = detail::multiply(normalized, powerOfFive(scale));
  Uint128 upper = z.high;
  std::uint64_t low = z.low;
  // value = Z * 2^(scale + floorLog2(5^scale) - 127 - shift); with the top
  // bit of Z at 191, the value lies in [2^e, 2^(e+1)).
  int e = 64 + scale + floorLog2PowerOfFive(scale) - shift;
  if ((upper >> 127) == 0) {
    upper = (upper << 1) | (low >> 63);
    low <<= 1;
    --e;
  }
  const int biased = e + 1023;
  // Below 2^-1075, half the least subnormal: rounds to zero.
  if (biased <= -53) {
    out = 0.0;
    return true;
  }
  // 53 bits kept for normal results, fewer for subnormal ones.
  const int dropped = biased >= 1 ? 75 : 76 - biased; // 75 to 128
  const Uint128 kept = dropped == 128 ? 0 : upper >> dropped;
  const Uint128 rest = upper - (kept << (dropped == 128 ? 0 : dropped));
  const Uint128 half = Uint128{1} << (dropped - 1);
  const bool exact = scale >= 0 && scale <= kLargestExactPowerOfFive;
  bool up = false;
  if (rest != half) {
    up = rest > half;
  } else if (exact) {
    up = low != 0 || (kept & 1) != 0; // ties to even
  } else {
    return false;
  }
  auto mantissa = static_cast<std::uint64_t>(kept) + (up ? 1 : 0);
  // Rounding up may carry into the next binade or from subnormal to normal:
  // adding the mantissa (hidden bit included) to the exponent field below it
  // carries by itself.
  const std::uint64_t bits = (static_cast<std::uint64_t>(std::max(biased, 1) - 1) << 52) + mantissa;
  out =
      bits >= kInfinityBits ? std::numeric_limits<double>::infinity() : std::bit_cast<double>(bits);
  return true;
}

// The magnitude of a significand of at most 19 digits times 10^scale, or
// false when only exact arithmetic can tell.
bool magnitudeOfShort(std::uint64_t w, std::int64_t scale, double& out) {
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

// The magnitude of a number with more than 19 digits; sets `exactZero` when
// every digit is zero.
double magnitudeOfLong(const Significant& n, bool& exactZero) {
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

// ================================================================ integers

void appendInt(std::string& out, std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string renderIntToken(const Leftover& leftover, std::int64_t value) {
  std::string out;
  intToken.buildTo(out, value, leftover);
  return out;
}

std::string renderIntToken(const Token<std::int64_t>& token) {
  return renderIntToken(token.leftover, token.value);
}

// ========================================================= floating point

MatchResult<Token<double>> parseDoubleToken(const Text& text) {
  const std::string_view s = text.view();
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
  if (intDigits == 0) return MatchResult<Token<double>>::failed(text);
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
    const std::size_t exponentStart = j;
    for (; j < n && isDigit(s[j]); ++j)
      exponent = exponent * 10 + digitValue(s[j]);
    if (j != exponentStart) {
      if (exponentNegative) exponent = 0 - exponent;
      i = j;
    }
  }
  const auto signedExponent = static_cast<std::int64_t>(exponent);

  double magnitude = 0.0;
  bool exactZero = significand == 0; // for texts of at most 19 digits
  std::int64_t scale = 0;
  const bool shortText = intDigits + fracDigits <= kSignificandDigits;
  if (!shortText ||
      __builtin_sub_overflow(signedExponent, static_cast<std::int64_t>(fracDigits), &scale) ||
      !magnitudeOfShort(significand, scale, magnitude)) {
    const Significant number{s.substr(first, intDigits),
                             fracDigits == 0 ? std::string_view()
                                             : s.substr(first + intDigits + 1, fracDigits),
                             signedExponent};
    if (shortText) {
      detail::slowReads.fetch_add(1, std::memory_order_relaxed);
      magnitude = exactMagnitude(number);
    } else {
      magnitude = magnitudeOfLong(number, exactZero);
    }
  }
  // An exact zero has no sign; a negative value that underflows keeps it.
  const double value = negative && !exactZero ? -magnitude : magnitude;
  return MatchResult<Token<double>>::matched({leftoverAfter(text, i), value});
}

DecimalDigits decimalDigits(double v) {
  DigitText text;
  spellDigits(freeFormatDecimal(v), text);
  DecimalDigits out;
  std::memcpy(out.digits.data(), text.digits, 17);
  out.count = text.count;
  out.exponent = text.exponent;
  return out;
}

void appendDouble(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t magnitudeBits = bits & ~(std::uint64_t{1} << 63);
  if (magnitudeBits == 0 || magnitudeBits >= kInfinityBits) [[unlikely]] {
    if (magnitudeBits > kInfinityBits)
      out.append("NaN");
    else if (magnitudeBits == kInfinityBits)
      out.append(negative ? "-Infinity" : "Infinity");
    else
      out.append(negative ? "-0.0" : "0.0");
    return;
  }
  DigitText digits;
  spellDigits(freeFormatDecimal(std::bit_cast<double>(magnitudeBits)), digits);
  char buffer[64];
  buffer[0] = '-';
  char* const start = buffer + (negative ? 0 : 1);
  char* const end = layOut(buffer + 1, digits);
  out.append(start, end);
}

std::string renderDoubleToken(const Leftover& leftover, double value) {
  std::string out;
  doubleToken.buildTo(out, value, leftover);
  return out;
}

std::string renderDoubleToken(const Token<double>& token) {
  return renderDoubleToken(token.leftover, token.value);
}

} // namespace quorvin
