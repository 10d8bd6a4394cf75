#include "codec/prism.hpp"

#include "codec/cells.hpp"
#include "codec/lines.hpp"
#include "codec/number.hpp"
#include "codec/optional.hpp"
#include "codec/switch.hpp"
#include "codec/text.hpp"
#include "codec/words.hpp"
#include "support/codec_testing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvin {
namespace {

using namespace testing;

// Longer than what a join copies, so that a text joined in front of it keeps
// it shared, in a second piece.
const std::string kLongRest =
    "0123456789\t\r\nabcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ!";

TEST(TextTest, AJoinedTextSharesItsRestAndReadsAsOneText) {
  const Text joined = Text::joined("ab", Text(kLongRest));
  const std::string whole = "ab" + kLongRest;
  EXPECT_FALSE(joined.isContiguous());
  EXPECT_EQ(joined.head(), "ab");
  EXPECT_EQ(joined.tail().data(), kLongRest.data()) << "the rest is shared, not copied";
  EXPECT_EQ(joined.size(), whole.size());
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(joined.view(), whole);
  EXPECT_EQ(joined.prefix(4), "ab01");
  EXPECT_EQ(joined[1], 'b');
  EXPECT_EQ(joined[2], '0');
  std::string out = ">";
  joined.appendTo(out);
  EXPECT_EQ(out, ">" + whole);

  // Searches find occurrences in either piece and across the seam.
  struct FindCase {
    std::string_view needle;
    std::size_t position;
  };
  for (const FindCase& c :
       {FindCase{"b", 1}, FindCase{"b0", 1}, FindCase{"ab0", 0}, FindCase{"\t", 12},
        FindCase{"!", whole.size() - 1}, FindCase{"b1", std::string_view::npos}}) {
    SCOPED_TRACE(escaped(c.needle));
    EXPECT_EQ(joined.find(c.needle), c.position);
  }

  // Slices keep what they need: a slice of the rest alone views into it.
  EXPECT_EQ(joined.slice(1), whole.substr(1));
  EXPECT_FALSE(joined.slice(1).isContiguous());
  EXPECT_TRUE(joined.slice(2).isContiguous());
  EXPECT_EQ(joined.slice(2).view().data(), kLongRest.data());
  EXPECT_EQ(joined.slice(0, 2), "ab");
  EXPECT_EQ(joined.slice(1, 3), "b01");
  EXPECT_EQ(joined.slice(whole.size()), "");

  // A join onto a joined text copies the other's rebuilt piece only.
  const Text twice = Text::joined("x", joined.slice(1));
  EXPECT_EQ(twice.head(), "xb");
  EXPECT_EQ(twice.tail().data(), kLongRest.data());
  EXPECT_EQ(twice, "xb" + kLongRest);

  // A short rest is copied: the text stays in one piece.
  const Text shortRest = Text::joined("ab", Text("cd"));
  EXPECT_TRUE(shortRest.isContiguous());
  EXPECT_EQ(shortRest, "abcd");
}

TEST(TextTest, ASeparatorSplitAcrossTheSeamIsFound) {
  // U+00B7 is C2 B7: the C2 ends the rebuilt piece, the B7 starts the rest.
  const std::string rest = "\xB7" + kLongRest;
  const Text joined = Text::joined("a\xC2", Text(rest));
  EXPECT_EQ(joined.find("\xC2\xB7"), 1u);
  expectMatched(splitAtSeparator(U'\u00B7').match(joined), std::string_view("a"),
                ExpectedLeftover(kLongRest));
}

// Every token reads a text that lies in two pieces exactly as it reads the
// same characters in one piece, wherever the seam falls.
TEST(TextTest, TokensReadATextInTwoPiecesAsTheSameTextInOne) {
  // One starts with the first two bytes of a three-byte space. The numbers
  // go on into the digits that start the rest, or stop where a reader has to
  // look past the seam to see that a fraction or an exponent is not one.
  const std::string_view fronts[] = {
      "",      "a\tb",   "ab\t",    "a\r\nb",     "a\n\rb",        "x\xC2\xB7y", "True|",
      "False", "Tru",    "  key v", "k\xC2\xA0v", "\xE2\x80\x83z", "+01.5|",     "-7.",
      "1e+",   "2.5E-x", "+",       "1.x",        "3e+x",          "4E",         "5E-"};
  for (std::string_view front : fronts) {
    const std::string input = std::string(front) + kLongRest;
    for (std::size_t seam = 1; seam <= front.size() + 1; ++seam) {
      SCOPED_TRACE(escaped(input.substr(0, seam)) + " | " + escaped(input.substr(seam, 8)));
      const Text one(input);
      const Text two = Text::joined(input.substr(0, seam), Text(input).slice(seam));
      ASSERT_FALSE(two.isContiguous());
      const auto same = [&](const auto& codec) {
        auto expected = codec.match(one);
        auto actual = codec.match(two);
        ASSERT_EQ(actual.isMatched(), expected.isMatched());
        if (expected.isMatched()) {
          EXPECT_EQ(actual.value(), expected.value());
        } else {
          EXPECT_EQ(actual.failure(), expected.failure());
        }
      };
      same(splitLines);
      same(splitAtSeparator(U'\t'));
      same(splitAtSeparator(U'\u00B7'));
      same(wordToken(U' ', isWhitespace));
      same(textToken);
      same(emptyToken);
      same(oneOrMore(splitAtSeparator(U'\t')));
      same(oneOrMore(splitLines));
      same(delimitedCodec(U'\t'));
      same(intToken);
      same(doubleToken);
      auto expected = parseBoolToken(one);
      auto actual = parseBoolToken(two);
      ASSERT_EQ(actual.isMatched(), expected.isMatched());
      if (expected.isMatched()) {
        EXPECT_EQ(actual.value(), expected.value());
      }
    }
  }
}

} // namespace
} // namespace quorvin
