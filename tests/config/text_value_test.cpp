/*
 * Tests the value tokens used for configuration fields. parseBoolToken reads a leading "True" or
 * "False" case-sensitively, emptyToken consumes nothing, and textValue and textToken take the
 * whole text if it is not empty. The renderers write a value followed by any present leftover, and
 * optionalCodec turns the empty text into nullopt. Match results go through expectMatched and
 * expectFailed; rendering goes through build and the render functions, with plain and chunked text
 * giving the same output.
 */
#include "config/text_value.hpp"

#include "codec/codec_testing.hpp"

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
  // The word is matched as a prefix and whatever follows it, even "x" or another word, stays in
  // the leftover.
  const Case cases[] = {
      {"True", true, kAbsent}, {"False", false, kAbsent},    {"True ", true, " "},
      {"Truex", true, "x"},    {"FalseTrue", false, "True"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    expectMatched(parseBoolToken(Text(c.text)), c.value, c.leftover);
  }
}

TEST(ParseBoolTokenTest, AnyOtherTextFailsWithItself) {
  for (std::string_view text :
       {"true", "TRUE", "false", "1", "0", "yes", "on", " True", "", "Tru", "Fals"}) {
    SCOPED_TRACE(escaped(text));
    // Any other text, including other spellings and a leading space, fails and carries the whole
    // input as its failure.
    expectFailed(parseBoolToken(Text(text)), text);
  }
}

TEST(ParseBoolTokenTest, WithFullyConsumedAcceptsExactlyTheTwoWords) {
  // The render lambda does nothing because only matching is tested; fullyConsumed then rejects
  // "True " for its leftover " ".
  const auto switchValue =
      compose(makeTokenCodec<bool>([](std::string&, bool, const Leftover&) {},
                                   [](const Text& text) { return parseBoolToken(text); }),
              fullyConsumed());
  EXPECT_EQ(firstMatch(switchValue, Text("True")), true);
  EXPECT_EQ(firstMatch(switchValue, Text("False")), false);
  EXPECT_EQ(firstMatch(switchValue, Text("True ")), std::nullopt);
}

TEST(EmptyTokenTest, ReadsNothing) {
  expectMatched(emptyToken.match(Text("")), Unit{}, kAbsent);
  expectMatched(emptyToken.match(Text("abc")), Unit{}, "abc"sv);
  const std::pair<ExpectedLeftover, std::string_view> builds[] = {
      {kAbsent, ""}, {"", ""}, {"abc", "abc"}};
  for (const auto& [leftover, text] : builds) {
    EXPECT_EQ(build(emptyToken, Token<Unit>{toLeftover(leftover), Unit{}}), text);
  }
}

TEST(TextValueTest, MatchesAnyNonEmptyTextWhole) {
  for (std::string_view text : {" ", "a", " \ta b\t", "\t", "x\ny"}) {
    SCOPED_TRACE(escaped(text));
    // Whitespace, tabs and newlines all stay in the value, and textToken leaves no leftover.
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
  // A present empty leftover adds nothing, just like an absent one.
  const Case cases[] = {{kAbsent, "ab"}, {"\tcd", "ab\tcd"}, {"", "ab"}};
  // The empty middle chunk adds nothing, so the chunked text renders as "ab" like the plain value.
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

using testing::kDigits;

TEST(OptionalCodecTest, OverTextTokenNeverFails) {
  const auto codec = optionalCodec(textToken);
  // Empty text matches as nullopt instead of failing as textToken does.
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
  // build writes the number with its sign.
  EXPECT_EQ(build(codec, std::int64_t{-5}), "-5");
}

} // namespace
} // namespace quorvin
