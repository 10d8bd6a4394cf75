#include "platform/text_key_hash.hpp"

#include "platform/utf8.hpp"

namespace quorvin {

std::uint64_t textKeyHash(std::string_view text) {
  std::uint64_t hash = 0xdc36d1615b7400a4;
  auto mix = [&hash](char32_t unit) {
    hash = (hash * 16777619) ^ (unit & 0xff);
    hash = (hash * 16777619) ^ (unit >> 8);
  };
  // Hashes the UTF-16 code units of the decoded text; a byte that starts no
  // valid sequence stands for itself, so that any text hashes.
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decodeUtf8(text, pos);
    char32_t c = step.valid ? step.codePoint : static_cast<unsigned char>(text[pos]);
    pos += step.length;
    if (c >= 0x10000) {
      c -= 0x10000;
      mix(0xd800 + (c >> 10));
      mix(0xdc00 + (c & 0x3ff));
    } else {
      mix(c);
    }
  }
  return hash;
}

} // namespace quorvin
