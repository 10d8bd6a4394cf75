// Digit scanning shared by the number readers: eight ASCII digits at a time
// where the text allows, then one at a time.
//
//   DigitRun run = readDigits("12345678901x", 0, 0);   // end 11, 12345678901
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/prism.hpp"

namespace quorvin::detail {

/// Whether c is one of the ASCII digits; no other character counts.
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

/// The value of the digit c.
inline std::uint64_t digitValue(char c) { return static_cast<std::uint64_t>(c - '0'); }

/// Eight ASCII characters at once, as a little-endian word.
inline std::uint64_t loadEight(const char* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

/// Whether all eight characters of the word are digits.
inline bool eightDigits(std::uint64_t v) {
  return ((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
         0x3333333333333333;
}

/// The value of eight digits, the first the most significant.
inline std::uint64_t eightDigitValue(std::uint64_t v) {
  v -= 0x3030303030303030;
  v = v * 10 + (v >> 8); // pairs of digits in bytes 0, 2, 4 and 6
  return ((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
          ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
         32;
}

/// Where a run of digits ends and its value, modulo 2^64.
struct DigitRun {
  std::size_t end;
  std::uint64_t mantissa;
};

// Reads the run of digits at s[i...], eight at a time while it can, on top of
// mantissa (which wraps past 19 digits; callers count the digits).
[[gnu::always_inline]] inline DigitRun readDigits(std::string_view s, std::size_t i,
                                                  std::uint64_t mantissa) {
  const char* data = s.data();
  const std::size_t n = s.size();
  while (i + 8 <= n) {
    std::uint64_t eight = loadEight(data + i);
    if (!eightDigits(eight)) break;
    mantissa = mantissa * 100000000 + eightDigitValue(eight);
    i += 8;
  }
  for (; i < n && isDigit(data[i]); ++i)
    mantissa = mantissa * 10 + digitValue(data[i]);
  return {i, mantissa};
}

} // namespace quorvin::detail
