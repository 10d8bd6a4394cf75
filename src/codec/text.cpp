/*
 * Parses a non-empty text whole and writes texts back, each render appending the value and then a
 * present leftover's text. The string-returning forms build on the appending ones, and a chunked
 * text is joined chunk by chunk.
 */
#include "codec/text.hpp"

namespace quorvin {

MatchResult<Token<std::string_view>> parseTextToken(const Text& text) {
  // The empty text is the only failure, and the failure carries that text.
  if (text.empty()) return MatchResult<Token<std::string_view>>::failed(text);
  // The value is the whole text.
  return MatchResult<Token<std::string_view>>::matched(
      Token<std::string_view>{Leftover::absent(), text.view()});
}

void renderTextToken(std::string& out, std::string_view value, const Leftover& leftover) {
  out.append(value);
  if (leftover.isPresent()) leftover.text().appendTo(out);
}

std::string renderTextToken(const Leftover& leftover, std::string_view value) {
  std::string out;
  renderTextToken(out, value, leftover);
  return out;
}

std::string renderTextToken(const Token<std::string_view>& token) {
  return renderTextToken(token.leftover, token.value);
}

std::size_t ChunkedText::size() const {
  std::size_t total = 0;
  for (std::string_view chunk : chunks)
    total += chunk.size();
  return total;
}

std::string ChunkedText::str() const {
  std::string out;
  // Reserving the summed size first means the appends never reallocate, at the cost of walking the
  // chunks twice.
  out.reserve(size());
  for (std::string_view chunk : chunks)
    out.append(chunk);
  return out;
}

void renderLazyTextToken(std::string& out, const ChunkedText& value, const Leftover& leftover) {
  for (std::string_view chunk : value.chunks)
    out.append(chunk);
  // An absent leftover adds nothing, so such a token renders to its chunks alone.
  if (leftover.isPresent()) leftover.text().appendTo(out);
}

std::string renderLazyTextToken(const Leftover& leftover, const ChunkedText& value) {
  std::string out;
  renderLazyTextToken(out, value, leftover);
  return out;
}

std::string renderLazyTextToken(const Token<ChunkedText>& token) {
  return renderLazyTextToken(token.leftover, token.value);
}

} // namespace quorvin
