// The token codecs of the numbers in configuration values and table cells:
// signed 64-bit integers and binary64 floating-point numbers. Integers wrap
// around on overflow; a floating-point text is converted exactly and rounded
// once (double_reader.hpp), and a double is written with the free-format
// digits (double_writer.hpp).
//
//   auto token = parseDoubleToken("2.5e-3\tx");   // 0.0025, leftover "\tx"
//   std::string text = renderDoubleToken(Leftover::absent(), 12345678.9);
//   // "1.23456789e7"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codec/detail/digits.hpp"
#include "codec/double_reader.hpp"
#include "codec/double_writer.hpp"
#include "codec/prism.hpp"

namespace quorvin {

namespace detail {

/// An integer read at the front of a text.
struct IntRead {
  /// Where the digits end; where the reading stopped when none matched.
  std::size_t end;
  /// The value modulo 2^64, negated for "-".
  std::uint64_t value;
  /// False when no digit follows the optional sign.
  bool matched;
};

/// Reads at most one sign and the longest run of ASCII digits after it; looks
/// at one byte past the digits only.
inline IntRead readInt(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  // Eight digits at a time wrap around modulo 2^64 just as one at a time do.
  const DigitRun run = readDigits(s, i, 0);
  if (run.end == i) return {i, 0, false};
  return {run.end, negative ? 0 - run.mantissa : run.mantissa, true};
}

} // namespace detail

/// Matches at most one sign and one or more ASCII digits at the start of
/// `text`, in 64-bit arithmetic that wraps around; fails with `text` itself.
inline MatchResult<Token<std::int64_t>> parseIntToken(const Text& text) {
  // Inline: table readers call it once per cell, and it is little more than
  // the digit loop.
  const detail::IntRead read =
      text.readFront(1, [](std::string_view front) { return detail::readInt(front); });
  if (!read.matched) return MatchResult<Token<std::int64_t>>::failed(text);
  return MatchResult<Token<std::int64_t>>::matched(
      {leftoverAfter(text, read.end), static_cast<std::int64_t>(read.value)});
}

/// The decimal text of `value` followed by the leftover's text when present.
std::string renderIntToken(const Leftover& leftover, std::int64_t value);

/// The same text as the two-argument form, for a matched pair.
std::string renderIntToken(const Token<std::int64_t>& token);

/// Matches a sign, digits, an optional fraction and an optional exponent at the
/// start of `text` and rounds the exact value once, to nearest with ties to
/// even; fails with `text` itself when no digit follows the optional sign.
MatchResult<Token<double>> parseDoubleToken(const Text& text);

/// The text of `value` ("0.0", "7.25", "1.0e-5", "NaN", "-Infinity", ...)
/// followed by the leftover's text when present.
std::string renderDoubleToken(const Leftover& leftover, double value);

/// The same text as the two-argument form, for a matched pair.
std::string renderDoubleToken(const Token<double>& token);

/// Appends the decimal text of `value` to `out`.
void appendInt(std::string& out, std::int64_t value);

/// The token codec of signed 64-bit integers.
struct IntToken {
  using Value = std::int64_t;

  /// `parseIntToken`.
  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    return parseIntToken(text);
  }

  /// Appends the value, then the leftover's text when present.
  void buildTo(std::string& out, Value value, const Leftover& leftover) const {
    appendInt(out, value);
    if (leftover.isPresent()) leftover.text().appendTo(out);
  }
};

/// The token codec of binary64 floating-point numbers.
struct DoubleToken {
  using Value = double;

  /// `parseDoubleToken`.
  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    return parseDoubleToken(text);
  }

  /// Appends the value, then the leftover's text when present.
  void buildTo(std::string& out, Value value, const Leftover& leftover) const {
    appendDouble(out, value);
    if (leftover.isPresent()) leftover.text().appendTo(out);
  }
};

inline constexpr IntToken intToken{};
inline constexpr DoubleToken doubleToken{};

} // namespace quorvin
