// The UTF-8 check against a decoder written straight from the table of
// well-formed byte sequences in the Unicode standard.
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace quorvin {
namespace {

/// The length of the well-formed sequence at the start of `text`, or 0.
std::size_t referenceSequence(std::string_view text) {
  // One row per line of the well-formed table: the sequence length, and the lowest and highest
  // allowed value of each of its bytes. Unused byte slots stay zero.
  struct Row {
    std::size_t length;
    unsigned char low[4];
    unsigned char high[4];
  };
  // The first-byte ranges of the rows do not overlap, so at most one row can match a given start.
  // E0, ED and F0/F4 get rows of their own because their second byte is narrowed.
  static constexpr Row rows[] = {
      {1, {0x00}, {0x7F}},
      {2, {0xC2, 0x80}, {0xDF, 0xBF}},
      {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
      {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
      {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
      {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
      {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
      {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
      {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
  };
  for (const Row& row : rows) {
    // A text shorter than the row's length cannot match it. A truncated sequence such as E2 82
    // therefore falls through every row.
    if (text.size() < row.length) continue;
    bool inside = true;
    for (std::size_t i = 0; i < row.length; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      // Every byte must lie in its row's bounds. For ED A0 80, the ED row caps the second byte at
      // 9F, so A0 fails and the surrogate is rejected.
      inside = inside && byte >= row.low[i] && byte <= row.high[i];
    }
    if (inside) return row.length;
  }
  // Zero means no well-formed sequence starts at the front of `text`, including when `text` is
  // empty.
  return 0;
}

// Returns the offset of the first byte that starts no well-formed sequence, or the size when all
// of it is valid. For "a\xC3\x41", 'a' takes one byte, then C3 41 fails the two-byte row because
// 41 is below 80, so the result is 1.
std::size_t referencePrefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = referenceSequence(text.substr(pos));
    if (length == 0) break;
    pos += length;
  }
  return pos;
}

TEST(ValidUtf8Prefix, AcceptsEveryBoundaryOfTheCodeSpace) {
  const std::string valid = "\x7F"
                            "\xC2\x80\xDF\xBF"                  // U+0080, U+07FF
                            "\xE0\xA0\x80\xED\x9F\xBF"          // U+0800, U+D7FF
                            "\xEE\x80\x80\xEF\xBF\xBF"          // U+E000, U+FFFF
                            "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"; // U+10000, U+10FFFF
  // The reference is checked on the same boundaries first, so a disagreement below points at
  // `validUtf8Prefix`.
  EXPECT_EQ(referencePrefix(valid), valid.size());
  EXPECT_EQ(validUtf8Prefix(valid), valid.size());
  EXPECT_EQ(validUtf8Prefix(""), 0u);
  // NUL is a valid one-byte sequence, so embedded zeros must not end the scan.
  EXPECT_EQ(validUtf8Prefix(std::string(40, '\0')), 40u);
}

// Lines of ASCII runs of every length around the block size, characters of
// every length and malformed pieces: the check stops where the reference does.
TEST(ValidUtf8Prefix, AgreesWithTheReferenceOnRandomMixedLines) {
  const std::string_view validPieces[] = {"\xC3\xA9",         "\xC2\xA0",        "\xE2\x82\xAC",
                                          "\xE3\x80\x80",     "\xED\x9F\xBF",    "\xEF\xBF\xBD",
                                          "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
  // Overlong forms, surrogates, code points above U+10FFFF, bytes that never start a sequence,
  // stray continuation bytes and truncated sequences.
  const std::string_view badPieces[] = {"\xC0\xAF",
                                        "\xC1\xBF",
                                        "\xE0\x80\xAF",
                                        "\xE0\x9F\xBF",
                                        "\xF0\x80\x80\xAF",
                                        "\xF0\x8F\xBF\xBF",
                                        "\xED\xA0\x80",
                                        "\xED\xBF\xBF",
                                        "\xF4\x90\x80\x80",
                                        "\xF5\x80\x80\x80",
                                        "\xF8\x88\x80\x80\x80",
                                        "\xFC\x84\x80\x80\x80\x80",
                                        "\x80",
                                        "\xBF",
                                        "\xFE",
                                        "\xFF",
                                        "\xC3",
                                        "\xE2\x82",
                                        "\xF0\x9F\x98",
                                        "\xC3\x41"};
  // A fixed seed makes every run build the same lines, so a failure repeats.
  std::mt19937 random(20240531);
  // A uniform index in [0, n-1]; `n` must be nonzero.
  auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  int invalid = 0;
  for (int line = 0; line < 20000; ++line) {
    std::string text;
    const std::size_t pieces = 1 + below(8);
    for (std::size_t i = 0; i < pieces; ++i) {
      // Four equally likely kinds of piece: an ASCII run, a valid character, a bad piece, or one
      // random byte.
      switch (below(4)) {
      case 0:
        // A run of one repeated lowercase letter, 0 to 39 bytes long.
        text.append(below(40), 'a' + static_cast<char>(below(26)));
        break;
      case 1:
        text += validPieces[below(std::size(validPieces))];
        break;
      case 2:
        // A bad piece is added only one time in four, which keeps many lines valid.
        if (below(4) == 0) text += badPieces[below(std::size(badPieces))];
        break;
      default:
        // Any byte value, so bytes at or above 0x80 often leave the line malformed.
        text += static_cast<char>(below(256));
      }
    }
    const std::size_t expected = referencePrefix(text);
    // Counts the lines where the prefix stops short of the end.
    invalid += expected < text.size() ? 1 : 0;
    // ASSERT stops at the first mismatch and prints the line with its bytes escaped.
    ASSERT_EQ(validUtf8Prefix(text), expected) << ::testing::PrintToString(text);
  }
  // Both kinds of line are common.
  EXPECT_GT(invalid, 5000);
  // Both bounds on the 20000 lines check that the generator makes valid and invalid lines in
  // useful numbers.
  EXPECT_LT(invalid, 15000);
}

} // namespace
} // namespace quorvin
