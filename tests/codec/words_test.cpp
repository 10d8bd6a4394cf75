/*
 * Tests wordToken with isWhitespace as its break test. It reads up to the first whitespace
 * character and drops the whole whitespace run after it. The remaining text becomes a present
 * leftover, or the leftover is absent when no whitespace follows the word. Building puts back one
 * separator before a present leftover. A word list refined by textValue shows that a leading or
 * trailing break makes the whole list fail. isWhitespace is checked against every code point.
 */
#include "codec/words.hpp"

#include "codec/text.hpp"
#include "support/codec_testing.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

using namespace testing;

using namespace std::string_view_literals;

// --- wordToken and isWhitespace -----------------------------------------------

TEST(WordTokenTest, MatchesTheFirstWordAndDropsTheBreakRun) {
  // Each case is the text, the word and the leftover: "key " leaves a present empty leftover while
  // "key" leaves none, and a leading break gives an empty word.
  const TokenCase cases[] = {
      {"key  value ", "key", "value "},
      {"key", "key", kAbsent},
      {"key ", "key", ""},
      {" key", "", "key"},
      {"", "", kAbsent},
      {"a\t\tb", "a", "b"},
      {"a\xC2\xA0"
       "b",
       "a", "b"},
      {"a\xC2\x85"
       "b",
       "a\xC2\x85"
       "b",
       kAbsent},
      {"a\xE3\x80\x80\xE2\x80\x8A b", "a", "b"},
      // Invalid bytes are characters that never break, also a cut-off U+3000.
      {"a\xFF b", "a\xFF", "b"},
      {"a\xC2 b", "a\xC2", "b"},
      {"a\xE3\x80", "a\xE3\x80", kAbsent},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    expectMatched(wordToken(U' ', isWhitespace).match(Text(c.text)), c.value, c.leftover);
  }
}

TEST(WordTokenTest, BuildPutsBackOneSeparator) {
  // The leftover decides the output: when it is absent the word is written alone, and a present
  // empty leftover adds one space.
  const BuildCase cases[] = {
      {"key", kAbsent, "key"},
      {"key", "", "key "},
      {"key", "value", "key value"},
  };
  for (const BuildCase& c : cases) {
    EXPECT_EQ(build(wordToken(U' ', isWhitespace),
                    Token<std::string_view>{toLeftover(c.leftover), c.value}),
              c.text);
  }
}

TEST(WordTokenTest, GeneListReadsWordsRefinedByTheTextValue) {
  const auto genes =
      compose(oneOrMore(refineValue(wordToken(U' ', isWhitespace), textValue)), fullyConsumed());
  EXPECT_EQ(firstMatch(genes, Text("EGFR  KRAS\tTP53")),
            (std::vector<std::string_view>{"EGFR", "KRAS", "TP53"}));
  // Trailing whitespace leaves a present empty leftover that textValue
  // rejects; the list then stops with a present leftover.
  EXPECT_EQ(firstMatch(genes, Text("EGFR ")), std::nullopt);
  // A leading break gives an empty first word, which textValue rejects.
  EXPECT_EQ(firstMatch(genes, Text(" EGFR")), std::nullopt);
}

TEST(IsWhitespaceTest, HoldsForExactlyTheControlsAndSpaceSeparators) {
  const char32_t whitespace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,   0x1680,
                                 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000};
  for (char32_t c : whitespace)
    EXPECT_TRUE(isWhitespace(c)) << static_cast<unsigned>(c);
  std::size_t found = 0;
  // The loop covers every code point up to U+10FFFF, so the count proves nothing outside the 22
  // listed values counts as whitespace.
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    found += isWhitespace(c) ? 1u : 0u;
  EXPECT_EQ(found, std::size(whitespace));
  // These characters are not whitespace here; U+0085 also appears above as a character that stays
  // inside a word.
  for (char32_t c : {U'\u0085', U'\u180E', U'\u2028', U'\u2029', U'\uFEFF', U'\u200B'}) {
    EXPECT_FALSE(isWhitespace(c)) << static_cast<unsigned>(c);
  }
}

} // namespace
} // namespace quorvin
