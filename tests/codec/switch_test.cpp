/*
 * Tests parseBoolToken, which matches only the exact, case-sensitive words "True" or "False" at
 * the start of a text and leaves whatever follows as the leftover; any other text fails with
 * itself as the failure. Composed with fullyConsumed, it accepts a text only when nothing follows
 * the word.
 */
#include "codec/switch.hpp"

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

TEST(ParseBoolTokenTest, ReadsTrueOrFalseAtTheStart) {
  struct Case {
    std::string_view text;
    bool value;
    ExpectedLeftover leftover;
  };
  // "FalseTrue" reads only the first word; the second stays in the leftover untouched.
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
    expectFailed(parseBoolToken(Text(text)), text);
  }
}

TEST(ParseBoolTokenTest, WithFullyConsumedAcceptsExactlyTheTwoWords) {
  const auto switchValue =
      compose(makeTokenCodec<bool>([](std::string&, bool, const Leftover&) {},
                                   [](const Text& text) { return parseBoolToken(text); }),
              fullyConsumed());
  EXPECT_EQ(firstMatch(switchValue, Text("True")), true);
  EXPECT_EQ(firstMatch(switchValue, Text("False")), false);
  // The trailing blank is a present leftover, which fullyConsumed rejects.
  EXPECT_EQ(firstMatch(switchValue, Text("True ")), std::nullopt);
}

} // namespace
} // namespace quorvin
