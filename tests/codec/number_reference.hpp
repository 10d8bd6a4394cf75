// Slow, exact references for the number codecs, for differential tests: the
// free-format digits computed step by step in GMP integers, and a correctly
// rounded reader built on MPFR with the binary64 exponent range.
//
//   EXPECT_EQ(decimalDigits(v), test::referenceDigits(v));
//   EXPECT_EQ(parseDoubleToken(text).value().value, test::referenceRead(text));
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gmp.h>
#include <mpfr.h>

#include "codec/number.hpp"

namespace quorvin::test {

/// Owns one GMP integer.
class Mpz {
public:
  Mpz() { mpz_init(z_); }
  explicit Mpz(unsigned long v) { mpz_init_set_ui(z_, v); }
  ~Mpz() { mpz_clear(z_); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  operator mpz_ptr() { return z_; }

private:
  mpz_t z_;
};

/// The free-format digits of v > 0, finite: the textbook loop with no shortcut.
inline DecimalDigits referenceDigits(double v) {
  int e2 = 0;
  double fraction = std::frexp(v, &e2); // v = fraction * 2^e2, 0.5 <= fraction < 1
  // Step 1: v = f * 2^e with 2^52 <= f < 2^53, or e = -1074 for subnormals.
  int e = e2 - 53;
  if (e < -1074) e = -1074;
  auto f = static_cast<std::uint64_t>(std::ldexp(fraction, e2 - e));
  const std::uint64_t hidden = std::uint64_t{1} << 52;

  // Step 2.
  Mpz r, s, mPlus, mMinus;
  auto pow2 = [](mpz_ptr z, int n) {
    mpz_set_ui(z, 1);
    mpz_mul_2exp(z, z, static_cast<mp_bitcnt_t>(n));
  };
  mpz_set_ui(r, f);
  if (e >= 0 && f == hidden) {
    mpz_mul_2exp(r, r, static_cast<mp_bitcnt_t>(e + 2));
    mpz_set_ui(s, 4);
    pow2(mPlus, e + 1);
    pow2(mMinus, e);
  } else if (e >= 0) {
    mpz_mul_2exp(r, r, static_cast<mp_bitcnt_t>(e + 1));
    mpz_set_ui(s, 2);
    pow2(mPlus, e);
    pow2(mMinus, e);
  } else if (e > -1074 && f == hidden) {
    mpz_mul_ui(r, r, 4);
    pow2(s, 2 - e);
    mpz_set_ui(mPlus, 2);
    mpz_set_ui(mMinus, 1);
  } else {
    mpz_mul_ui(r, r, 2);
    pow2(s, 1 - e);
    mpz_set_ui(mPlus, 1);
    mpz_set_ui(mMinus, 1);
  }

  // Step 3: the least k with r + m+ <= s * 10^k, by walking from an estimate.
  Mpz top, scaled, power;
  mpz_add(top, r, mPlus);
  auto fits = [&](int k) {
    mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::abs(k)));
    if (k >= 0) {
      mpz_mul(scaled, s, power);
      return mpz_cmp(top, scaled) <= 0;
    }
    mpz_mul(scaled, top, power);
    return mpz_cmp(scaled, s) <= 0;
  };
  int k = static_cast<int>(std::floor(std::log10(v)));
  while (!fits(k))
    ++k;
  while (fits(k - 1))
    --k;

  // Step 4.
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::abs(k)));
  if (k >= 0) {
    mpz_mul(s, s, power);
  } else {
    mpz_mul(r, r, power);
    mpz_mul(mPlus, mPlus, power);
    mpz_mul(mMinus, mMinus, power);
  }

  // Step 5.
  DecimalDigits out;
  out.exponent = k;
  Mpz d, twice, sum;
  for (;;) {
    mpz_mul_ui(r, r, 10);
    mpz_fdiv_qr(d, r, r, s);
    mpz_mul_ui(mPlus, mPlus, 10);
    mpz_mul_ui(mMinus, mMinus, 10);
    mpz_add(sum, r, mPlus);
    bool low = mpz_cmp(r, mMinus) < 0;
    bool high = mpz_cmp(sum, s) > 0;
    auto digit = mpz_get_ui(d);
    if (low && high) {
      mpz_mul_ui(twice, r, 2);
      if (mpz_cmp(twice, s) >= 0) ++digit;
    } else if (high) {
      ++digit;
    }
    out.digits.at(static_cast<std::size_t>(out.count++)) = static_cast<char>('0' + digit);
    if (low || high) return out;
  }
}

/// The value of a number text of the form sign, digits, optional fraction,
/// optional exponent (already checked), rounded once by MPFR in binary64.
inline double referenceRead(std::string_view number) {
  std::size_t i = 0;
  bool negative = false;
  if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
  std::string digits;
  std::int64_t pointShift = 0; // digits before the point
  bool inFraction = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      inFraction = true;
    } else {
      digits.push_back(number[i]);
      if (!inFraction) ++pointShift;
    }
  }
  std::uint64_t exponent = 0;
  if (i < number.size()) {
    ++i;
    bool exponentNegative = false;
    if (number[i] == '+' || number[i] == '-') exponentNegative = number[i++] == '-';
    for (; i < number.size(); ++i)
      exponent = exponent * 10 + static_cast<std::uint64_t>(number[i] - '0');
    if (exponentNegative) exponent = 0 - exponent;
  }
  auto firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return 0.0;
  digits.erase(0, firstNonZero);
  __extension__ using Int128 = __int128;
  Int128 position = Int128{pointShift} - static_cast<Int128>(firstNonZero) +
                    Int128{static_cast<std::int64_t>(exponent)};
  double magnitude = 0;
  if (position > 400) {
    magnitude = INFINITY;
  } else if (position >= -400) {
    std::string text = "0." + digits + "e" + std::to_string(static_cast<long long>(position));
    mpfr_exp_t oldMin = mpfr_get_emin(), oldMax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x;
    mpfr_init2(x, 53);
    int ternary = mpfr_strtofr(x, text.c_str(), nullptr, 10, MPFR_RNDN);
    ternary = mpfr_check_range(x, ternary, MPFR_RNDN);
    mpfr_subnormalize(x, ternary, MPFR_RNDN);
    magnitude = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(x);
    mpfr_set_emin(oldMin);
    mpfr_set_emax(oldMax);
  }
  return negative ? -magnitude : magnitude;
}

} // namespace quorvin::test
