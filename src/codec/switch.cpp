#include "codec/switch.hpp"

#include <string_view>

namespace quorvin {

namespace {

// Reads only the keyword's length of the text, which may lie in two pieces.
bool startsWith(const Text& text, std::string_view keyword) {
  return text.size() >= keyword.size() && text.prefix(keyword.size()) == keyword;
}

MatchResult<Token<bool>> matchKeyword(const Text& text, std::string_view keyword, bool value) {
  return MatchResult<Token<bool>>::matched(Token<bool>{leftoverAfter(text, keyword.size()), value});
}

} // namespace

MatchResult<Token<bool>> parseBoolToken(const Text& text) {
  if (startsWith(text, "True")) return matchKeyword(text, "True", true);
  if (startsWith(text, "False")) return matchKeyword(text, "False", false);
  return MatchResult<Token<bool>>::failed(text);
}

} // namespace quorvin
