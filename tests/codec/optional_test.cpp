/*
 * Tests the optional codec and the empty token by checking what each one reads from a text, what
 * it leaves over and what it writes back. The empty token consumes nothing. Its build writes only
 * the leftover, and only when that leftover is present. An optional over the text token always
 * matches, and gives nullopt on empty text. An optional over a digit-number token fails on any
 * other text that is not a whole number, and the failure holds that text as the number token
 * rebuilds it.
 */
#include "codec/optional.hpp"

#include "codec/text.hpp"
#include "support/codec_testing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvin {
namespace {

using namespace testing;

using namespace std::string_view_literals;

TEST(EmptyTokenTest, ReadsNothing) {
  // Empty input leaves an absent leftover, while "abc" leaves a present leftover holding all three
  // characters, since nothing was read.
  expectMatched(emptyToken.match(Text("")), Unit{}, kAbsent);
  expectMatched(emptyToken.match(Text("abc")), Unit{}, "abc"sv);
  // Each pair is a leftover to build with and the text expected: an absent leftover and a present
  // empty one both give "".
  const std::pair<ExpectedLeftover, std::string_view> builds[] = {
      {kAbsent, ""}, {"", ""}, {"abc", "abc"}};
  for (const auto& [leftover, text] : builds) {
    EXPECT_EQ(build(emptyToken, Token<Unit>{toLeftover(leftover), Unit{}}), text);
  }
}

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
  // Empty text matches as nullopt, and a number may carry a sign and leading zeros, but a leading
  // blank or any trailing character makes the match fail.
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
  // A present value is written with its own sign, so "-5" keeps the minus.
  EXPECT_EQ(build(codec, std::int64_t{-5}), "-5");
}

} // namespace
} // namespace quorvin
