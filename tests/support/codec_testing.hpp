// Helpers shared by the codec tests: expected leftovers written as optional
// texts (nullopt for absent), rows of match and build tables, checks of match
// results with readable descriptions, and a small number token whose rebuilt
// texts differ from its inputs.
//
//   using namespace testing;
//   expectMatched(splitLines.match(Text("a\nb")), "a"sv, "b"sv);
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

/// Checks that a match failed with its input itself: the same characters, not
/// a copy.
template <class T>
void expectFailedWithInput(const MatchResult<T>& result, std::string_view input) {
  ASSERT_FALSE(result.isMatched());
  EXPECT_EQ(result.failure().view().data(), input.data());
  EXPECT_EQ(result.failure().size(), input.size());
}

// A token that reads an optional sign and up to 18 digits at the start of a
// text and writes the number back without "+" or leading zeros, as the integer
// token does: its rebuilt texts differ from its inputs.
inline constexpr auto kDigits = makeTokenCodec<std::int64_t>(
    [](std::string& out, std::int64_t value, const Leftover& leftover) {
      out += std::to_string(value);
      if (leftover.isPresent()) leftover.text().appendTo(out);
    },
    [](const Text& text) {
      struct Read {
        std::size_t start;
        std::size_t end;
        std::int64_t value;
      };
      // It looks at one byte past its digits.
      const Read read = text.readFront(1, [](std::string_view front) {
        std::size_t pos = !front.empty() && (front[0] == '+' || front[0] == '-') ? 1 : 0;
        const std::size_t start = pos;
        std::int64_t value = 0;
        while (pos < front.size() && front[pos] >= '0' && front[pos] <= '9' && pos < 18) {
          value = value * 10 + (front[pos++] - '0');
        }
        return Read{start, pos, start == 1 && front[0] == '-' ? -value : value};
      });
      using Result = MatchResult<Token<std::int64_t>>;
      if (read.end == read.start) return Result::failed(text);
      return Result::matched(Token<std::int64_t>{leftoverAfter(text, read.end), read.value});
    });

} // namespace quorvin::testing
