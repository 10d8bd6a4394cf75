/*
 * Checks `textKeyHash`, which takes UTF-8 text, against a hash computed directly over the UTF-16
 * code units of the same text. The cases cover empty text, case differences, multi-byte and
 * four-byte characters, and an embedded NUL. For malformed input, each byte that starts no valid
 * sequence hashes as the code unit of equal value.
 */
#include "platform/text_key_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

/// The hash written straight from its definition, over UTF-16 code units.
std::uint64_t referenceHash(std::u16string_view units) {
  std::uint64_t hash = 0xdc36d1615b7400a4;
  for (char16_t unit : units) {
    // The high byte is hashed even when it is zero. "A" takes two steps: start*16777619 ^ 0x41,
    // then that *16777619 ^ 0.
    for (unsigned byte : {unit & 0xffu, static_cast<unsigned>(unit) >> 8})
      hash = (hash * 16777619) ^ byte;
  }
  return hash;
}

TEST(TextKeyHash, HashesTheUtf16BytesLowByteFirst) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // U+1F600 is one four-byte UTF-8 sequence but two UTF-16 code units (a surrogate pair). The hash
  // must walk both units.
  const std::vector<Case> cases = {{"", u""},
                                   {"A", u"A"},
                                   {"TP53", u"TP53"},
                                   {"tp53", u"tp53"},
                                   {"caf\u00e9", u"caf\u00e9"},
                                   {"\u3000x", u"\u3000x"},
                                   {"\U0001F600", u"\U0001F600"},
                                   {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                                   // Each byte that starts no valid sequence stands for itself.
                                   {"\xC3\x41", u"\u00C3A"},
                                   {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
                                   {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
                                   {"\xE2\x82", u"\u00E2\u0082"}};
  for (const Case& c : cases)
    EXPECT_EQ(textKeyHash(c.utf8), referenceHash(c.utf16)) << c.utf8;
  EXPECT_EQ(textKeyHash(""), 0xdc36d1615b7400a4u);
  EXPECT_NE(textKeyHash("TP53"), textKeyHash("tp53"));
  // The malformed pair C3 41 hashes as U+00C3 then 'A', so it must differ from the well-formed
  // pair C3 81 for U+00C1.
  EXPECT_NE(textKeyHash("\xC3\x41"), textKeyHash("\u00C1"));
}

} // namespace
} // namespace quorvin
