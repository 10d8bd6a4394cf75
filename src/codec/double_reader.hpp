// The reading of binary64 numbers from decimal text: the exact value of the
// text, rounded once to nearest with ties to even. Exact double arithmetic
// decides short texts, one 128-bit product (Eisel-Lemire) most others, and
// the standard library's correctly rounded reading the rare rest.
//
//   DoubleRead read = readDouble("2.5e-3\tx");   // matched, end 6, 0.0025
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvin {

/// A number read at the front of a text.
struct DoubleRead {
  /// Where the number ends; where the reading stopped when nothing matched.
  std::size_t end;
  double value;
  /// False when no digit follows the optional sign.
  bool matched;
};

/// How far past `end`, the end it returned, `readDouble` looked at `text`:
/// after a "." or an "e", up to the digit that would have made a fraction or
/// an exponent of it ("e+5"); otherwise only at the byte that ended it.
constexpr std::size_t doubleLookahead(std::string_view text, std::size_t end) {
  const bool mayGoOn =
      end < text.size() && (text[end] == '.' || text[end] == 'e' || text[end] == 'E');
  return mayGoOn ? 3 : 1;
}

/// Reads the longest prefix of `text` made of an optional sign, digits, an
/// optional fraction ("." and digits) and an optional exponent ("e" or "E",
/// an optional sign, digits; the exponent wraps around in 64 bits), and its
/// value rounded once. A zero value has no sign; a negative value that
/// underflows to zero keeps it.
[[nodiscard]] DoubleRead readDouble(std::string_view text);

} // namespace quorvin
