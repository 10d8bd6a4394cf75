/*
 * Checks the cell splitter and the delimited table codec. `splitAtSeparator` yields one cell and a
 * leftover that starts after the separator, and it finds a separator only as a whole UTF-8
 * character. `delimitedCodec` splits the text into lines and each line into cells, and builds back
 * with an LF after every row. The table codec must read and build exactly as the composed
 * `splitLines` and cell repetitions do. Neither may recurse per line.
 */
#include "codec/cells.hpp"

#include "codec/text.hpp"
#include "support/codec_testing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

using namespace testing;

using namespace std::string_view_literals;
using Views = std::vector<std::string_view>;

// --- splitAtSeparator ---------------------------------------------------------

TEST(SplitAtSeparatorTest, MatchesOneCell) {
  // An absent leftover means no separator was seen, while "a\t" gives a present empty leftover;
  // "a\tb\tc" splits at the first tab only.
  const TokenCase cases[] = {
      {"", "", kAbsent}, {"a", "a", kAbsent}, {"a\tb", "a", "b"},
      {"a\t", "a", ""},  {"\t", "", ""},      {"a\tb\tc", "a", "b\tc"},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    expectMatched(splitAtSeparator(U'\t').match(Text(c.text)), c.value, c.leftover);
  }
}

TEST(SplitAtSeparatorTest, BuildWritesTheSeparatorOnlyBeforeAPresentLeftover) {
  // An absent leftover writes the value alone, while a present empty one still writes the trailing
  // tab.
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
  // B7 alone is a continuation byte, not the separator's encoding, so the whole text is one cell
  // with no leftover.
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
  // Rows break at LF, at a lone CR and at CRLF taken as one break. A final break adds no empty
  // row, so "\n" is one row holding one empty cell.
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
    SCOPED_TRACE(escaped(c.text));
    auto result = delimitedCodec(U'\t').match(Text(c.text));
    ASSERT_TRUE(result.isMatched());
    EXPECT_EQ(result.value(), c.rows);
  }
  // The empty text has no line at all and fails with itself.
  expectFailed(delimitedCodec(U'\t').match(Text("")), "");
}

TEST(DelimitedCodecTest, CellsViewIntoTheMatchedText) {
  const std::string text = "ab\tcd\nef\n";
  auto rows = firstMatch(delimitedCodec(U'\t'), Text(text));
  ASSERT_TRUE(rows);
  // "cd" begins at offset 3 and "ef" at offset 6, so the cells point into the input rather than
  // into copies.
  EXPECT_EQ((*rows)[0][1].data(), text.data() + 3);
  EXPECT_EQ((*rows)[1][0].data(), text.data() + 6);
}

TEST(DelimitedCodecTest, BuildJoinsCellsAndEndsEveryRowWithLf) {
  struct Case {
    DelimitedRows rows;
    std::string_view text;
  };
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

// The pieces hold no tab or line break, so every built text splits back into the same rows; "\xFF"
// shows invalid bytes pass through unchanged.
TEST(DelimitedCodecTest, RoundTripsRowsWithoutBreakCharacters) {
  std::mt19937 random(11);
  const std::string_view pieces[] = {"", "a", "bc", "\xC2\xA0", " ", "|", "\xFF"};
  const auto codec = delimitedCodec(U'\t');
  for (int round = 0; round < 500; ++round) {
    DelimitedRows rows;
    // One to five rows of one to six cells each.
    for (auto row = 1 + random() % 5; row > 0; --row) {
      for (auto cell = 1 + random() % 6; cell > 0; --cell)
        rows.appendCell(pieces[random() % std::size(pieces)]);
      rows.endRow();
    }
    const std::string text = build(codec, rows);
    ASSERT_EQ(firstMatch(codec, Text(text)), rows) << text;
  }
}

// The table codec keeps its rows flat but reads exactly as the composition of
// line and cell repetitions that it stands for.
TEST(DelimitedCodecTest, AgreesWithTheComposedLinesAndCells) {
  // The reference reader refines each line from `splitLines` into cells that must consume it, and
  // requires the lines to consume the whole text.
  const auto composed = [](char32_t separator) {
    const auto cells = compose(oneOrMore(splitAtSeparator(separator)), fullyConsumed());
    return compose(oneOrMore(refineValue(splitLines, cells)), fullyConsumed());
  };
  const auto same = [](const DelimitedRows& flat, const std::vector<Views>& nested) {
    if (flat.size() != nested.size()) return false;
    for (std::size_t i = 0; i < flat.size(); ++i) {
      if (!std::ranges::equal(flat[i], nested[i])) return false;
    }
    return true;
  };
  std::mt19937 random(5);
  // Both separators, every break character and a lone B7 appear, so random texts reach the seams
  // between lines, cells and multibyte separators.
  const std::string_view pieces[] = {"a", "\t", "\n", "\r", "\xC2\xB7", "\xB7", "bc"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (auto n = random() % 12; n > 0; --n)
      text += pieces[random() % std::size(pieces)];
    for (char32_t separator : {U'\t', U'\u00B7'}) {
      SCOPED_TRACE(escaped(text));
      auto flat = delimitedCodec(separator).match(Text(text));
      auto nested = composed(separator).match(Text(text));
      // Agreement covers failures as well: the same failure text, and for matches the same rows
      // and the same rebuilt text.
      ASSERT_EQ(flat.isMatched(), nested.isMatched());
      if (!flat) {
        EXPECT_EQ(flat.failure(), nested.failure());
        continue;
      }
      EXPECT_TRUE(same(flat.value(), nested.value()));
      EXPECT_EQ(build(delimitedCodec(separator), flat.value()),
                build(composed(separator), nested.value()));
    }
  }
}

// Neither side may recurse per element: ten million lines under the default
// stack, matched into rows and built back.
TEST(DelimitedCodecTest, TenMillionLinesMatchAndBuildIteratively) {
  constexpr std::size_t kLines = 10'000'000;
  std::string text;
  // Each line is two bytes, so this reserves the exact length of 20 million bytes.
  text.reserve(kLines * 2);
  for (std::size_t i = 0; i < kLines; ++i)
    text.append(i % 2 == 0 ? "a\n" : "\t\n");

  auto lines = firstMatch(compose(zeroOrMore(splitLines), fullyConsumed()), Text(text));
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), kLines);
  EXPECT_EQ(build(zeroOrMore(splitLines),
                  Token<std::vector<std::string_view>>{Leftover::absent(), *lines}),
            text);
  // The vector of ten million line views is released before the table is matched.
  lines.reset();

  const auto codec = delimitedCodec(U'\t');
  auto rows = firstMatch(codec, Text(text));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), kLines);
  EXPECT_TRUE(std::ranges::equal((*rows)[1], Views{"", ""}));
  EXPECT_EQ(build(codec, *rows), text);
}

} // namespace
} // namespace quorvin
