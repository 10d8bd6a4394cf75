/*
 * Tests the tokenizers that split configuration text into lines, separator-delimited cells and
 * whitespace-separated words, and the whitespace test behind them. A match yields a value and a
 * leftover, which is either absent (the text ended) or present (text after a break, possibly
 * empty); build writes the value and a present leftover back. Each test checks both directions:
 * case tables go through expectMatched and build, and random rounds with fixed seeds check the
 * split laws and round trips. A ten-million-line case checks that matching and building do not
 * recurse per element.
 */
#include "config/lines.hpp"

#include "codec/codec_testing.hpp"
#include "config/text_value.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

using testing::ExpectedLeftover;
using testing::expectFailed;
using testing::expectMatched;
using testing::kAbsent;
using testing::toLeftover;

using namespace std::string_view_literals;

// One match case: the input text, the expected value and the expected leftover, where kAbsent
// means none and any string means a present leftover.
struct TokenCase {
  std::string_view text;
  std::string_view value;
  ExpectedLeftover leftover;
};

// One build case: the value and leftover to write, and the text build must give.
struct BuildCase {
  std::string_view value;
  ExpectedLeftover leftover;
  std::string_view text;
};

// --- splitLines ---------------------------------------------------------------

TEST(SplitLinesTest, MatchesOneLineAndDropsOneTerminator) {
  // A terminator is one of \n, \r, \r\n or \n\r; a second break character stays in the leftover
  // ("a\n\n" leaves "\n"). A terminator at the very end leaves an absent leftover, not a present
  // empty one.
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
    SCOPED_TRACE(testing::escaped(c.text));
    // escaped makes the break characters readable in the failure trace.
    expectMatched(splitLines.match(Text(c.text)), c.value, c.leftover);
  }
}

// Only the empty text fails, and it fails with the empty text; "\n" by contrast matches an empty
// line.
TEST(SplitLinesTest, FailsOnTheEmptyTextOnly) { expectFailed(splitLines.match(Text("")), ""); }

TEST(SplitLinesTest, RepeatedUntilTheLeftoverIsAbsent) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  // In "a\n\r\nb", \n\r is one terminator, so the \n after it ends a second, empty line before
  // "b".
  const Case cases[] = {
      {"a\n\n", {"a", ""}},         {"a\r\nb\r\n", {"a", "b"}}, {"a\rb", {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}}, {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::escaped(c.text));
    // zeroOrMore matches again on each leftover and stops once the leftover is absent.
    expectMatched(zeroOrMore(splitLines).match(Text(c.text)), c.lines, kAbsent);
  }
}

TEST(SplitLinesTest, BuildEndsTheLineWithLf) {
  // build writes the line, then "\n", then any present leftover, so an absent leftover and a
  // present empty one both give "a\n".
  const BuildCase cases[] = {
      {"a", kAbsent, "a\n"},
      {"a", "", "a\n"},
      {"a", "b\n", "a\nb\n"},
      {"", kAbsent, "\n"},
  };
  for (const BuildCase& c : cases) {
    EXPECT_EQ(build(splitLines, Token<std::string_view>{toLeftover(c.leftover), c.value}), c.text);
  }
}

TEST(SplitLinesTest, ConfigurationFileReadsIntoItsLines) {
  // fullyConsumed rejects any match that leaves a present leftover.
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
  // A fixed seed makes the rounds repeat the same texts.
  std::mt19937 random(7);
  const char alphabet[] = {'a', '\n', '\r'};
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 1 to 12; the empty text is left out because it fails.
    std::string text(1 + std::size_t{random() % 12}, 'a');
    for (char& c : text)
      c = alphabet[random() % 3];
    auto result = splitLines.match(Text(text));
    ASSERT_TRUE(result.isMatched());
    const auto& token = result.value();
    ASSERT_EQ(token.value.find_first_of("\r\n"), std::string_view::npos);
    const std::string_view rest = std::string_view(text).substr(token.value.size());
    const std::string_view leftover = token.leftover.text().view();
    // A match never leaves a present empty leftover: a terminator at the end gives an absent one.
    ASSERT_FALSE(token.leftover.isPresent() && leftover.empty()) << text;
    ASSERT_TRUE(rest.ends_with(leftover));
    // What lies between the line and the leftover is the terminator: none only when the line ran
    // to the end of the text, otherwise one of the four forms.
    const std::string_view terminator = rest.substr(0, rest.size() - leftover.size());
    ASSERT_TRUE(terminator.empty() ? rest.empty()
                                   : terminator == "\n" || terminator == "\r" ||
                                         terminator == "\r\n" || terminator == "\n\r")
        << text;
  }
}

// --- splitAtSeparator ---------------------------------------------------------

TEST(SplitAtSeparatorTest, MatchesOneCell) {
  // Unlike splitLines, the empty text matches one empty cell, and a trailing separator leaves a
  // present empty leftover that stands for one more empty cell.
  const TokenCase cases[] = {
      {"", "", kAbsent}, {"a", "a", kAbsent}, {"a\tb", "a", "b"},
      {"a\t", "a", ""},  {"\t", "", ""},      {"a\tb\tc", "a", "b\tc"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(testing::escaped(c.text));
    expectMatched(splitAtSeparator(U'\t').match(Text(c.text)), c.value, c.leftover);
  }
}

// The separator goes out only before a present leftover: "a" with an absent leftover stays "a",
// while a present empty one gives "a\t".
TEST(SplitAtSeparatorTest, BuildWritesTheSeparatorOnlyBeforeAPresentLeftover) {
  const BuildCase cases[] = {
      {"a", kAbsent, "a"},
      {"a", "", "a\t"},
      {"a", "b", "a\tb"},
  };
  for (const BuildCase& c : cases) {
    EXPECT_EQ(
        build(splitAtSeparator(U'\t'), Token<std::string_view>{toLeftover(c.leftover), c.value}),
        c.text);
  }
}

TEST(SplitAtSeparatorTest, MultiByteSeparatorSplitsOnWholeCharacters) {
  // U+00B7 is C2 B7; the lone B7 continuation byte after "x" is no separator.
  const auto dot = splitAtSeparator(U'\u00B7');
  expectMatched(dot.match(Text("a\xC2\xB7"
                               "b")),
                "a"sv, "b"sv);
  expectMatched(dot.match(Text("x\xB7y")), "x\xB7y"sv, kAbsent);
  // An invalid lead byte right before the separator stays in the cell.
  expectMatched(dot.match(Text("\xE2\xC2\xB7z")), "\xE2"sv, "z"sv);
  EXPECT_EQ(build(dot, Token<std::string_view>{Leftover::present(Text("b")), "a"}), "a\xC2\xB7"
                                                                                    "b");
  // The repetition splits at every separator, the last one included.
  expectMatched(oneOrMore(dot).match(Text("a\xC2\xB7"
                                          "b\xC2\xB7\xB7\xC2\xB7")),
                std::vector<std::string_view>{"a", "b", "\xB7", ""}, kAbsent);
  // A four-byte separator.
  expectMatched(splitAtSeparator(U'\U0001F600').match(Text("a\xF0\x9F\x98\x80")), "a"sv, ""sv);
}

// --- delimitedCodec -----------------------------------------------------------

TEST(DelimitedCodecTest, MatchesRowsOfCells) {
  struct Case {
    std::string_view text;
    DelimitedRows rows;
  };
  // A row ends at any line terminator, \r included, and a tab splits cells within it. A terminator
  // at the very end adds no row, while a lone "\n" is one row with one empty cell.
  const Case cases[] = {
      {"\n", {{""}}},
      {"\t", {{"", ""}}},
      {"x\ty", {{"x", "y"}}},
      {"x\ty\n", {{"x", "y"}}},
      {"x\t\n", {{"x", ""}}},
      {"x\n\ny", {{"x"}, {""}, {"y"}}},
      {"x\ta\rb", {{"x", "a"}, {"b"}}},
      {"\ta\t\r\n\n", {{"", "a", ""}, {""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::escaped(c.text));
    auto result = delimitedCodec(U'\t').match(Text(c.text));
    ASSERT_TRUE(result.isMatched());
    EXPECT_EQ(result.value(), c.rows);
  }
  // The empty text fails with itself, as it does in splitLines.
  expectFailed(delimitedCodec(U'\t').match(Text("")), "");
}

TEST(DelimitedCodecTest, CellsViewIntoTheMatchedText) {
  const std::string text = "ab\tcd\nef\n";
  auto rows = firstMatch(delimitedCodec(U'\t'), Text(text));
  ASSERT_TRUE(rows);
  // Cells are views into the matched text rather than copies: "cd" begins at offset 3 after "ab\t"
  // and "ef" at 6 after "ab\tcd\n", so the text must outlive the rows.
  EXPECT_EQ((*rows)[0][1].data(), text.data() + 3);
  EXPECT_EQ((*rows)[1][0].data(), text.data() + 6);
}

TEST(DelimitedCodecTest, BuildJoinsCellsAndEndsEveryRowWithLf) {
  struct Case {
    DelimitedRows rows;
    std::string_view text;
  };
  // Cells are joined with tabs and each row ends with "\n"; a cell that holds a tab is written out
  // unchanged.
  const Case cases[] = {
      {{{"a", "b"}, {"c"}}, "a\tb\nc\n"},
      {{{""}}, "\n"},
      {{{"x\ty"}}, "x\ty\n"},
      {{{"", ""}, {"", "a", ""}}, "\t\n\ta\t\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(build(delimitedCodec(U'\t'), c.rows), c.text);
  // A cell holding the separator reads back as two cells.
  EXPECT_EQ(firstMatch(delimitedCodec(U'\t'), Text("x\ty\n")), (DelimitedRows{{"x", "y"}}));
}

TEST(DelimitedCodecTest, RoundTripsRowsWithoutBreakCharacters) {
  std::mt19937 random(11);
  // No piece holds a tab, \r or \n, so the built text splits back into the same cells. The
  // non-ASCII and invalid bytes are kept as they are.
  const std::string_view pieces[] = {"", "a", "bc", "\xC2\xA0", " ", "|", "\xFF"};
  const auto codec = delimitedCodec(U'\t');
  for (int round = 0; round < 500; ++round) {
    // Between 1 and 5 rows of 1 to 6 cells each; a row with one empty cell builds to "\n" and
    // reads back the same.
    DelimitedRows rows(1 + random() % 5);
    for (auto& row : rows) {
      row.resize(1 + random() % 6);
      for (auto& cell : row)
        cell = pieces[random() % std::size(pieces)];
    }
    const std::string text = build(codec, rows);
    ASSERT_EQ(firstMatch(codec, Text(text)), rows) << text;
  }
}

// Neither side may recurse per element: ten million lines under the default
// stack, matched into rows and built back.
TEST(DelimitedCodecTest, TenMillionLinesMatchAndBuildIteratively) {
  constexpr std::size_t kLines = 10'000'000;
  std::string text;
  text.reserve(kLines * 2);
  for (std::size_t i = 0; i < kLines; ++i)
    text.append(i % 2 == 0 ? "a\n" : "\t\n");

  auto lines = firstMatch(compose(zeroOrMore(splitLines), fullyConsumed()), Text(text));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), kLines);
  EXPECT_EQ(build(zeroOrMore(splitLines),
                  Token<std::vector<std::string_view>>{Leftover::absent(), *lines}),
            text);
  // Frees the ten million line views before the row pass.
  lines.reset();

  const auto codec = delimitedCodec(U'\t');
  auto rows = firstMatch(codec, Text(text));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), kLines);
  // Row 1 comes from the line "\t": two empty cells.
  EXPECT_EQ((*rows)[1], (std::vector<std::string_view>{"", ""}));
  EXPECT_EQ(build(codec, *rows), text);
}

// --- wordToken and isWhitespace -----------------------------------------------

TEST(WordTokenTest, MatchesTheFirstWordAndDropsTheBreakRun) {
  // The word ends at the first character isWhitespace accepts, and the whole following run of such
  // characters is dropped. A single trailing space leaves a present empty leftover, a leading
  // space gives an empty word, and multi-byte whitespace breaks like a space.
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
    SCOPED_TRACE(testing::escaped(c.text));
    // U' ' is the separator build writes back; matching uses isWhitespace alone.
    expectMatched(wordToken(U' ', isWhitespace).match(Text(c.text)), c.value, c.leftover);
  }
}

TEST(WordTokenTest, BuildPutsBackOneSeparator) {
  // build puts exactly one space between the word and a present leftover, even an empty one.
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
  // refineValue runs textValue on each word, so an empty word fails; oneOrMore then needs at least
  // one word, and fullyConsumed rejects a present leftover.
  const auto genes =
      compose(oneOrMore(refineValue(wordToken(U' ', isWhitespace), textValue)), fullyConsumed());
  EXPECT_EQ(firstMatch(genes, Text("EGFR  KRAS\tTP53")),
            (std::vector<std::string_view>{"EGFR", "KRAS", "TP53"}));
  // Trailing whitespace leaves a present empty leftover that textValue
  // rejects; the list then stops with a present leftover.
  EXPECT_EQ(firstMatch(genes, Text("EGFR ")), std::nullopt);
  // A leading space gives an empty first word, which textValue rejects.
  EXPECT_EQ(firstMatch(genes, Text(" EGFR")), std::nullopt);
}

TEST(IsWhitespaceTest, HoldsForExactlyTheControlsAndSpaceSeparators) {
  const char32_t whitespace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,   0x1680,
                                 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000};
  for (char32_t c : whitespace)
    EXPECT_TRUE(isWhitespace(c)) << static_cast<unsigned>(c);
  std::size_t found = 0;
  // Counting matches over every code point shows that no character outside the list passes.
  for (char32_t c = 0; c <= 0x10FFFF; ++c)
    found += isWhitespace(c) ? 1u : 0u;
  EXPECT_EQ(found, std::size(whitespace));
  // The line and paragraph separators, the zero-width characters and the byte order mark are not
  // whitespace here.
  for (char32_t c : {U'\u0085', U'\u180E', U'\u2028', U'\u2029', U'\uFEFF', U'\u200B'}) {
    EXPECT_FALSE(isWhitespace(c)) << static_cast<unsigned>(c);
  }
}

} // namespace
} // namespace quorvin
