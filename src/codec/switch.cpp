#include "codec/switch.hpp"

#include <string_view>

namespace quorvin {

namespace {

MatchResult<Token<bool>> matchKeyword(const Text& text, std::string_view keyword, bool value) {
  return MatchResult<Token<bool>>::matched(Token<bool>{leftoverAfter(text, keyword.size()), value});
}

} // namespace

MatchResult<Token<bool>> parseBoolToken(const Text& text) {
  if (text.view().starts_with("True")) return matchKeyword(text, "True", true);
  if (text.view().starts_with("False")) return matchKeyword(text, "False", false);
  return MatchResult<Token<bool>>::failed(text);
}

} // namespace quorvin
