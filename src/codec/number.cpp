/*
 * Renders integer and floating-point tokens as text, and parses a floating-point token from the
 * front of a text. Each render writes the number, then appends the leftover's text when present;
 * parsing goes through readFront, so a text in two pieces is read only as far as the number needs.
 */
#include "codec/number.hpp"

#include <charconv>

namespace quorvin {

void appendInt(std::string& out, std::int64_t value) {
  // The longest int64 text, "-9223372036854775808", takes 20 bytes, so to_chars always fits here.
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string renderIntToken(const Leftover& leftover, std::int64_t value) {
  std::string out;
  intToken.buildTo(out, value, leftover);
  return out;
}

std::string renderIntToken(const Token<std::int64_t>& token) {
  return renderIntToken(token.leftover, token.value);
}

MatchResult<Token<double>> parseDoubleToken(const Text& text) {
  const DoubleRead read =
      text.readFront(doubleLookahead, [](std::string_view front) { return readDouble(front); });
  if (!read.matched) return MatchResult<Token<double>>::failed(text);
  // A number ending the text gets an absent leftover: "2.5" has none, "2.5x" leftover "x".
  return MatchResult<Token<double>>::matched({leftoverAfter(text, read.end), read.value});
}

std::string renderDoubleToken(const Leftover& leftover, double value) {
  // From a buffer, so that a short text stays in the string's own storage.
  char buffer[kDoubleTextRoom];
  const char* end = writeDouble(buffer, value);
  const auto length = static_cast<std::size_t>(end - buffer);
  if (leftover.isAbsent()) return std::string(buffer, length);
  std::string out;
  // One allocation holds both the digits and the leftover.
  out.reserve(length + leftover.text().size());
  out.append(buffer, length);
  leftover.text().appendTo(out);
  return out;
}

std::string renderDoubleToken(const Token<double>& token) {
  return renderDoubleToken(token.leftover, token.value);
}

} // namespace quorvin
