#include "codec/number.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>

#include <gmp.h>

#include "codec/detail/digits.hpp"
#include "codec/detail/powers_of_five.hpp"

namespace quorvin {
namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
constexpr int kMinExponent = -1074;

using detail::DigitRun;
using detail::digitValue;
using detail::isDigit;
using detail::readDigits;

// Powers of ten that binary64 holds exactly: a product or quotient of one of
// them and an integer below 2^53 is rounded once, hence correctly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kPowersOfFive[] = {1ULL,
                                           5ULL,
                                           25ULL,
                                           125ULL,
                                           625ULL,
                                           3125ULL,
                                           15625ULL,
                                           78125ULL,
                                           390625ULL,
                                           1953125ULL,
                                           9765625ULL,
                                           48828125ULL,
                                           244140625ULL,
                                           1220703125ULL,
                                           6103515625ULL,
                                           30517578125ULL,
                                           152587890625ULL,
                                           762939453125ULL,
                                           3814697265625ULL,
                                           19073486328125ULL,
                                           95367431640625ULL,
                                           476837158203125ULL,
                                           2384185791015625ULL,
                                           11920928955078125ULL,
                                           59604644775390625ULL,
                                           298023223876953125ULL,
                                           1490116119384765625ULL,
                                           7450580596923828125ULL};
constexpr int kMaxPowerOfFive = 27;

// w * 10^q for 0 < w < 2^64, from a 128-bit truncated significand of 5^q: the
// product lies within w units below the true one, so the rounding is decided
// unless adding that error could carry into the round bit. Gives up then, and
// for subnormal or overflowing results, returning false.
bool multiplyByPowerOfTen(std::uint64_t w, int q, double& out) {
  const auto& power = detail::kPowersOfFive128[q - detail::kSmallestPowerOfFive];
  const int shift = std::countl_zero(w);
  w <<= shift;
  const Uint128 upperProduct = Uint128{w} * power.high;
  auto high = static_cast<std::uint64_t>(upperProduct >> 64);
  auto middle = static_cast<std::uint64_t>(upperProduct);
  std::uint64_t low = 0;
  // 5^q is exact in 128 bits only for 0 <= q <= 55; otherwise the true
  // product is strictly above the computed one.
  const bool exact = q >= 0 && q <= 55;
  // The lower half of the significand adds less than 2^128, which can reach
  // the bits kept below only through nine one bits at the end of `high`.
  if (exact || (high & 0x1FF) == 0x1FF) {
    const Uint128 lowerProduct = Uint128{w} * power.low;
    const auto lowerHigh = static_cast<std::uint64_t>(lowerProduct >> 64);
    middle += lowerHigh;
    if (middle < lowerHigh) ++high;
    low = static_cast<std::uint64_t>(lowerProduct);
  }
  // The product is in [2^190, 2^192): 53 significand bits, a round bit, and
  // 137 or 138 bits below it.
  const int top = static_cast<int>(high >> 63);
  const int restBits = 9 + top;
  const std::uint64_t restMask = (std::uint64_t{1} << restBits) - 1;
  if ((high & restMask) == restMask && middle == ~std::uint64_t{0}) return false;
  std::uint64_t significand = high >> (restBits + 1);
  const bool roundBit = ((high >> restBits) & 1) != 0;
  const bool sticky = !exact || (high & restMask) != 0 || middle != 0 || low != 0;
  if (roundBit && (sticky || (significand & 1) != 0)) ++significand;
  // floor(log2(5^q)) + q = floor(q * log2(10)) in the range of the table.
  int binaryExponent = 63 + top + ((217706 * q) >> 16) - shift;
  if (significand == (std::uint64_t{1} << 53)) {
    significand >>= 1;
    ++binaryExponent;
  }
  const int biased = binaryExponent + 1023;
  if (biased < 1 || biased > 2046) return false;
  out = std::bit_cast<double>((static_cast<std::uint64_t>(biased) << 52) |
                              (significand & (kHiddenBit - 1)));
  return true;
}

// The magnitude of a matched number that the exact-power shortcut cannot take.
// `number` runs from the first digit to the end of the number; the exponent is
// the wrapped 64-bit value. Sets `exactZero` when every digit is zero.
double convertMagnitude(std::string_view number, std::size_t intDigits, std::size_t fracDigits,
                        std::int64_t exponent, std::size_t exponentDigits, bool& exactZero) {
  // The decimal point sits after the integer digits; the first nonzero digit
  // fixes the magnitude: the value lies in [0.1, 1) * 10^position.
  std::string_view integer = number.substr(0, intDigits);
  std::string_view fraction =
      fracDigits == 0 ? std::string_view() : number.substr(intDigits + 1, fracDigits);
  std::int64_t pointShift = 0;
  std::string_view significant;
  if (auto z = integer.find_first_not_of('0'); z != std::string_view::npos) {
    pointShift = static_cast<std::int64_t>(intDigits - z);
    significant = number.substr(z, intDigits + (fracDigits == 0 ? 0 : 1 + fracDigits) - z);
  } else if (auto y = fraction.find_first_not_of('0'); y != std::string_view::npos) {
    pointShift = -static_cast<std::int64_t>(y);
    significant = fraction.substr(y);
  } else {
    exactZero = true;
    return 0.0;
  }
  exactZero = false;
  std::int64_t position = 0;
  if (__builtin_add_overflow(pointShift, exponent, &position))
    position = exponent > 0 ? std::numeric_limits<std::int64_t>::max()
                            : std::numeric_limits<std::int64_t>::min();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double value = 0.0;
  std::from_chars_result result{};
  // from_chars saturates long exponents on its own terms, and the exponent here
  // wraps; a short exponent needs neither, so the text can go as it is.
  if (exponentDigits <= 8) {
    result = std::from_chars(number.data(), number.data() + number.size(), value);
  } else {
    // Far outside the binary64 range (10^-324 .. 1.8*10^308) the result is
    // known without forming the number.
    if (position > 400) return kInfinity;
    if (position < -400) return 0.0;
    std::string canonical = "0.";
    canonical.reserve(significant.size() + 12);
    for (char c : significant)
      if (c != '.') canonical.push_back(c);
    canonical.push_back('e');
    char buffer[24];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, position);
    canonical.append(buffer, written.ptr);
    result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
  }
  // from_chars leaves the value alone when it over- or underflows.
  if (result.ec == std::errc::result_out_of_range) return position > 0 ? kInfinity : 0.0;
  return value;
}

// Whether a * 10^p equals m * 2^c exactly, for a > 0 and an odd m.
bool decimalEqualsDyadic(std::uint64_t a, int p, std::uint64_t m, int c) {
  int twos = std::countr_zero(a);
  if (p + twos != c) return false;
  std::uint64_t odd = a >> twos;
  if (p >= 0) return p <= kMaxPowerOfFive && Uint128{odd} * kPowersOfFive[p] == m;
  return -p <= kMaxPowerOfFive && Uint128{m} * kPowersOfFive[-p] == odd;
}

struct Binary {
  std::uint64_t mantissa; // f
  int exponent;           // e, so that v = f * 2^e
};

Binary decompose(double v) {
  auto bits = std::bit_cast<std::uint64_t>(v);
  auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t fraction = bits & (kHiddenBit - 1);
  if (biased == 0) return {fraction, kMinExponent};
  return {fraction | kHiddenBit, biased - 1075};
}

// Whether the free-format digits can differ from the shortest digits
// digits * 10^p: only when v lies exactly halfway to the next decimal of that
// length (ties go up here, to even there) or when that decimal is exactly an
// end of the rounding interval (excluded here, included there for even
// mantissas). Both need a dyadic rational with a short decimal expansion.
bool needsExactDigits(std::uint64_t digits, int p, Binary b) {
  int twos = std::countr_zero(b.mantissa);
  if (decimalEqualsDyadic(2 * digits + 1, p, b.mantissa >> twos, b.exponent + twos + 1))
    return true;
  if (decimalEqualsDyadic(digits, p, 2 * b.mantissa + 1, b.exponent - 1)) return true;
  if (b.mantissa == kHiddenBit && b.exponent > kMinExponent)
    return decimalEqualsDyadic(digits, p, 4 * b.mantissa - 1, b.exponent - 2);
  return decimalEqualsDyadic(digits, p, 2 * b.mantissa - 1, b.exponent - 1);
}

// Owns a few GMP integers for the span of one computation.
class BigInts {
public:
  BigInts() {
    for (auto& z : z_)
      mpz_init(z);
  }
  ~BigInts() {
    for (auto& z : z_)
      mpz_clear(z);
  }
  BigInts(const BigInts&) = delete;
  BigInts& operator=(const BigInts&) = delete;
  mpz_ptr operator[](std::size_t i) { return z_[i]; }

private:
  mpz_t z_[6];
};

// The free-format digit loop in unbounded integers, for the rare inputs where
// the shortest digits cannot be taken over.
DecimalDigits exactDecimalDigits(double v) {
  Binary b = decompose(v);
  BigInts big;
  mpz_ptr r = big[0], s = big[1], high = big[2], low = big[3], t = big[4], q = big[5];
  mpz_set_ui(r, b.mantissa);
  bool boundary = b.mantissa == kHiddenBit;
  if (b.exponent >= 0) {
    auto e = static_cast<mp_bitcnt_t>(b.exponent);
    mpz_mul_2exp(r, r, e + (boundary ? 2 : 1));
    mpz_set_ui(s, boundary ? 4 : 2);
    mpz_set_ui(high, 1);
    mpz_mul_2exp(high, high, e + (boundary ? 1 : 0));
    mpz_set_ui(low, 1);
    mpz_mul_2exp(low, low, e);
  } else {
    boundary = boundary && b.exponent > kMinExponent;
    auto e = static_cast<mp_bitcnt_t>(-b.exponent);
    mpz_mul_2exp(r, r, boundary ? 2 : 1);
    mpz_set_ui(s, 1);
    mpz_mul_2exp(s, s, e + (boundary ? 2 : 1));
    mpz_set_ui(high, boundary ? 2 : 1);
    mpz_set_ui(low, 1);
  }
  // k: the least integer with r + m+ <= s * 10^k, found from an estimate.
  auto fits = [&](int k) {
    mpz_add(t, r, high);
    mpz_ui_pow_ui(q, 10, static_cast<unsigned long>(k < 0 ? -k : k));
    if (k >= 0) {
      mpz_mul(q, q, s);
      return mpz_cmp(t, q) <= 0;
    }
    mpz_mul(t, t, q);
    return mpz_cmp(t, s) <= 0;
  };
  int k = static_cast<int>(std::ceil(std::log10(v)));
  while (!fits(k))
    ++k;
  while (fits(k - 1))
    --k;
  mpz_ui_pow_ui(q, 10, static_cast<unsigned long>(k < 0 ? -k : k));
  if (k >= 0) {
    mpz_mul(s, s, q);
  } else {
    mpz_mul(r, r, q);
    mpz_mul(high, high, q);
    mpz_mul(low, low, q);
  }
  DecimalDigits out;
  out.exponent = k;
  for (;;) {
    mpz_mul_ui(r, r, 10);
    mpz_fdiv_qr(q, r, r, s);
    auto digit = static_cast<int>(mpz_get_ui(q));
    mpz_mul_ui(high, high, 10);
    mpz_mul_ui(low, low, 10);
    bool isLow = mpz_cmp(r, low) < 0;
    mpz_add(t, r, high);
    bool isHigh = mpz_cmp(t, s) > 0;
    if (isLow && isHigh) {
      mpz_mul_2exp(t, r, 1);
      if (mpz_cmp(t, s) >= 0) ++digit;
    } else if (isHigh) {
      ++digit;
    }
    out.digits[static_cast<std::size_t>(out.count++)] = static_cast<char>('0' + digit);
    if (isLow || isHigh) break;
  }
  return out;
}

} // namespace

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

MatchResult<Token<double>> parseDoubleToken(const Text& text) {
  std::string_view s = text.view();
  const std::size_t n = s.size();
  std::size_t i = 0;
  bool negative = false;
  if (n != 0 && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  const std::size_t first = i;
  std::uint64_t mantissa = 0; // exact while at most 19 digits are read
  const DigitRun integer = readDigits(s, i, 0);
  i = integer.end;
  mantissa = integer.mantissa;
  const std::size_t intDigits = i - first;
  if (intDigits == 0) return MatchResult<Token<double>>::failed(text);
  std::size_t fracDigits = 0;
  if (i + 1 < n && s[i] == '.' && isDigit(s[i + 1])) {
    const std::size_t fracStart = ++i;
    const DigitRun fraction = readDigits(s, i, mantissa);
    i = fraction.end;
    mantissa = fraction.mantissa;
    fracDigits = i - fracStart;
  }
  std::uint64_t exponent = 0; // wraps around, like an integer token
  std::size_t exponentDigits = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    bool exponentNegative = false;
    if (j < n && (s[j] == '+' || s[j] == '-')) exponentNegative = s[j++] == '-';
    const std::size_t exponentStart = j;
    for (; j < n && isDigit(s[j]); ++j)
      exponent = exponent * 10 + digitValue(s[j]);
    exponentDigits = j - exponentStart;
    if (exponentDigits != 0) {
      if (exponentNegative) exponent = 0 - exponent;
      i = j;
    }
  }
  const auto signedExponent = static_cast<std::int64_t>(exponent);

  double magnitude = 0.0;
  bool exactZero = false;
  if (intDigits + fracDigits <= 19 && exponentDigits <= 18) {
    const std::int64_t scale = signedExponent - static_cast<std::int64_t>(fracDigits);
    if (mantissa == 0) {
      exactZero = true;
    } else if (mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      auto m = static_cast<double>(mantissa);
      magnitude = scale < 0 ? m / kExactPowersOfTen[-scale] : m * kExactPowersOfTen[scale];
    } else if (scale > detail::kLargestPowerOfFive) {
      magnitude = std::numeric_limits<double>::infinity(); // at least 10^309
    } else if (scale < detail::kSmallestPowerOfFive) {
      magnitude = 0.0; // below 10^19 * 10^-343, under half the least subnormal
    } else if (!multiplyByPowerOfTen(mantissa, static_cast<int>(scale), magnitude)) {
      magnitude = convertMagnitude(s.substr(first, i - first), intDigits, fracDigits,
                                   signedExponent, exponentDigits, exactZero);
    }
  } else {
    magnitude = convertMagnitude(s.substr(first, i - first), intDigits, fracDigits, signedExponent,
                                 exponentDigits, exactZero);
  }
  // An exact zero has no sign; a negative value that underflows keeps it.
  double value = exactZero ? 0.0 : (negative ? -magnitude : magnitude);
  return MatchResult<Token<double>>::matched({leftoverAfter(text, i), value});
}

DecimalDigits decimalDigits(double v) {
  // The shortest digits, which agree with the free-format ones except in the
  // cases that needsExactDigits finds. The text is d[.ddd]e(+|-)dd[d].
  char buffer[32];
  const char* end =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific).ptr;
  const char* e = end - 4;
  if (*e != 'e') --e;
  int exponent = 0;
  for (const char* c = e + 2; c < end; ++c)
    exponent = exponent * 10 + static_cast<int>(*c - '0');
  if (e[1] == '-') exponent = -exponent;
  DecimalDigits out;
  out.exponent = exponent + 1;
  out.digits[0] = buffer[0];
  out.count = e == buffer + 1 ? 1 : static_cast<int>(e - buffer) - 1;
  if (out.count > 1) std::copy(static_cast<const char*>(buffer + 2), e, out.digits.begin() + 1);
  // Ties and interval ends need 5^|p| to fit beside the mantissa and the
  // binary and decimal exponents to line up; most values fail that at once.
  const int p = exponent - (out.count - 1);
  const Binary b = decompose(v);
  if (p < -kMaxPowerOfFive || p > kMaxPowerOfFive || p < b.exponent - 60 || p > b.exponent + 56)
    return out;
  std::uint64_t digits = 0;
  for (int i = 0; i < out.count; ++i)
    digits = digits * 10 + digitValue(out.digits[static_cast<std::size_t>(i)]);
  if (needsExactDigits(digits, p, b)) return exactDecimalDigits(v);
  return out;
}

void appendDouble(std::string& out, double value) {
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  const bool negative = std::signbit(value);
  if (std::isinf(value)) {
    out.append(negative ? "-Infinity" : "Infinity");
    return;
  }
  if (value == 0.0) {
    out.append(negative ? "-0.0" : "0.0");
    return;
  }
  char buffer[48];
  char* p = buffer;
  if (negative) {
    *p++ = '-';
    value = -value;
  }
  DecimalDigits d = decimalDigits(value);
  const char* digits = d.digits.data();
  const int count = d.count;
  const int k = d.exponent;
  auto copy = [&p](const char* from, int length) {
    for (int j = 0; j < length; ++j)
      *p++ = from[j];
  };
  if (k >= 0 && k <= 7) {
    if (k == 0) {
      *p++ = '0';
      *p++ = '.';
      copy(digits, count);
    } else if (count <= k) {
      copy(digits, count);
      for (int j = count; j < k; ++j)
        *p++ = '0';
      *p++ = '.';
      *p++ = '0';
    } else {
      copy(digits, k);
      *p++ = '.';
      copy(digits + k, count - k);
    }
  } else {
    *p++ = digits[0];
    *p++ = '.';
    if (count == 1)
      *p++ = '0';
    else
      copy(digits + 1, count - 1);
    *p++ = 'e';
    p = std::to_chars(p, buffer + sizeof buffer, k - 1).ptr;
  }
  out.append(buffer, p);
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
