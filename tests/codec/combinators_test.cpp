#include "codec/combinators.hpp"

#include "codec/cells.hpp"
#include "codec/codec_testing.hpp"
#include "codec/number.hpp"
#include "codec/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvin {
namespace {

using testing::escaped;
using testing::ExpectedLeftover;
using testing::expectFailed;
using testing::expectMatched;
using testing::kAbsent;
using testing::toLeftover;

using namespace std::string_view_literals;
using Views = std::vector<std::string_view>;

using testing::kDigits;

constexpr auto kPiece = splitAtSeparator(U'|');
constexpr auto kItem = refineValue(kPiece, textValue);
constexpr auto kNumberValue = compose(kDigits, fullyConsumed());

// The inputs on which every law below is checked.
constexpr std::string_view kInputs[] = {"",      "a",     "a|", "a||b",   "|a", "a|b|c",
                                        "+012x", "12|34", "12", "x|+7|y", "|"};

// --- fullyConsumed and noLeftover ---------------------------------------------

TEST(FullyConsumedTest, AcceptsOnlyAnAbsentLeftover) {
  const auto cell = compose(kPiece, fullyConsumed());
  EXPECT_EQ(firstMatch(cell, Text("a")), "a");
  expectFailed(cell.match(Text("a|")), "a|");
  expectFailed(cell.match(Text("a|b")), "a|b");
  // The failure is the value as the token writes it, then the rest.
  expectFailed(kNumberValue.match(Text("+012x")), "12x");
  expectFailed(kNumberValue.match(Text("x")), "x");
  expectFailed(compose(intToken, fullyConsumed()).match(Text("+012x")), "12x");
  EXPECT_EQ(build(kNumberValue, std::int64_t{12}), "12");
}

// Law: compose(p, fullyConsumed()) matches v exactly where p matches (absent, v).
TEST(FullyConsumedTest, LawOnTheSharedInputs) {
  const auto cell = compose(kPiece, fullyConsumed());
  for (std::string_view input : kInputs) {
    SCOPED_TRACE(escaped(input));
    auto token = kPiece.match(Text(input));
    auto value = cell.match(Text(input));
    const bool absent = token.isMatched() && token.value().leftover.isAbsent();
    ASSERT_EQ(value.isMatched(), absent);
    if (absent) {
      EXPECT_EQ(value.value(), token.value().value);
    }
  }
}

TEST(NoLeftoverTest, KeepsThePairAndFailsWithTheRebuiltToken) {
  const auto whole = compose(kDigits, noLeftover());
  expectMatched(whole.match(Text("+007")), std::int64_t{7}, kAbsent);
  expectFailed(whole.match(Text("007|")), "7|");
  expectFailed(whole.match(Text("z")), "z");
  EXPECT_EQ(build(whole, Token<std::int64_t>{Leftover::present(Text("r")), 3}), "3r");
}

// --- compose with a value prism -----------------------------------------------

// Halves an even number; an odd one fails with itself.
constexpr auto kEven = makeValuePrism<std::int64_t, std::int64_t>(
    [](std::int64_t half) { return half * 2; },
    [](std::int64_t value) {
      using Result = MatchResult<std::int64_t, std::int64_t>;
      return value % 2 == 0 ? Result::matched(value / 2) : Result::failed(value);
    });

TEST(ComposeTest, InnerFailureIsBuiltBackByTheOuterCodec) {
  const auto halves = compose(kNumberValue, kEven);
  EXPECT_EQ(firstMatch(halves, Text("+08")), 4);
  expectFailed(halves.match(Text("+07")), "7");
  expectFailed(halves.match(Text("7x")), "7x");
  EXPECT_EQ(build(halves, std::int64_t{4}), "8");
  // Two value prisms compose too: a half of a half.
  const auto quarters = compose(kNumberValue, compose(kEven, kEven));
  EXPECT_EQ(firstMatch(quarters, Text("12")), 3);
  expectFailed(quarters.match(Text("+06")), "6");
}

// --- refineValue --------------------------------------------------------------

TEST(RefineValueTest, FailureIsThePieceBuiltBackWithTheLeftover) {
  const auto numberCell = refineValue(kPiece, kNumberValue);
  expectMatched(numberCell.match(Text("+5|rest")), std::int64_t{5}, "rest"sv);
  expectFailed(numberCell.match(Text("+07x|rest")), "7x|rest");
  expectFailed(numberCell.match(Text("|rest")), "|rest");
  expectFailed(numberCell.match(Text("ab")), "ab");
  EXPECT_EQ(build(numberCell, Token<std::int64_t>{Leftover::present(Text("r")), 5}), "5|r");
}

// Law: refineValue(a, b) matches (l, y) where a matches (l, x) and b matches y from x.
TEST(RefineValueTest, LawOnTheSharedInputs) {
  for (std::string_view input : kInputs) {
    SCOPED_TRACE(escaped(input));
    auto piece = kPiece.match(Text(input));
    ASSERT_TRUE(piece.isMatched());
    auto value = textValue.match(Text(piece.value().value));
    auto refined = kItem.match(Text(input));
    ASSERT_EQ(refined.isMatched(), value.isMatched());
    if (value.isMatched()) {
      expectMatched(refined, value.value(),
                    piece.value().leftover.isPresent()
                        ? ExpectedLeftover(piece.value().leftover.text().view())
                        : kAbsent);
    } else {
      expectFailed(refined, build(kPiece, Token<std::string_view>{piece.value().leftover, ""}));
    }
  }
}

// A token whose build does not write its value verbatim: the refinement then
// builds the inner value on its own first.
TEST(RefineValueTest, BuildsThroughANonVerbatimToken) {
  const auto quoted = makeTokenCodec<std::string_view>(
      [](std::string& out, std::string_view value, const Leftover& leftover) {
        out += '"';
        out += value;
        out += '"';
        if (leftover.isPresent()) out += leftover.text().view();
      },
      [](const Text& text) {
        return MatchResult<Token<std::string_view>>::matched(
            Token<std::string_view>{Leftover::absent(), text.view()});
      });
  const auto number = refineValue(quoted, kNumberValue);
  EXPECT_EQ(build(number, Token<std::int64_t>{Leftover::present(Text("!")), 12}), "\"12\"!");
  expectFailed(number.match(Text("+1x")), "\"1x\"");
}

// --- followedBy ---------------------------------------------------------------

TEST(FollowedByTest, NeedsAPresentLeftoverAndRunsOnAnEmptyRest) {
  const auto entry = followedBy(splitAtSeparator(U':'),
                                zeroOrMore(refineValue(splitAtSeparator(U','), textValue)));
  using Entry = std::pair<std::string_view, Views>;
  // An absent leftover fails even though the list would accept the empty text.
  expectFailed(entry.match(Text("a")), "a");
  expectMatched(entry.match(Text("a:")), Entry{"a", {}}, ""sv);
  expectMatched(entry.match(Text("a:x,y")), Entry{"a", {"x", "y"}}, kAbsent);
  // Building with an empty text from the second codec still writes the separator.
  EXPECT_EQ(build(entry, Token<Entry>{Leftover::absent(), Entry{"a", {}}}), "a:");
  EXPECT_EQ(build(entry, Token<Entry>{Leftover::absent(), Entry{"a", {"x", "y"}}}), "a:x,y");
}

TEST(FollowedByTest, FailureOfTheSecondIsTheFirstBuiltBack) {
  const auto pair = followedBy(compose(kDigits, noLeftover()), textToken);
  expectFailed(pair.match(Text("+1")), "1");
  const auto numberThenText = followedBy(kDigits, textToken);
  using Value = std::pair<std::int64_t, std::string_view>;
  expectMatched(numberThenText.match(Text("+01ab")), Value{1, "ab"}, kAbsent);
  // textToken fails on the empty rest; the failure is the number as written.
  const auto numberBar = followedBy(refineValue(kPiece, kNumberValue), textToken);
  expectFailed(numberBar.match(Text("+01|")), "1|");
}

// Law: followedBy(a, b) matches (l2, (x, y)) where a matches (present r, x) and b matches (l2, y)
// from r.
TEST(FollowedByTest, LawOnTheSharedInputs) {
  const auto pair = followedBy(kPiece, kPiece);
  for (std::string_view input : kInputs) {
    SCOPED_TRACE(escaped(input));
    auto head = kPiece.match(Text(input));
    auto both = pair.match(Text(input));
    if (head.value().leftover.isAbsent()) {
      expectFailed(both, input);
      continue;
    }
    auto tail = kPiece.match(head.value().leftover.text());
    ASSERT_TRUE(both.isMatched());
    EXPECT_EQ(both.value().value, std::make_pair(head.value().value, tail.value().value));
    EXPECT_EQ(both.value().leftover, tail.value().leftover);
    EXPECT_EQ(build(pair, both.value()), input);
  }
}

// --- orElse -------------------------------------------------------------------

TEST(OrElseTest, FirstWinsAndSecondRunsOnTheFirstsFailure) {
  const auto numberOrText = orElse(compose(kDigits, noLeftover()), textToken);
  using Value = Choice<std::int64_t, std::string_view>;
  expectMatched(numberOrText.match(Text("42")), Value::ofFirst(42), kAbsent);
  expectMatched(numberOrText.match(Text("ab")), Value::ofSecond("ab"), kAbsent);
  // The number was read, then rejected: the text sees it rebuilt, the sign
  // and leading zeros gone.
  const std::string input = "+012x";
  auto result = numberOrText.match(Text(input));
  ASSERT_TRUE(result.isMatched());
  EXPECT_EQ(result.value().value.second(), "12x");
  // The value views into the rebuilt text; it must outlive the match.
  Value kept = std::move(result).value().value;
  EXPECT_EQ(kept.second(), "12x");
  expectFailed(numberOrText.match(Text("")), "");
  EXPECT_EQ(build(numberOrText, Token<Value>{Leftover::present(Text("!")), Value::ofFirst(-3)}),
            "-3!");
  EXPECT_EQ(build(numberOrText, Token<Value>{Leftover::absent(), Value::ofSecond("t")}), "t");
}

// Law: orElse(a, b) matches as a does, else as b does on a's failure value.
TEST(OrElseTest, LawOnTheSharedInputs) {
  const auto numberValue = compose(kDigits, noLeftover());
  const auto either = orElse(numberValue, kItem);
  for (std::string_view input : kInputs) {
    SCOPED_TRACE(escaped(input));
    auto first = numberValue.match(Text(input));
    auto result = either.match(Text(input));
    if (first.isMatched()) {
      ASSERT_TRUE(result.isMatched());
      EXPECT_EQ(result.value().value.first(), first.value().value);
      continue;
    }
    auto second = kItem.match(first.failure());
    ASSERT_EQ(result.isMatched(), second.isMatched());
    if (second.isMatched()) {
      EXPECT_EQ(result.value().value.second(), second.value().value);
      EXPECT_EQ(result.value().leftover, second.value().leftover);
    } else {
      expectFailed(result, second.failure().view());
    }
  }
}

// --- oneOrMore, zeroOrMore and buildRepetition --------------------------------

TEST(RepetitionTest, StopsOnTheFirstFailureKeepingItAsTheLeftover) {
  struct Case {
    std::string_view text;
    Views values;
    ExpectedLeftover leftover;
  };
  const Case cases[] = {
      {"a", {"a"}, kAbsent}, {"a|b|c", {"a", "b", "c"}, kAbsent},
      {"a||b", {"a"}, "|b"}, // the leftover starts after the first separator
      {"a|", {"a"}, ""},     {"a|b|", {"a", "b"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    expectMatched(oneOrMore(kItem).match(Text(c.text)), c.values, c.leftover);
    expectMatched(zeroOrMore(kItem).match(Text(c.text)), c.values, c.leftover);
  }
  // An element that fails at once: oneOrMore fails with it, zeroOrMore keeps
  // the whole input as the leftover.
  for (std::string_view text : {""sv, "|a"sv, "|"sv}) {
    SCOPED_TRACE(escaped(text));
    expectFailed(oneOrMore(kItem).match(Text(text)), text);
    expectMatched(zeroOrMore(kItem).match(Text(text)), Views{}, text);
  }
  // A rebuilt failure becomes the leftover as it is.
  const auto numbers = zeroOrMore(refineValue(kPiece, kNumberValue));
  expectMatched(numbers.match(Text("1|+02|+03x|4")), std::vector<std::int64_t>{1, 2}, "3x|4"sv);
}

// Law: oneOrMore(p) matches what p followed by zeroOrMore(p) matches.
TEST(RepetitionTest, LawsOnTheSharedInputs) {
  const auto more = followedBy(kItem, zeroOrMore(kItem));
  for (std::string_view input : kInputs) {
    SCOPED_TRACE(escaped(input));
    auto some = oneOrMore(kItem).match(Text(input));
    auto any = zeroOrMore(kItem).match(Text(input));
    auto repeated = repeatCodec(kItem, Text(input));
    EXPECT_EQ(any.value(), repeated);
    auto first = kItem.match(Text(input));
    if (!first.isMatched()) {
      expectFailed(some, first.failure().view());
      continue;
    }
    ASSERT_TRUE(some.isMatched());
    if (first.value().leftover.isAbsent()) {
      EXPECT_EQ(some.value().value, Views{first.value().value});
      EXPECT_TRUE(some.value().leftover.isAbsent());
      continue;
    }
    auto expected = more.match(Text(input));
    ASSERT_TRUE(expected.isMatched());
    Views values{expected.value().value.first};
    values.insert(values.end(), expected.value().value.second.begin(),
                  expected.value().value.second.end());
    EXPECT_EQ(some.value().value, values);
    EXPECT_EQ(some.value().leftover, expected.value().leftover);
    // Matching and building gives the input back.
    EXPECT_EQ(build(oneOrMore(kItem), some.value()), input);
    EXPECT_EQ(build(zeroOrMore(kItem), any.value()), input);
  }
}

TEST(RepetitionTest, BuildJoinsElementsThenTheFinalLeftover) {
  struct Case {
    Views values;
    ExpectedLeftover leftover;
    std::string_view text;
  };
  const Case cases[] = {
      {{"a", "b"}, kAbsent, "a|b"},
      {{"a", "b"}, "", "a|b|"},
      {{"a"}, "|c", "a||c"},
      {{}, "rest", "rest"},
      {{}, "", ""},
      {{}, kAbsent, ""}, // outside the domain of a match: the empty text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildRepetition(kItem, toLeftover(c.leftover), c.values), c.text);
  }
}

TEST(RepetitionTest, MatchOfBuildGivesTheListBack) {
  std::mt19937 random(3);
  const auto list = compose(oneOrMore(kItem), fullyConsumed());
  const std::string_view cells[] = {"a", "bc", " ", "\xC2\xA0", "x:y", "\t"};
  for (int round = 0; round < 300; ++round) {
    Views values(1 + random() % 8);
    for (auto& value : values)
      value = cells[random() % std::size(cells)];
    const std::string text = build(list, values);
    ASSERT_EQ(firstMatch(list, Text(text)), values) << escaped(text);
  }
}

} // namespace
} // namespace quorvin
