#include "platform/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quorvin {

namespace {

/// The first position from `pos` on that holds a byte of 0x80 or more, or the
/// end. Text is mostly ASCII, so sixteen bytes are tested at once.
std::size_t skipAscii(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t highBits = 0x8080808080808080u;
  const char* data = text.data();
  while (text.size() - pos >= 16) {
    std::uint64_t words[2];
    std::memcpy(words, data + pos, sizeof words);
    if (((words[0] | words[1]) & highBits) != 0) break;
    pos += 16;
  }
  while (pos < text.size() && static_cast<unsigned char>(data[pos]) < 0x80)
    ++pos;
  return pos;
}

} // namespace

std::size_t validUtf8Prefix(std::string_view text) noexcept {
  std::size_t pos = 0;
  for (;;) {
    pos = skipAscii(text, pos);
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) >= 0x80) {
      const Utf8Step step = decodeUtf8(text, pos);
      if (!step.valid) return pos;
      pos += step.length;
    }
    if (pos == text.size()) return pos;
  }
}

} // namespace quorvin
