// Digit scanning shared by the number readers: up to eight ASCII digits per
// step, from one word of the text, without a branch per digit.
//
//   DigitRun run = readDigits("12345678901x", 0, 0);   // end 11, 12345678901
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvin::detail {

/// Whether c is one of the ASCII digits; no other character counts.
inline bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

/// The value of the digit c.
inline std::uint64_t digitValue(char c) { return static_cast<std::uint64_t>(c - '0'); }

/// Up to eight characters from `p`, the first in the lowest byte.
inline std::uint64_t loadLittleEndian(const char* p, std::size_t bytes) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, bytes);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

/// The characters of s from i on, eight of them, the first in the lowest
/// byte and zero bytes past the end of s; reads only inside s.
inline std::uint64_t wordAt(std::string_view s, std::size_t i) {
  const char* data = s.data();
  const std::size_t n = s.size();
  if (i + 8 <= n) return loadLittleEndian(data + i, 8);
  if (n >= 8) {
    // The last eight characters, shifted down past those before i; two
    // shifts, since all eight may go.
    const auto gone = static_cast<unsigned>(4 * (i + 8 - n));
    return (loadLittleEndian(data + n - 8, 8) >> gone) >> gone;
  }
  // All of a text shorter than eight, from overlapping loads.
  std::uint64_t whole = 0;
  if (n >= 4) {
    whole = loadLittleEndian(data, 4) | (loadLittleEndian(data + n - 4, 4) << (8 * (n - 4)));
  } else if (n != 0) {
    whole = loadLittleEndian(data, 1) | (loadLittleEndian(data + n / 2, 1) << (8 * (n / 2))) |
            (loadLittleEndian(data + n - 1, 1) << (8 * (n - 1)));
  }
  return whole >> (8 * i);
}

/// The leading digits of a word of eight characters: how many, and their value.
struct LeadingDigits {
  int count;
  std::uint64_t value;
};

inline LeadingDigits leadingDigits(std::uint64_t word) {
  // Byte values 0 to 9 are digits. A byte below '0' borrows from the next
  // one and a sum past 0xFF carries into it: both only spoil bytes after
  // the first non-digit, which are not used.
  const std::uint64_t values = word - 0x3030303030303030;
  const std::uint64_t nonDigits = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
  const int count = std::countr_zero(nonDigits) / 8; // 8 when all are digits
  // The digits moved to the top bytes, zeros before them: the value of
  // eight digits with leading zeros. Two shifts, since all eight may go.
  const auto gone = static_cast<unsigned>(32 - 4 * count);
  std::uint64_t v = (values << gone) << gone;
  v = v * 10 + (v >> 8); // pairs of digits in bytes 0, 2, 4 and 6
  v = ((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
       ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
      32;
  return {count, v};
}

/// Where a run of digits ends and its value, modulo 2^64.
struct DigitRun {
  std::size_t end;
  std::uint64_t mantissa;
};

/// 10^n for n from 0 to 8.
inline constexpr std::uint64_t kDigitScales[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};

/// Reads the run of digits at s[i...] on top of mantissa, eight at a time;
/// the value wraps around past 19 digits (callers count the digits).
[[gnu::always_inline]] inline DigitRun readDigits(std::string_view s, std::size_t i,
                                                  std::uint64_t mantissa) {
  for (;;) {
    const LeadingDigits run = leadingDigits(wordAt(s, i));
    mantissa = mantissa * kDigitScales[run.count] + run.value;
    i += static_cast<std::size_t>(run.count);
    // A run of exactly eight is common (the first 16 digits of a fraction);
    // the next character alone tells whether another word is needed.
    if (run.count < 8 || i == s.size() || !isDigit(s[i])) return {i, mantissa};
  }
}

} // namespace quorvin::detail
