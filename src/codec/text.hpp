// The codecs of texts: a non-empty text taken whole, and a text held as
// chunks that view into storage that outlives them.
//
//   auto drug = firstMatch(textValue, Text("Erlotinib"));  // "Erlotinib"
#pragma once

#include "codec/combinators.hpp"
#include "codec/prism.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

/// Matches a non-empty text whole, with an absent leftover; fails with the
/// empty text.
[[nodiscard]] MatchResult<Token<std::string_view>> parseTextToken(const Text& text);

/// Appends the text, then the leftover's text when it is present.
void renderTextToken(std::string& out, std::string_view value, const Leftover& leftover);
/// The text followed by the leftover's text when it is present.
[[nodiscard]] std::string renderTextToken(const Leftover& leftover, std::string_view value);
/// The same for a token, the form a codec's build uses.
[[nodiscard]] std::string renderTextToken(const Token<std::string_view>& token);

/// The token codec of a text taken whole: `parseTextToken` and `renderTextToken`.
class TextToken {
public:
  using Value = std::string_view;

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    return parseTextToken(text);
  }
  void buildTo(std::string& out, Value value, const Leftover& leftover) const {
    renderTextToken(out, value, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    if (leftover.isPresent()) leftover.text().appendTo(out);
  }
};

/// A non-empty text, taken whole.
inline constexpr TextToken textToken{};

/// A non-empty text as a whole value: `compose(textToken, fullyConsumed())`.
inline constexpr auto textValue = compose(textToken, fullyConsumed());

/// A text held as a sequence of chunks that view into storage that outlives
/// them; it stands for the chunks' characters joined.
struct ChunkedText {
  std::vector<std::string_view> chunks;

  /// The number of bytes of all chunks.
  [[nodiscard]] std::size_t size() const;
  /// The characters joined into one string.
  [[nodiscard]] std::string str() const;

  friend bool operator==(const ChunkedText& a, const ChunkedText& b) { return a.str() == b.str(); }
};

/// Appends the chunks one by one, then the leftover's text when it is present.
void renderLazyTextToken(std::string& out, const ChunkedText& value, const Leftover& leftover);
/// The chunks joined, followed by the leftover's text when it is present.
[[nodiscard]] std::string renderLazyTextToken(const Leftover& leftover, const ChunkedText& value);
/// The same for a token, the form a codec's build uses.
[[nodiscard]] std::string renderLazyTextToken(const Token<ChunkedText>& token);

} // namespace quorvin
