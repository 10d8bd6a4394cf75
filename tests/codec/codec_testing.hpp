// Helpers shared by the codec tests: expected leftovers written as optional
// texts (nullopt for absent) and readable descriptions of match results.
#pragma once

#include "codec/combinators.hpp"
#include "codec/prism.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvin::testing {

/// The leftover a test expects: nullopt stands for absent.
using ExpectedLeftover = std::optional<std::string_view>;

inline constexpr ExpectedLeftover kAbsent = std::nullopt;

/// A row of a token codec's match table: the text, the value and leftover expected.
struct TokenCase {
  std::string_view text;
  std::string_view value;
  ExpectedLeftover leftover;
};

/// A row of a token codec's build table: the value and leftover, the text expected.
struct BuildCase {
  std::string_view value;
  ExpectedLeftover leftover;
  std::string_view text;
};

inline Leftover toLeftover(ExpectedLeftover expected) {
  return expected ? Leftover::present(Text(*expected)) : Leftover::absent();
}

/// The text quoted, with control characters and non-ASCII bytes escaped.
inline std::string escaped(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

inline std::string describe(const Leftover& leftover) {
  return leftover.isAbsent() ? std::string("absent") : "present " + escaped(leftover.text().view());
}

/// Checks a token match against the expected value and leftover.
template <class X, class Expected>
void expectMatched(const MatchResult<Token<X>>& result, const Expected& value,
                   ExpectedLeftover leftover) {
  ASSERT_TRUE(result.isMatched()) << "failed with " << escaped(result.failure().view());
  EXPECT_EQ(result.value().value, value);
  EXPECT_EQ(result.value().leftover, toLeftover(leftover))
      << "got " << describe(result.value().leftover);
}

/// Checks that a match failed with the expected failure text.
template <class T> void expectFailed(const MatchResult<T>& result, std::string_view failure) {
  ASSERT_FALSE(result.isMatched());
  EXPECT_EQ(escaped(result.failure().view()), escaped(failure));
}

// A token that reads an optional sign and up to 18 digits at the start of a
// text and writes the number back without "+" or leading zeros, as the integer
// token does: its rebuilt texts differ from its inputs.
inline constexpr auto kDigits = makeTokenCodec<std::int64_t>(
    [](std::string& out, std::int64_t value, const Leftover& leftover) {
      out += std::to_string(value);
      if (leftover.isPresent()) out += leftover.text().view();
    },
    [](const Text& text) {
      const std::string_view view = text.view();
      std::size_t pos = !view.empty() && (view[0] == '+' || view[0] == '-') ? 1 : 0;
      const std::size_t start = pos;
      std::int64_t value = 0;
      while (pos < view.size() && view[pos] >= '0' && view[pos] <= '9' && pos < 18) {
        value = value * 10 + (view[pos++] - '0');
      }
      using Result = MatchResult<Token<std::int64_t>>;
      if (pos == start) return Result::failed(text);
      if (view[0] == '-') value = -value;
      return Result::matched(Token<std::int64_t>{
          pos == view.size() ? Leftover::absent() : Leftover::present(text.slice(pos)), value});
    });

} // namespace quorvin::testing
