/*
 * Tests the whole-text value and the text token, which both match any non-empty text in full, and
 * the text-token renderers, which write the value followed by the leftover only when that leftover
 * is present. Empty text fails both read paths, with the empty text as the failure.
 */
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
  // An absent leftover and a present empty one both give just "ab"; only a present non-empty
  // leftover adds characters.
  const Case cases[] = {{kAbsent, "ab"}, {"\tcd", "ab\tcd"}, {"", "ab"}};
  // The empty middle chunk adds nothing, so these chunks render the same "ab" as the plain view.
  const ChunkedText chunked{{"a", "", "b"}};
  for (const Case& c : cases) {
    const Leftover leftover = toLeftover(c.leftover);
    EXPECT_EQ(renderTextToken(leftover, "ab"), c.text);
    EXPECT_EQ(renderTextToken(Token<std::string_view>{leftover, "ab"}), c.text);
    EXPECT_EQ(build(textToken, Token<std::string_view>{leftover, "ab"}), c.text);
    EXPECT_EQ(renderLazyTextToken(leftover, chunked), c.text);
    EXPECT_EQ(renderLazyTextToken(Token<ChunkedText>{leftover, chunked}), c.text);
  }
  // With no chunks and an absent leftover, nothing at all is written.
  EXPECT_EQ(renderLazyTextToken(Leftover::absent(), ChunkedText{}), "");
}

} // namespace
} // namespace quorvin
