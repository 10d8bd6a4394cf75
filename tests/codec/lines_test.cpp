/*
 * Tests splitLines, a token codec that reads one line up to its terminator and hands back what
 * follows as a leftover. The terminator is one of "\n", "\r", "\r\n" or "\n\r", and only one is
 * dropped per match. The leftover is absent when nothing follows, and the empty text fails.
 * Building writes the line, a "\n" and then any leftover. The tests also repeat the codec with
 * zeroOrMore, compose it with fullyConsumed to read a configuration text, and check random texts
 * against the line-terminator-leftover split.
 */
#include "codec/lines.hpp"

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

// --- splitLines ---------------------------------------------------------------

TEST(SplitLinesTest, MatchesOneLineAndDropsOneTerminator) {
  // Each case gives the text, the line and the leftover. "\n\r" counts as one terminator, so
  // "a\n\r\nb" leaves "\nb", while "\r\r" is two terminators and "a\r\rb" leaves "\rb".
  const TokenCase cases[] = {
      {"a", "a", kAbsent},
      {"a\n", "a", kAbsent},
      {"a\r", "a", kAbsent},
      {"a\r\n", "a", kAbsent},
      {"a\n\r", "a", kAbsent},
      {"\n", "", kAbsent},
      {"a\nb", "a", "b"},
      {"a\n\n", "a", "\n"},
      {"a\n\r\nb", "a", "\nb"},
      {"a\r\rb", "a", "\rb"},
      // Longer than one vector step of the break search, with the break late.
      {"0123456789abcdefghij\rk", "0123456789abcdefghij", "k"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    expectMatched(splitLines.match(Text(c.text)), c.value, c.leftover);
  }
}

// An empty line needs a terminator, so the empty text is a failure and not a match of "".
TEST(SplitLinesTest, FailsOnTheEmptyTextOnly) { expectFailed(splitLines.match(Text("")), ""); }

TEST(SplitLinesTest, RepeatedUntilTheLeftoverIsAbsent) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"a\n\n", {"a", ""}},         {"a\r\nb\r\n", {"a", "b"}}, {"a\rb", {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}}, {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    // Matching stops once the leftover is absent, so "a\n\n" yields two lines ("a" and "") and no
    // third empty one.
    expectMatched(zeroOrMore(splitLines).match(Text(c.text)), c.lines, kAbsent);
  }
}

TEST(SplitLinesTest, BuildEndsTheLineWithLf) {
  const BuildCase cases[] = {
      {"a", kAbsent, "a\n"},
      {"a", "", "a\n"},
      {"a", "b\n", "a\nb\n"},
      {"", kAbsent, "\n"},
  };
  for (const BuildCase& c : cases) {
    // A present empty leftover builds the same text as an absent one.
    EXPECT_EQ(build(splitLines, Token<std::string_view>{toLeftover(c.leftover), c.value}), c.text);
  }
}

TEST(SplitLinesTest, ConfigurationFileReadsIntoItsLines) {
  // zeroOrMore splits every line and fullyConsumed keeps only matches whose leftover is absent.
  const auto lines = compose(zeroOrMore(splitLines), fullyConsumed());
  EXPECT_EQ(firstMatch(lines, Text("drug X\r\ngenes A B\r\n")),
            (std::vector<std::string_view>{"drug X", "genes A B"}));
  // zeroOrMore over the empty text stops on the failure: a present empty
  // leftover, which fullyConsumed rejects.
  expectMatched(zeroOrMore(splitLines).match(Text("")), std::vector<std::string_view>{}, "");
  EXPECT_EQ(firstMatch(lines, Text("")), std::nullopt);
}

// Every text over the break characters is the line, one terminator and the
// leftover, and the line holds no break character.
TEST(SplitLinesTest, LinePlusTerminatorPlusLeftoverIsTheText) {
  // A fixed seed makes the 2000 texts of length 1 to 12 repeat on each run.
  std::mt19937 random(7);
  const char alphabet[] = {'a', '\n', '\r'};
  for (int round = 0; round < 2000; ++round) {
    std::string text(1 + std::size_t{random() % 12}, 'a');
    for (char& c : text)
      c = alphabet[random() % 3];
    auto result = splitLines.match(Text(text));
    ASSERT_TRUE(result.isMatched());
    const auto& token = result.value();
    ASSERT_EQ(token.value.find_first_of("\r\n"), std::string_view::npos);
    // The line is a prefix of the text, so this is the terminator followed by the leftover.
    const std::string_view rest = std::string_view(text).substr(token.value.size());
    const std::string_view leftover = token.leftover.text().view();
    // A present leftover always has text; with nothing after the terminator the leftover is
    // absent.
    ASSERT_FALSE(token.leftover.isPresent() && leftover.empty()) << text;
    ASSERT_TRUE(rest.ends_with(leftover));
    // For "a\r\rb" the line is "a", the leftover "\rb", the rest "\r\rb", and so the terminator is
    // "\r".
    const std::string_view terminator = rest.substr(0, rest.size() - leftover.size());
    ASSERT_TRUE(terminator.empty() ? rest.empty()
                                   : terminator == "\n" || terminator == "\r" ||
                                         terminator == "\r\n" || terminator == "\n\r")
        << text;
  }
}

} // namespace
} // namespace quorvin
