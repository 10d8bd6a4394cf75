#include "platform/text_key_hash.hpp"

#include <cstddef>

namespace quorvin {

std::uint64_t textKeyHash(std::string_view text) {
  std::uint64_t hash = 0xdc36d1615b7400a4;
  auto mix = [&hash](std::uint32_t unit) {
    hash = (hash * 16777619) ^ (unit & 0xff);
    hash = (hash * 16777619) ^ (unit >> 8);
  };
  // Decodes UTF-8 into UTF-16 code units; a byte that starts no valid sequence
  // stands for itself, so that any text hashes.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::uint32_t c = *p;
    std::size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (length > 1 && static_cast<std::size_t>(end - p) >= length) {
      c &= 0x3fu >> (length - 1);
      for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (p[i] & 0x3fu);
    } else {
      length = 1;
    }
    p += length;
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
