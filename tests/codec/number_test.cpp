/*
 * Tests the integer and double token codecs: how they read a sign, digits, fraction and exponent
 * with 64-bit wraparound and a leftover, how they write and rebuild text, and the free-format
 * digits behind the double writer. Exact references check every result. GMP checks the power and
 * logarithm tables and the digit properties, and an MPFR reader checks every double read.
 * Differential sweeps run over random bit patterns, systematic edge classes, random texts and
 * halfway texts. The larger sweeps are spread across threads, and any failure is replayed on the
 * main thread through checkDouble so that gtest reports it.
 */
#include "codec/number.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codec/detail/powers_of_five.hpp"
#include "codec/detail/slow_paths.hpp"
#include "codec/number_reference.hpp"
#include "support/codec_testing.hpp"

namespace quorvin {
namespace {

using namespace testing;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Results are compared as bit patterns so that 0.0 and -0.0, which == treats as equal, are told
// apart.
std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }
double fromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// ---------------------------------------------------------------- integers

struct IntReadCase {
  std::string_view text;
  std::int64_t value;
  // In the cases, {} is an absent leftover and "" a present empty one.
  ExpectedLeftover leftover;
};

TEST(IntToken, ReadsSignDigitsAndLeftover) {
  // Digits build up modulo 2^64 and are then taken as int64: 2^63 becomes the minimum, 2^64 + 1
  // becomes 1, and the negation of 2^64 - 1 is also 1. Leading zeros of any count are skipped.
  const IntReadCase cases[] = {
      {"0", 0, {}},
      {"007", 7, {}},
      {"+5", 5, {}},
      {"-5", -5, {}},
      {"5 ", 5, " "},
      {"12abc", 12, "abc"},
      {"1.5", 1, ".5"},
      {"-0", 0, {}},
      {"42\t7", 42, "\t7"},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), {}},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::min(), {}},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), {}},
      {"18446744073709551617", 1, {}},
      {"-18446744073709551615", 1, {}},
      {"00000000000000000000000000012", 12, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parseIntToken(c.text);
    ASSERT_TRUE(result.isMatched());
    EXPECT_EQ(result.value().value, c.value);
    EXPECT_EQ(result.value().leftover, toLeftover(c.leftover));
  }
}

TEST(IntToken, FailsWithItsInputWhenNoDigitFollowsTheSign) {
  // Leading whitespace is not skipped, and only the bytes '0' to '9' count as digits.
  for (std::string_view text : {"", "+", "-", "+-5", "--5", " 5", "five", "\xD9\xA3", "+x1"}) {
    SCOPED_TRACE(text);
    // A failure hands back the whole input, unconsumed.
    expectFailedWithInput(parseIntToken(text), text);
  }
}

TEST(IntToken, WritesDecimalThenTheLeftover) {
  const struct {
    std::int64_t value;
    ExpectedLeftover leftover;
    std::string_view text;
  } cases[] = {
      {0, {}, "0"},
      {7, {}, "7"},
      {-5, {}, "-5"},
      {std::numeric_limits<std::int64_t>::max(), {}, "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), {}, "-9223372036854775808"},
      {12, "", "12"},
      {12, "\tx", "12\tx"},
  };
  for (const auto& c : cases) {
    // The three ways to write must agree, and buildTo appends after the text already in out rather
    // than replacing it.
    EXPECT_EQ(renderIntToken(toLeftover(c.leftover), c.value), c.text);
    EXPECT_EQ(renderIntToken(Token<std::int64_t>{toLeftover(c.leftover), c.value}), c.text);
    std::string out = "a|";
    intToken.buildTo(out, c.value, toLeftover(c.leftover));
    EXPECT_EQ(out, "a|" + std::string(c.text));
  }
}

// A value codec built on a token rejects trailing characters with the token's
// build of what it read: the number as written back, then the rest.
TEST(NumberTokens, RebuildWhatTheyReadForAFailureValue) {
  const struct {
    std::string_view text;
    std::string_view rebuilt;
  } ints[] = {{"+012x", "12x"}, {"-0x", "0x"}, {"7 ", "7 "}};
  for (const auto& c : ints) {
    auto result = intToken.match(c.text);
    ASSERT_TRUE(result.isMatched()) << c.text;
    // The rebuilt text is the value as written back, so "+012" comes back as "12" and "-0" as "0".
    EXPECT_EQ(build(intToken, result.value()), c.rebuilt);
  }
  const struct {
    std::string_view text;
    std::string_view rebuilt;
  } doubles[] = {{"5.50x", "5.5x"}, {"1e2x", "100.0x"}, {"-0.0x", "0.0x"}, {"1.5 ", "1.5 "}};
  for (const auto& c : doubles) {
    auto result = doubleToken.match(c.text);
    ASSERT_TRUE(result.isMatched()) << c.text;
    // "-0.0" reads as positive zero, so it rebuilds as "0.0". "1e2" comes back in the writer's
    // layout as "100.0".
    EXPECT_EQ(build(doubleToken, result.value()), c.rebuilt);
  }
  // Both codecs must satisfy the TokenCodec concept, which is checked at compile time.
  static_assert(TokenCodec<IntToken> && TokenCodec<DoubleToken>);
}

// ---------------------------------------------------------- reading doubles

struct DoubleReadCase {
  std::string_view text;
  double value;
  ExpectedLeftover leftover;
};

TEST(DoubleToken, ReadsTheGrammarAndRoundsOnce) {
  // An exponent or fraction with no digit after it stays in the leftover ("5." leaves "."). Zero
  // texts read as +0.0 even with '-', but a nonzero text that underflows keeps its sign. The ties
  // 2^53 + 1 and 2^53 + 3 round to the even neighbours. Texts just above and below half the
  // smallest subnormal go to it and to zero. The decimal exponent wraps like an integer token:
  // 2^64 + 1 is 1, so "1e18446744073709551617" is 10.0, and 2^63 wraps to a huge negative
  // exponent, giving 0.0.
  const DoubleReadCase cases[] = {
      {"1", 1.0, {}},
      {"+1", 1.0, {}},
      {"1.0", 1.0, {}},
      {"1e0", 1.0, {}},
      {"10e-1", 1.0, {}},
      {"0.1e1", 1.0, {}},
      {"1E3", 1000.0, {}},
      {"1e3", 1000.0, {}},
      {"1e+3", 1000.0, {}},
      {"007.50", 7.5, {}},
      {"2.5e-3", 0.0025, {}},
      {"-5.4321", -5.4321, {}},
      {"5.", 5.0, "."},
      {"5.e3", 5.0, ".e3"},
      {"1e", 1.0, "e"},
      {"1e+", 1.0, "e+"},
      {"1e-x", 1.0, "e-x"},
      {"1.5ex", 1.5, "ex"},
      {"1.5 ", 1.5, " "},
      {"1.5.5", 1.5, ".5"},
      {"1e5e5", 1e5, "e5"},
      {"0.1", 0.1, {}},
      {"9007199254740993", 9007199254740992.0, {}},
      {"9007199254740995", 9007199254740996.0, {}},
      {"0.30000000000000004", 0.30000000000000004, {}},
      {"123456789012345678901234567890", 1.2345678901234568e29, {}},
      {"4.9406564584124654e-324", fromBits(1), {}},
      {"2.4703282292062328e-324", fromBits(1), {}},
      {"2.2250738585072011e-308", fromBits(0x000FFFFFFFFFFFFF), {}},
      {"1.7976931348623157e308", std::numeric_limits<double>::max(), {}},
      {"1.7976931348623158e308", std::numeric_limits<double>::max(), {}},
      {"-0", 0.0, {}},
      {"-0.0", 0.0, {}},
      {"-0e3", 0.0, {}},
      {"-000.000e-99999999999999", 0.0, {}},
      {"-1e-400", -0.0, {}},
      {"1e-400", 0.0, {}},
      {"2.4703282292062327e-324", 0.0, {}},
      {"-2.4703282292062327e-324", -0.0, {}},
      {"1e400", kInf, {}},
      {"-1e400", -kInf, {}},
      {"1.7976931348623159e308", kInf, {}},
      // The exponent wraps around in 64 bits like an integer token.
      {"1e18446744073709551617", 10.0, {}},
      {"1e-18446744073709551615", 10.0, {}},
      {"1e9223372036854775808", 0.0, {}},
      {"-1e9223372036854775808", -0.0, {}},
      {"1e999999999", kInf, {}},
      {"1e-999999999", 0.0, {}},
      {"-1e-999999999", -0.0, {}},
      {"1e-999999999x", 0.0, "x"},
      {"0.00000000000000000000000000000000000000001e999999999", kInf, {}},
      {"100000000000000000000000000000e-1000000000", 0.0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parseDoubleToken(c.text);
    ASSERT_TRUE(result.isMatched());
    EXPECT_EQ(bitsOf(result.value().value), bitsOf(c.value)) << result.value().value;
    EXPECT_EQ(result.value().leftover, toLeftover(c.leftover));
  }
}

TEST(DoubleToken, FailsWithItsInputWithoutALeadingDigit) {
  // The writer emits "NaN" and "Infinity", but the reader fails on them, as it does on a fraction
  // with no integer digit.
  for (std::string_view text : {".5", "-.5", "+", "-", "e5", "NaN", "nan", "Infinity", "inf",
                                "-inf", " 1", "", "+-1", "x1", "\xD9\xA3"}) {
    SCOPED_TRACE(text);
    expectFailedWithInput(parseDoubleToken(text), text);
  }
}

// Long texts go past the 19 digits that fit a 64-bit integer; the digits far
// beyond the 17th still decide a rounding that is nearly a tie.
TEST(DoubleToken, ReadsLongTextsExactly) {
  // 400 zeros put every digit far beyond 64 bits. "9007199254740993" followed by zeros is exactly
  // the tie 2^53 + 1, which goes to the even 2^53, and one more nonzero digit far below tips it to
  // 2^53 + 2.
  const std::string zeros(400, '0');
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"0." + zeros + "1e401", 1.0},
      {"1" + zeros + "e-400", 1.0},
      {"9007199254740993" + zeros + "e-400", 9007199254740992.0},
      {"9007199254740993" + zeros + "1e-401", 9007199254740994.0},
      {"0." + zeros + "e999", 0.0},
      {"1." + zeros + "1", 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = parseDoubleToken(std::string_view(c.text));
    ASSERT_TRUE(result.isMatched());
    EXPECT_EQ(bitsOf(result.value().value), bitsOf(c.value));
    EXPECT_TRUE(result.value().leftover.isAbsent());
  }
}

// ---------------------------------------------------------- writing doubles

struct DoubleWriteCase {
  double value;
  std::string_view text;
};

TEST(DoubleToken, WritesTheLayout) {
  // Zero, and magnitudes from 0.1 up to below 1e7, are written in fixed notation with at least one
  // fraction digit. The rest use d.ddd followed by e and the exponent, with ".0" after a single
  // digit, as in 0.099 giving "9.9e-2" and 1e7 giving "1.0e7". The digits are decimalDigits'
  // free-format ones. NaN of either sign is "NaN".
  const DoubleWriteCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {100.0, "100.0"},
      {2.5, "2.5"},
      {-3.75, "-3.75"},
      {123.0, "123.0"},
      {0.1, "0.1"},
      {0.12, "0.12"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.099, "9.9e-2"},
      {0.05, "5.0e-2"},
      {0.01, "1.0e-2"},
      {1.0e-5, "1.0e-5"},
      {123456.7, "123456.7"},
      {1234567.0, "1234567.0"},
      {9999999.0, "9999999.0"},
      {9999999.999999998, "9999999.999999998"},
      {1.0e7, "1.0e7"},
      {12345678.9, "1.23456789e7"},
      {1.0e16, "1.0e16"},
      {9007199254740992.0, "9.007199254740992e15"},
      {std::nextafter(0.1, 0.0), "9.999999999999999e-2"},
      {fromBits(1), "5.0e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157e308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {std::ldexp(1.0, -25), "2.9802322387695313e-8"},
      {3.092535278770144e18, "3.0925352787701443e18"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(renderDoubleToken(Leftover::absent(), c.value), c.text);
  }
}

TEST(DoubleToken, AppendsThePresentLeftover) {
  // A present empty leftover adds nothing, and any other leftover follows the number verbatim.
  EXPECT_EQ(renderDoubleToken(Leftover::present(""), 2.5), "2.5");
  EXPECT_EQ(renderDoubleToken(Leftover::present("\t1\n"), -0.0), "-0.0\t1\n");
  EXPECT_EQ(renderDoubleToken(Token<double>{Leftover::present("x"), 1e300}), "1.0e300x");
  std::string out = "row\t";
  // buildTo appends to out and keeps the "row\t" already there.
  doubleToken.buildTo(out, 7.25, Leftover::present("\tnext"));
  EXPECT_EQ(out, "row\t7.25\tnext");
}

// The inputs on which free-format and shortest-digit printers part: an exact
// tie in the last digit, and a shortest text on an end of the interval.
TEST(DecimalDigits, KeepsTheFreeFormatRulesWhereShortestPrintersDiffer) {
  // The value is 0.d1...dm * 10^exponent, so 1.0 is "1" with exponent 1. 2^-25 lies exactly
  // between ...312 and ...313 at 17 digits, and the larger is kept. For 3.092535278770144e18, the
  // 16-digit text sits on the lower end of the open interval, so 17 digits are needed.
  const struct {
    double value;
    std::string_view digits;
    int exponent;
  } cases[] = {
      {std::ldexp(1.0, -25), "29802322387695313", -7},
      {3.092535278770144e18, "30925352787701443", 19},
      {5e-324, "5", -323},
      {1.0, "1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    DecimalDigits d = decimalDigits(c.value);
    EXPECT_EQ(d.view(), c.digits);
    EXPECT_EQ(d.exponent, c.exponent);
    EXPECT_EQ(test::freeFormatViolation(c.value, d), "");
  }
}

// ------------------------------------------------ table and logarithm estimates

// a * 10^x against b * 2^y, exactly: -1, 0 or 1.
int comparePowers(unsigned long a, int x, unsigned long b, int y) {
  test::Mpz left(a), right(b), power;
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(std::abs(x)));
  mpz_mul(x >= 0 ? left : right, x >= 0 ? left : right, power);
  mpz_mul_2exp(y >= 0 ? right : left, y >= 0 ? right : left, static_cast<mp_bitcnt_t>(std::abs(y)));
  const int order = mpz_cmp(left, right);
  return (order > 0) - (order < 0);
}

TEST(NumberTables, LogarithmEstimatesAreExactOverTheirRange) {
  // Each estimate must be the exact floor: the power it names may not exceed its target, and the
  // next one up must. For q = 10, 2^10 = 1024 gives k = 3.
  for (int q = -1100; q < 1000; ++q) {
    SCOPED_TRACE(q);
    const int k = detail::floorLog10PowerOfTwo(q); // 10^k <= 2^q < 10^(k+1)
    EXPECT_LE(comparePowers(1, k, 1, q), 0);
    EXPECT_GT(comparePowers(1, k + 1, 1, q), 0);
    const int k3 = detail::floorLog10ThreeQuartersPowerOfTwo(q); // 10^k <= 3 * 2^(q-2) < ...
    EXPECT_LE(comparePowers(1, k3, 3, q - 2), 0);
    EXPECT_GT(comparePowers(1, k3 + 1, 3, q - 2), 0);
  }
  for (int j = -360; j < 360; ++j) {
    SCOPED_TRACE(j);
    // 5^j is compared as 10^j against 2^(e+j), since 10^j = 5^j * 2^j, which keeps negative j in
    // integers.
    const int e = detail::floorLog2PowerOfFive(j); // 2^e <= 5^j < 2^(e+1), as 10^j vs 2^(e+j)
    EXPECT_GE(comparePowers(1, j, 1, e + j), 0);
    EXPECT_LT(comparePowers(1, j, 1, e + j + 1), 0);
  }
}

TEST(NumberTables, EveryPowerOfFiveIsItsSignificandRoundedUp) {
  test::Mpz power, expected, entry, remainder;
  // Each entry is 5^j scaled by 2^(127 - e) so that its top bit is bit 127, rounded up. When 127 -
  // e is negative, the code divides and rounds up instead. A negative j gives 2^(127 - e) / 5^-j,
  // also rounded up.
  for (int j = detail::kSmallestPowerOfFive; j <= detail::kLargestPowerOfFive; ++j) {
    SCOPED_TRACE(j);
    // ceil(5^j * 2^(127 - e)) with 2^e <= 5^j < 2^(e+1).
    const int e = detail::floorLog2PowerOfFive(j);
    mpz_ui_pow_ui(power, 5, static_cast<unsigned long>(std::abs(j)));
    if (j >= 0) {
      if (127 - e >= 0) {
        mpz_mul_2exp(expected, power, static_cast<mp_bitcnt_t>(127 - e));
      } else {
        mpz_cdiv_q_2exp(expected, power, static_cast<mp_bitcnt_t>(e - 127));
      }
    } else {
      mpz_set_ui(expected, 1);
      mpz_mul_2exp(expected, expected, static_cast<mp_bitcnt_t>(127 - e));
      mpz_cdiv_q(expected, expected, power);
    }
    const detail::Uint128 value = detail::powerOfFive(j);
    // The 128-bit entry is rebuilt as its high 64 bits shifted up, plus its low 64 bits.
    mpz_set_ui(entry, static_cast<unsigned long>(value >> 64));
    mpz_mul_2exp(entry, entry, 64);
    mpz_add_ui(entry, entry, static_cast<unsigned long>(value & ~std::uint64_t{0}));
    EXPECT_EQ(mpz_cmp(entry, expected), 0);
  }
  // The entries taken as exact are those of the powers that fit 128 bits.
  mpz_ui_pow_ui(power, 5, detail::kLargestExactPowerOfFive);
  EXPECT_LE(mpz_sizeinbase(power, 2), 128u);
  mpz_mul_ui(power, power, 5);
  EXPECT_GT(mpz_sizeinbase(power, 2), 128u);
}

// Digit runs of every length, ending the text or followed by more, in texts
// stored at their exact size, so that the sanitizers see any read past them.
TEST(NumberTokens, ReadDigitRunsOfEveryLengthAnywhereInTheText) {
  std::mt19937_64 random(11);
  auto digits = [&random](int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += static_cast<char>('0' + random() % 10);
    return out;
  };
  // For each of the 20 * 21 * 3 length and suffix combinations, a fresh random number is built.
  for (int intLength = 1; intLength <= 20; ++intLength) {
    for (int fracLength = 0; fracLength <= 20; ++fracLength) {
      for (std::string_view suffix : {"", "x", "\t12345678"}) {
        const std::string integerDigits = digits(intLength);
        std::string number = integerDigits;
        if (fracLength != 0) number += "." + digits(fracLength);
        // Half of the numbers get a negative exponent of one to three digits.
        if (random() % 2 != 0) number += "e-" + digits(1 + static_cast<int>(random() % 3));
        const std::string text = number + std::string(suffix);
        SCOPED_TRACE(text);
        // The copy has no terminator and no spare capacity, so any read past the view runs off the
        // heap block.
        const auto storage = std::make_unique<char[]>(text.size());
        std::memcpy(storage.get(), text.data(), text.size());
        const std::string_view view(storage.get(), text.size());

        auto real = parseDoubleToken(view);
        ASSERT_TRUE(real.isMatched());
        // The reference reads the number alone, without the suffix.
        EXPECT_EQ(bitsOf(real.value().value), bitsOf(test::referenceRead(number)));
        EXPECT_EQ(real.value().leftover,
                  toLeftover(suffix.empty() ? std::nullopt : std::optional(suffix)));

        // The expected integer wraps modulo 2^64 like the token, and its leftover starts at the
        // '.', 'e' or suffix after the integer digits.
        std::uint64_t wrapped = 0;
        for (char c : integerDigits)
          wrapped = wrapped * 10 + static_cast<std::uint64_t>(c - '0');
        auto integer = parseIntToken(view);
        ASSERT_TRUE(integer.isMatched());
        EXPECT_EQ(integer.value().value, static_cast<std::int64_t>(wrapped));
        const std::string_view rest = view.substr(integerDigits.size());
        EXPECT_EQ(integer.value().leftover,
                  toLeftover(rest.empty() ? std::nullopt : std::optional(rest)));
      }
    }
  }
}

// The reference must reject digits that break each defining property, or
// every check against it would pass vacuously.
TEST(DecimalDigits, TheReferenceRejectsEachBrokenProperty) {
  // Each case breaks one property, and the reference's message must name it. 0.3 with 17
  // nines-heavy digits lies inside the interval, but so does the one-digit 0.3. "10" fails on its
  // trailing zero before any arithmetic.
  const struct {
    double value;
    std::string_view digits;
    int exponent;
    std::string_view violation;
  } cases[] = {
      // The 16-digit shortest text, exactly on the lower end.
      {3.092535278770144e18, "3092535278770144", 19, "outside"},
      {0.3, "29999999999999999", 0, "shorter"},
      // 3 * 2^-27 = 2.2351741790771484375e-8: three 17-digit decimals are inside.
      {std::ldexp(3.0, -27), "22351741790771485", -7, "not the closest"},
      {std::ldexp(3.0, -27), "22351741790771483", -7, "not next to v"},
      // 2^-25 = 2.98023223876953125e-8: a tie.
      {std::ldexp(1.0, -25), "29802322387695312", -7, "did not go up"},
      {1.0, "10", 2, "trailing zeros"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    // A DecimalDigits is filled in by hand (digits, count and exponent) so that digits
    // decimalDigits would never give can be passed in.
    DecimalDigits d;
    std::copy(c.digits.begin(), c.digits.end(), d.digits.begin());
    d.count = static_cast<int>(c.digits.size());
    d.exponent = c.exponent;
    EXPECT_NE(test::freeFormatViolation(c.value, d).find(c.violation), std::string::npos)
        << test::freeFormatViolation(c.value, d);
  }
}

// ---------------------------------------------- differential and round trip

// Checks the digits against their defining properties and the written text
// against the reader, for one positive finite value.
void checkDouble(double v) {
  // The reference needs a positive finite v. The round trip then covers both signs.
  const DecimalDigits d = decimalDigits(v);
  ASSERT_EQ(test::freeFormatViolation(v, d), "")
      << std::hexfloat << v << ": " << d.view() << " e" << d.exponent;
  for (double x : {v, -v}) {
    std::string text = renderDoubleToken(Leftover::absent(), x);
    auto back = parseDoubleToken(std::string_view(text));
    ASSERT_TRUE(back.isMatched()) << text;
    ASSERT_EQ(bitsOf(back.value().value), bitsOf(x)) << text;
    ASSERT_TRUE(back.value().leftover.isAbsent()) << text;
  }
}

// Random bit patterns cover the whole exponent range uniformly; the sanitizer
// build runs fewer of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomPatterns = 50'000;
#else
constexpr int kRandomPatterns = 1'000'000;
#endif

// Whether v's digits have their defining properties and its texts read back;
// the form for worker threads, which must not use the test assertions.
bool agrees(double v) {
  // The digit properties are checked first, then the written text of v and of -v must read back to
  // the same bits with nothing left over.
  if (!test::freeFormatViolation(v, decimalDigits(v)).empty()) return false;
  for (double x : {v, -v}) {
    std::string text = renderDoubleToken(Leftover::absent(), x);
    auto back = parseDoubleToken(std::string_view(text));
    if (!back.isMatched() || bitsOf(back.value().value) != bitsOf(x) ||
        back.value().leftover.isPresent())
      return false;
  }
  return true;
}

// Checks `count` random bit patterns, seeded by shard, on all cores; on a
// mismatch, checkDouble reports the first one found.
void sweepRandomPatterns(std::uint64_t seed, std::int64_t count) {
  // hardware_concurrency may return 0, so at least one shard runs.
  const unsigned shards = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::optional<double>> firstFailure(shards);
  std::vector<std::thread> workers;
  for (unsigned shard = 0; shard < shards; ++shard) {
    // Each worker writes only its own slot of firstFailure, so no lock is taken. The rest is
    // captured by value.
    workers.emplace_back([=, &firstFailure] {
      std::mt19937_64 random(seed + shard);
      // Shards take every shards-th index with their own generator seeded seed + shard, so the
      // patterns drawn depend on the core count.
      for (std::int64_t i = shard; i < count; i += shards) {
        // fabs clears the sign. NaN, infinities and zeros are skipped, so they use up an index
        // without a check.
        double v = std::fabs(fromBits(random()));
        if (!std::isfinite(v) || v == 0.0 || agrees(v)) continue;
        firstFailure[shard] = v;
        return;
      }
    });
  }
  for (auto& worker : workers)
    worker.join();
  for (const auto& failure : firstFailure)
    if (failure) checkDouble(*failure);
}

// Checks `values` on all cores; on a failure, checkDouble and the exact
// fallback's digits report the first one found.
template <class Check> void checkInParallel(const std::vector<double>& values, Check check) {
  const std::size_t shards = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::optional<double>> firstFailure(shards);
  std::vector<std::thread> workers;
  for (std::size_t shard = 0; shard < shards; ++shard) {
    workers.emplace_back([=, &values, &firstFailure] {
      for (std::size_t i = shard; i < values.size(); i += shards) {
        if (check(values[i])) continue;
        firstFailure[shard] = values[i];
        return;
      }
    });
  }
  for (auto& worker : workers)
    worker.join();
  for (const auto& failure : firstFailure) {
    if (!failure) continue;
    checkDouble(*failure);
    // The exact fallback's digits are compared too, to show whether the fast path or the fallback
    // disagrees.
    EXPECT_EQ(detail::exactDecimalDigits(*failure), decimalDigits(*failure))
        << std::hexfloat << *failure;
  }
}

TEST(DoubleDifferential, RandomBitPatternsGetTheFreeFormatDigitsAndReadBack) {
  sweepRandomPatterns(20240611, kRandomPatterns);
}

// Powers of two and ten with their neighbours, the subnormal range and its
// border, the top of the range, the fixed-layout borders, the integers around
// 2^52 and 2^53, and short dyadic rationals: the only candidates for ties and
// exact interval ends.
std::vector<double> systematicValues() {
  std::vector<double> values;
  // Neighbours that are zero or infinite are dropped, keeping every value positive and finite as
  // the reference needs.
  auto withNeighbours = [&values](double v) {
    for (double x : {std::nextafter(v, 0.0), v, std::nextafter(v, kInf)})
      if (x > 0 && std::isfinite(x)) values.push_back(x);
  };
  for (int e = -1074; e <= 1023; ++e)
    withNeighbours(std::ldexp(1.0, e));
  for (int e = -323; e <= 308; ++e)
    withNeighbours(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  // The 1999 smallest subnormals, then 1000 patterns each side of the smallest normal, then the
  // 1001 largest doubles up to the maximum.
  for (std::uint64_t bits = 1; bits < 2000; ++bits)
    values.push_back(fromBits(bits));
  for (std::uint64_t bits = 0x000FFFFFFFFFFFFF - 1000; bits <= 0x0010000000000000 + 1000; ++bits)
    values.push_back(fromBits(bits));
  for (std::uint64_t bits = 0x7FEFFFFFFFFFFFFF - 1000; bits <= 0x7FEFFFFFFFFFFFFF; ++bits)
    values.push_back(fromBits(bits));
  // 2000 consecutive doubles starting 1000 steps below 0.1 and below 1e7, the two borders of the
  // fixed layout.
  for (double v : {0.1, 1e7}) {
    double x = v;
    for (int i = 0; i < 1000; ++i)
      x = std::nextafter(x, 0.0);
    for (int i = 0; i < 2000; ++i, x = std::nextafter(x, kInf))
      values.push_back(x);
  }
  // Integers within 2000 of 2^53 and 2^52. Above 2^53, odd offsets round to an even neighbour, so
  // some values repeat.
  for (double base : {9007199254740992.0, 4503599627370496.0}) {
    for (int d = -2000; d <= 2000; ++d)
      values.push_back(base + d);
  }
  // Odd m below 4096 times 2^e for e in [-80, 80]: dyadic rationals with short decimal expansions,
  // where ties can occur.
  for (int e = -80; e <= 80; ++e)
    for (int m = 1; m < 4096; m += 2)
      withNeighbours(std::ldexp(static_cast<double>(m), e));
  return values;
}

TEST(DoubleDifferential, SystematicClassesGetTheFreeFormatDigitsAndReadBack) {
  checkInParallel(systematicValues(), agrees);
}

// Hardly any double reaches the exact fallback of the writer, so it is run on
// its own here: it must give the same digits wherever it is used.
TEST(DoubleDifferential, TheExactFallbackGivesTheSameDigits) {
  std::vector<double> values = systematicValues();
  std::mt19937_64 random(31);
  // Pads with random positive finite values up to the next multiple of 100000. For example,
  // 1234567 systematic values gain 65433 more.
  while (values.size() % 100'000 != 0) {
    const double v = std::fabs(fromBits(random()));
    if (std::isfinite(v) && v != 0.0) values.push_back(v);
  }
  checkInParallel(values,
                  [](double v) { return detail::exactDecimalDigits(v) == decimalDigits(v); });
}

// Random decimal texts of every length and scale against the MPFR reader.
TEST(DoubleDifferential, RandomTextsReadAsTheCorrectlyRoundedValue) {
  // Signs appear in a quarter of texts. There are 1 to 20 integer digits (up to 40 one time in
  // eight), a fraction half the time, and an exponent two times in three with e or E, no sign, '-'
  // or '+', and a magnitude below 340 (below 400 one time in four).
  std::mt19937_64 random(77);
  auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<std::uint64_t>(n));
  };
  const int count = kRandomPatterns / 10;
  for (int i = 0; i < count; ++i) {
    std::string text;
    if (pick(4) == 0) text += pick(2) ? "-" : "+";
    int intDigits = 1 + pick(pick(8) == 0 ? 40 : 20);
    for (int j = 0; j < intDigits; ++j)
      text += static_cast<char>('0' + pick(10));
    if (pick(2)) {
      text += '.';
      int fracDigits = 1 + pick(pick(8) == 0 ? 40 : 20);
      for (int j = 0; j < fracDigits; ++j)
        text += static_cast<char>('0' + pick(10));
    }
    if (pick(3)) {
      text += pick(2) ? 'e' : 'E';
      int kind = pick(3);
      if (kind) text += kind == 1 ? "-" : "+";
      text += std::to_string(pick(pick(4) == 0 ? 400 : 340));
    }
    auto result = parseDoubleToken(std::string_view(text));
    ASSERT_TRUE(result.isMatched()) << text;
    ASSERT_EQ(bitsOf(result.value().value), bitsOf(test::referenceRead(text))) << text;
  }
}

// Texts exactly halfway between two neighbouring doubles, and a hair either
// side of it: all of their digits matter.
TEST(DoubleDifferential, HalfwayTextsRoundToEvenAndTheirNeighboursDoNot) {
  std::mt19937_64 random(5);
  const int count = kRandomPatterns / 100;
  test::Mpz scaled;
  for (int i = 0; i < count; ++i) {
    double v = std::fabs(fromBits(random()));
    // The maximum has no finite double above it, so it has no midpoint to test.
    if (!std::isfinite(v) || v == std::numeric_limits<double>::max()) continue;
    // The midpoint above v is (2f + 1) * 2^(e - 1).
    int e2 = 0;
    std::frexp(v, &e2);
    int e = std::max(e2 - 53, -1074);
    // f is the integer significand at v's spacing exponent e, so v = f * 2^e exactly.
    auto f = static_cast<std::uint64_t>(std::ldexp(v, -e));
    mpz_set_ui(scaled, 2 * f + 1);
    int power = e - 1;
    std::string exponent;
    // With a negative power, (2f + 1) * 2^power equals (2f + 1) * 5^-power * 10^power, so the
    // midpoint is an exact integer times a power of ten. For v = 1.0, e is -52 and power is -53.
    if (power >= 0) {
      mpz_mul_2exp(scaled, scaled, static_cast<mp_bitcnt_t>(power));
      exponent = "e0";
    } else {
      test::Mpz five;
      mpz_ui_pow_ui(five, 5, static_cast<unsigned long>(-power));
      mpz_mul(scaled, scaled, five);
      exponent = "e" + std::to_string(power);
    }
    auto decimal = [](mpz_ptr z) {
      std::string text(mpz_sizeinbase(z, 10) + 2, '\0');
      mpz_get_str(text.data(), 10, z);
      text.resize(std::char_traits<char>::length(text.c_str()));
      return text;
    };
    std::string digits = decimal(scaled);
    // One unit below the midpoint reads as v. The midpoint times ten plus one, with the exponent
    // one lower, is a tenth of a unit above and reads as the next double.
    mpz_sub_ui(scaled, scaled, 1);
    std::string below = decimal(scaled);
    mpz_add_ui(scaled, scaled, 1);
    mpz_mul_ui(scaled, scaled, 10);
    mpz_add_ui(scaled, scaled, 1);
    std::string above = decimal(scaled);
    double next = std::nextafter(v, kInf);
    // A tie goes to the neighbour with an even significand.
    double even = (f % 2 == 0) ? v : next;
    const struct {
      std::string text;
      double value;
    } cases[] = {{digits + exponent, even},
                 {below + exponent, v},
                 {above + "e" + std::to_string(std::min(power, 0) - 1), next}};
    for (const auto& c : cases) {
      auto result = parseDoubleToken(std::string_view(c.text));
      ASSERT_TRUE(result.isMatched());
      ASSERT_EQ(bitsOf(result.value().value), bitsOf(c.value)) << c.text;
    }
    // The midpoint cut to the 19 digits that fit a 64-bit integer, and one
    // unit above that: as close to a tie as a short text gets.
    if (digits.size() > 19) {
      const int dropped = static_cast<int>(digits.size()) - 19;
      const int scale = (power >= 0 ? 0 : power) + dropped;
      mpz_set_str(scaled, digits.substr(0, 19).c_str(), 10);
      // up runs 0 and then 1, adding one to the 19-digit prefix between the two passes.
      for (int up = 0; up < 2; ++up, mpz_add_ui(scaled, scaled, 1)) {
        std::string text = decimal(scaled) + "e" + std::to_string(scale);
        auto result = parseDoubleToken(std::string_view(text));
        ASSERT_TRUE(result.isMatched());
        ASSERT_EQ(bitsOf(result.value().value), bitsOf(test::referenceRead(text))) << text;
      }
    }
  }
}

#if defined(QUORVIN_LONG_TESTS)
// This sweep of 100 million patterns is compiled only when QUORVIN_LONG_TESTS is defined.
TEST(DoubleDifferential, LongSweepOfRandomBitPatterns) { sweepRandomPatterns(1000, 100'000'000); }
#endif

} // namespace
} // namespace quorvin
