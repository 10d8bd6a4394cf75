#include "codec/combinators.hpp"

#include "codec/cells.hpp"
#include "codec/number.hpp"
#include "codec/text.hpp"
#include "codec/words.hpp"
#include "core/interrupt.hpp"
#include "support/allocation_counter.hpp"
#include "support/child_process.hpp"
#include "support/codec_testing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvin {
namespace {

using namespace testing;

using namespace std::string_view_literals;
using Views = std::vector<std::string_view>;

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

// A choice inside a repetition whose first alternative reads a piece and
// then rejects it: the second alternative reads the rebuilt text, and the
// choice keeps it. Rebuilding the piece together with the whole rest of the
// input would make every element copy the rest and keep the copy: quadratic
// in time and memory. Rebuilt in front of a shared rest, each element costs
// what it read, as long as the second alternative reads the front of that
// text alone.
TEST(OrElseTest, AChoiceInsideARepetitionTakesMemoryLinearInTheInput) {
  constexpr std::size_t kElements = 10'000;
  // Every element matches but the last `unmatched` ones, which end the list
  // with a present leftover.
  const auto run = [&](const auto& element, std::string_view piece, const auto& value,
                       char separator = '|', std::size_t unmatched = 0) {
    SCOPED_TRACE(escaped(piece));
    std::string text(piece);
    for (std::size_t i = 1; i < kElements; ++i)
      (text += separator) += piece;
    const std::size_t before = testing::allocationCounts().allocatedBytes;
    auto result = zeroOrMore(element).match(Text(text));
    const std::size_t bytes = testing::allocationCounts().allocatedBytes - before;
    ASSERT_TRUE(result.isMatched());
    const auto& values = result.value().value;
    ASSERT_EQ(values.size(), kElements - unmatched);
    EXPECT_EQ(result.value().leftover.isAbsent(), unmatched == 0);
    // Every value stays readable: views into rebuilt texts that their
    // choices keep alive.
    for (const auto& choice : values) {
      ASSERT_TRUE(choice.isSecond());
      ASSERT_EQ(choice.second(), value);
    }
    EXPECT_LT(bytes, 1000 * kElements);
  };
  // The integer rejects the piece unchanged, or rebuilds it without its sign
  // and leading zeros.
  const auto wholeInt = refineValue(kPiece, compose(intToken, fullyConsumed()));
  run(orElse(wholeInt, kItem), "a", "a"sv);
  run(orElse(wholeInt, kItem), "+012x", "12x"sv);
  // The rebuilt number ends inside the piece, so the second alternative reads
  // across the seam between the rebuilt text and the shared rest.
  run(orElse(compose(intToken, noLeftover()), kPiece), "+01x", "1x"sv);
  // Words are read character by character, across the seam too.
  const auto word = wordToken(U' ', isWhitespace);
  run(orElse(refineValue(word, compose(intToken, fullyConsumed())), refineValue(word, textValue)),
      "+012x", "12x"sv, ' ');
  // Numbers read "1.5|" in front of the rest. The integer leaves ".5" for the
  // piece, also in the last element; the last double ends the text, which
  // followedBy rejects.
  run(orElse(wholeInt, followedBy(intToken, kPiece)), "+01.5",
      std::pair<std::int64_t, std::string_view>(1, ".5"));
  run(orElse(wholeInt, followedBy(doubleToken, kPiece)), "+01.5",
      std::pair<double, std::string_view>(1.5, ""), '|', 1);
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

// --- Interruption ---------------------------------------------------------------

// A keyboard interrupt that arrives during a long match or build stops it:
// every loop over the elements, lines, cells or bytes of an input is an
// interruption point.
TEST(InterruptionTest, APendingInterruptStopsEveryLongLoop) {
  installInterruptHandler();
  const std::string items = [] {
    std::string text = "a";
    for (int i = 0; i < 100'000; ++i)
      text += "|a";
    return text;
  }();
  const std::string lines(100'000, '\n');
  const std::string word(1'000'000, 'w');
  const Views manyValues(100'000, "a");
  const auto tableRows = *firstMatch(delimitedCodec(U'\t'), Text(lines));
  const struct {
    const char* name;
    std::function<void()> run;
  } loops[] = {
      {"zeroOrMore", [&] { (void)zeroOrMore(kItem).match(Text(items)); }},
      {"oneOrMore of cells", [&] { (void)oneOrMore(kPiece).match(Text(items)); }},
      {"lines", [&] { (void)zeroOrMore(splitLines).match(Text(lines)); }},
      {"table rows", [&] { (void)delimitedCodec(U'\t').match(Text(lines)); }},
      {"table cells", [&] { (void)delimitedCodec(U'|').match(Text(items)); }},
      {"one long line", [&] { (void)splitLines.match(Text(word)); }},
      {"one long cell", [&] { (void)oneOrMore(kPiece).match(Text(word)); }},
      {"one long word", [&] { (void)wordToken(U' ', isWhitespace).match(Text(word)); }},
      {"repetition build", [&] { (void)buildRepetition(kItem, Leftover::absent(), manyValues); }},
      {"table build", [&] { (void)build(delimitedCodec(U'\t'), tableRows); }},
  };
  for (const auto& loop : loops) {
    SCOPED_TRACE(loop.name);
    // The request stays raised once made, so each loop runs in a process of its own.
    const auto outcome = testing::inChildProcess([&] {
      installInterruptHandler();
      std::raise(SIGINT);
      try {
        loop.run();
      } catch (const Interrupted&) {
        return std::string("interrupted");
      }
      return std::string("finished");
    });
    EXPECT_EQ(outcome.report, "interrupted");
  }
}

} // namespace
} // namespace quorvin
