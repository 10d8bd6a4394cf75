// The one UTF-8 decoder of the system: whole-character steps through UTF-8
// text for the codecs that test characters, and the check of a whole text.
// Invalid input never makes them read out of bounds: an invalid byte counts as
// one character of its own.
//
//   auto step = decodeUtf8("\xC2\xA0x", 0);           // {U'\u00A0', 2, true}
//   std::size_t bad = validUtf8Prefix("ok\xF4\x90\x80\x80"); // 2
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvin {

/// One decoded character: its code point, its length in bytes and whether it
/// was valid UTF-8 (an invalid one is a single byte with code point 0).
struct Utf8Step {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};

/// The character that starts at byte `pos` of `text` (`pos < text.size()`).
/// Overlong forms, surrogates, code points past U+10FFFF and truncated or
/// broken sequences are invalid.
constexpr Utf8Step decodeUtf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  constexpr Utf8Step invalid{0, 1, false};
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
  } else {
    return invalid;
  }
  if (text.size() - pos < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0u) != 0x80u) return invalid;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return invalid;
  }
  return {codePoint, length, true};
}

/// The length of the longest prefix of `text` that is valid UTF-8: the offset
/// of the first byte that `decodeUtf8` rejects, or `text.size()`. Runs of
/// ASCII are checked many bytes at a time.
[[nodiscard]] std::size_t validUtf8Prefix(std::string_view text) noexcept;

/// The UTF-8 bytes of one character, at most four.
struct Utf8Bytes {
  std::array<char, 4> bytes{};
  std::size_t length = 0;

  [[nodiscard]] constexpr std::string_view view() const { return {bytes.data(), length}; }
};

/// The UTF-8 encoding of `c`, which must be a Unicode scalar value.
constexpr Utf8Bytes encodeUtf8(char32_t c) {
  Utf8Bytes out;
  const auto put = [&](unsigned value) { out.bytes[out.length++] = static_cast<char>(value); };
  if (c < 0x80) {
    put(static_cast<unsigned>(c));
  } else if (c < 0x800) {
    put(0xC0u | static_cast<unsigned>(c >> 6));
    put(0x80u | static_cast<unsigned>(c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0u | static_cast<unsigned>(c >> 12));
    put(0x80u | static_cast<unsigned>((c >> 6) & 0x3F));
    put(0x80u | static_cast<unsigned>(c & 0x3F));
  } else {
    put(0xF0u | static_cast<unsigned>(c >> 18));
    put(0x80u | static_cast<unsigned>((c >> 12) & 0x3F));
    put(0x80u | static_cast<unsigned>((c >> 6) & 0x3F));
    put(0x80u | static_cast<unsigned>(c & 0x3F));
  }
  return out;
}

} // namespace quorvin
