#include "config/text_value.hpp"

#include "codec/codec_testing.hpp"
#include "config/lines.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvin {
namespace {

using testing::escaped;
using testing::ExpectedLeftover;
using testing::expectFailed;
using testing::expectMatched;
using testing::kAbsent;
using testing::toLeftover;

using namespace std::string_view_literals;

TEST(ParseBoolTokenTest, ReadsTrueOrFalseAtTheStart) {
  struct Case {
    std::string_view text;
    bool value;
    ExpectedLeftover leftover;
  };
  const Case cases[] = {
      {"True", true, kAbsent},
      {"False", false, kAbsent},
      {"True ", true, " "},
      {"Truex", true, "x"},
      {"FalseTrue", false, "True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    expectMatched(parseBoolToken(Text(c.text)), c.value, c.leftover);
  }
}

TEST(ParseBoolTokenTest, AnyOtherTextFailsWithItself) {
  for (std::string_view text : {"true", "TRUE", "false", "1", "0", "yes", "on", " True", "", "Tru", "Fals"}) {
    SCOPED_TRACE(escaped(text));
    expectFailed(parseBoolToken(Text(text)), text);
  }
}

TEST(ParseBoolTokenTest, WithFullyConsumedAcceptsExactlyTheTwoWords) {
  const auto switchValue = compose(makeTokenCodec<bool>([](std::string&, bool, const Leftover&) {},
                                                        [](const Text& text) { return parseBoolToken(text); }),
                                   fullyConsumed());
  EXPECT_EQ(firstMatch(switchValue, Text("True")), true);
  EXPECT_EQ(firstMatch(switchValue, Text("False")), false);
  EXPECT_EQ(firstMatch(switchValue, Text("True ")), std::nullopt);
}

TEST(EmptyTokenTest, ReadsNothing) {
  expectMatched(emptyToken.match(Text("")), Unit{}, kAbsent);
  expectMatched(emptyToken.match(Text("abc")), Unit{}, "abc"sv);
  const std::pair<ExpectedLeftover, std::string_view> builds[] = {{kAbsent, ""}, {"", ""}, {"abc", "abc"}};
  for (const auto& [leftover, text] : builds) {
    EXPECT_EQ(build(emptyToken, Token<Unit>{toLeftover(leftover), Unit{}}), text);
  }
}

TEST(TextValueTest, MatchesAnyNonEmptyTextWhole) {
  for (std::string_view text : {" ", "a", " \ta b\t", "\t", "x\ny"}) {
    SCOPED_TRACE(escaped(text));
    EXPECT_EQ(firstMatch(textValue, Text(text)), text);
    expectMatched(textToken.match(Text(text)), text, kAbsent);
    EXPECT_EQ(build(textValue, text), text);
  }
  expectFailed(textValue.match(Text("")), "");
  expectFailed(parseTextToken(Text("")), "");
}

TEST(RenderTextTokenTest, WritesTheValueThenAPresentLeftover) {
  struct Case {
    ExpectedLeftover leftover;
    std::string_view text;
  };
  const Case cases[] = {{kAbsent, "ab"}, {"\tcd", "ab\tcd"}, {"", "ab"}};
  const ChunkedText chunked{{"a", "", "b"}};
  for (const Case& c : cases) {
    const Leftover leftover = toLeftover(c.leftover);
    EXPECT_EQ(renderTextToken(leftover, "ab"), c.text);
    EXPECT_EQ(renderTextToken(Token<std::string_view>{leftover, "ab"}), c.text);
    EXPECT_EQ(build(textToken, Token<std::string_view>{leftover, "ab"}), c.text);
    EXPECT_EQ(renderLazyTextToken(leftover, chunked), c.text);
    EXPECT_EQ(renderLazyTextToken(Token<ChunkedText>{leftover, chunked}), c.text);
  }
  EXPECT_EQ(renderLazyTextToken(Leftover::absent(), ChunkedText{}), "");
}

// A token that reads an optional sign and digits at the start of a text and
// writes the number back without sign "+" or leading zeros, like the integer
// token, so that a rebuilt failure value differs from the input.
constexpr auto kDigits = makeTokenCodec<std::int64_t>(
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

TEST(OptionalCodecTest, OverTextTokenNeverFails) {
  const auto codec = optionalCodec(textToken);
  auto empty = codec.match(Text(""));
  ASSERT_TRUE(empty.isMatched());
  EXPECT_EQ(empty.value(), std::nullopt);
  EXPECT_EQ(firstMatch(codec, Text("x")), std::optional<std::string_view>("x"));
  EXPECT_EQ(firstMatch(codec, Text(" \t")), std::optional<std::string_view>(" \t"));
  EXPECT_EQ(build(codec, std::nullopt), "");
  EXPECT_EQ(build(codec, "x"sv), "x");
}

TEST(OptionalCodecTest, OverANumberTokenFailsWithTheRebuiltText) {
  const auto codec = optionalCodec(kDigits);
  struct Case {
    std::string_view text;
    bool matches;
    std::optional<std::int64_t> value;
    std::string_view failure;
  };
  const Case cases[] = {
      {"42", true, 42, ""},
      {"+007", true, 7, ""},
      {"", true, std::nullopt, ""},
      {"abc", false, std::nullopt, "abc"},
      {" 1", false, std::nullopt, " 1"},
      // The sign and leading zeros that the token does not write back are gone.
      {"+012x", false, std::nullopt, "12x"},
      {"-0 ", false, std::nullopt, "0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    auto result = codec.match(Text(c.text));
    if (c.matches) {
      ASSERT_TRUE(result.isMatched()) << escaped(result.failure().view());
      EXPECT_EQ(result.value(), c.value);
    } else {
      expectFailed(result, c.failure);
    }
  }
  EXPECT_EQ(build(codec, std::nullopt), "");
  EXPECT_EQ(build(codec, std::int64_t{-5}), "-5");
}

} // namespace
} // namespace quorvin
