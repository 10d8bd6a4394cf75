// Slow, exact references for the number codecs, independent of the code they
// check: the defining properties of the free-format digits tested in GMP
// integers, and a correctly rounded reader built on MPFR with the binary64
// exponent range.
//
//   EXPECT_EQ(test::freeFormatViolation(v, decimalDigits(v)), "");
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

/// Why `d` is not the free-format decimal of v > 0 (finite), or "" when it
/// is. That decimal D * 10^p, written 0.d1...dm * 10^k, is defined by:
/// - it lies strictly inside the rounding interval of v, which reaches half
///   the spacing of the doubles on each side of v (a quarter below a power of
///   two, where the spacing below halves);
/// - no decimal with fewer digits does: no multiple of 10^(p+1) is inside;
/// - it is the closest to v of the decimals of its length inside, and of two
///   equally close ones the larger.
inline std::string freeFormatViolation(double v, const DecimalDigits& d) {
  const std::string_view digits = d.view();
  if (digits.empty() || digits.front() == '0' || digits.back() == '0' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return "not a digit string without leading or trailing zeros";
  int e2 = 0;
  const double fraction = std::frexp(v, &e2); // v = fraction * 2^e2, 0.5 <= fraction < 1
  const int e = std::max(e2 - 53, -1074);     // v = f * 2^e
  const auto f = static_cast<std::uint64_t>(std::ldexp(fraction, e2 - e));
  const bool narrowBelow = f == (std::uint64_t{1} << 52) && e > -1074;
  const int p = d.exponent - static_cast<int>(digits.size());

  // Everything times 2^(2 - e) (when e < 2) and 10^-p (when p < 0), so that
  // v, the ends, 10^p and 10^(p+1) are integers.
  const auto twos = static_cast<mp_bitcnt_t>(e < 2 ? 2 - e : 0);
  const auto tens = static_cast<unsigned long>(p < 0 ? -p : 0);
  Mpz scaledV, below, above, unit, shorterUnit, candidate, low, high, t, u;
  auto scale = [&](mpz_ptr z, int powerOfTwo) { // z * 2^powerOfTwo, scaled
    mpz_mul_2exp(z, z, static_cast<mp_bitcnt_t>(powerOfTwo + static_cast<int>(twos)));
    mpz_ui_pow_ui(t, 10, tens);
    mpz_mul(z, z, t);
  };
  mpz_set_ui(scaledV, f);
  scale(scaledV, e);
  mpz_set_ui(below, 1);
  scale(below, narrowBelow ? e - 2 : e - 1);
  mpz_set_ui(above, 1);
  scale(above, e - 1);
  mpz_sub(low, scaledV, below);
  mpz_add(high, scaledV, above);
  mpz_ui_pow_ui(unit, 10, static_cast<unsigned long>(p < 0 ? 0 : p)); // 10^p, scaled
  mpz_mul_2exp(unit, unit, twos);
  mpz_mul_ui(shorterUnit, unit, 10);
  auto inside = [&](mpz_ptr n, mpz_ptr step) { // n * step strictly inside
    mpz_mul(u, n, step);
    return mpz_cmp(u, low) > 0 && mpz_cmp(u, high) < 0;
  };

  mpz_set_str(candidate, std::string(digits).c_str(), 10);
  if (!inside(candidate, unit)) return "outside the open rounding interval";
  Mpz floorShorter, floorSame;
  mpz_fdiv_q(floorShorter, scaledV, shorterUnit);
  if (inside(floorShorter, shorterUnit)) return "a shorter decimal below is inside";
  mpz_add_ui(floorShorter, floorShorter, 1);
  if (inside(floorShorter, shorterUnit)) return "a shorter decimal above is inside";
  // The closest of this length is floor(v / 10^p) or the next one up.
  mpz_fdiv_q(floorSame, scaledV, unit);
  mpz_sub(t, candidate, floorSame);
  const mpz_ptr step = t;
  if (mpz_cmp_ui(step, 1) > 0 || mpz_sgn(step) < 0) return "not next to v at its length";
  const bool tookAbove = mpz_cmp_ui(step, 1) == 0;
  Mpz other, distance, otherDistance;
  if (tookAbove)
    mpz_set(other, floorSame);
  else
    mpz_add_ui(other, floorSame, 1);
  if (!inside(other, unit)) return "";
  mpz_mul(t, candidate, unit);
  mpz_sub(distance, t, scaledV);
  mpz_abs(distance, distance);
  mpz_mul(t, other, unit);
  mpz_sub(otherDistance, t, scaledV);
  mpz_abs(otherDistance, otherDistance);
  const int order = mpz_cmp(distance, otherDistance);
  if (order > 0) return "not the closest of its length";
  if (order == 0 && !tookAbove) return "a tie that did not go up";
  return "";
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
