// The codecs of the values that are not numbers: texts, the switches "True"
// and "False", and optional values whose empty text means absent.
//
//   auto drug = firstMatch(textValue, Text("Erlotinib"));            // "Erlotinib"
//   auto on = parseBoolToken(Text("True"));                          // true, absent leftover
//   auto alias = firstMatch(optionalCodec(textToken), Text(""));     // an absent value
#pragma once

#include "codec/combinators.hpp"
#include "codec/prism.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

/// Matches a text that begins with "True" or "False" (tested in that order)
/// as that switch value, the rest of the text as its leftover; fails with the
/// text itself otherwise.
[[nodiscard]] MatchResult<Token<bool>> parseBoolToken(const Text& text);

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
    if (leftover.isPresent()) out.append(leftover.text().view());
  }
};

/// A non-empty text, taken whole.
inline constexpr TextToken textToken{};

/// A non-empty text as a whole value: `compose(textToken, fullyConsumed())`.
inline constexpr auto textValue = compose(textToken, fullyConsumed());

/// The token codec that reads nothing: it matches every text with the unit
/// value, the whole text as its leftover (absent for the empty text), and
/// builds the leftover's text alone.
class EmptyToken {
public:
  using Value = Unit;

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    return MatchResult<Token<Value>>::matched(
        Token<Value>{text.empty() ? Leftover::absent() : Leftover::present(text), Unit{}});
  }
  void buildTo(std::string& out, const Value&, const Leftover& leftover) const {
    if (leftover.isPresent()) out.append(leftover.text().view());
  }
};

/// The token codec that reads nothing.
inline constexpr EmptyToken emptyToken{};

/// The conversion of an `orElse` choice whose second alternative is the unit
/// value into an optional value; it never fails.
template <class X> struct ChoiceToOptional {
  using Source = Choice<X, Unit>;
  using Target = std::optional<X>;

  [[nodiscard]] MatchResult<Target, Source> match(Source choice) const {
    if (choice.isFirst()) return MatchResult<Target, Source>::matched(std::move(choice.first()));
    return MatchResult<Target, Source>::matched(std::nullopt);
  }
  [[nodiscard]] Source build(const Target& value) const {
    return value ? Source::ofFirst(*value) : Source::ofSecond(Unit{});
  }
};

/// The value codec of an optional value: the empty text is the absent value,
/// a text that `token` reads whole a present one; any other text fails with
/// itself or, when `token` read a value and found more, with `token`'s build
/// of that value and the rest.
template <class A> constexpr auto optionalCodec(A token) {
  static_assert(TokenCodec<A>, "optionalCodec: the operand must be a TokenCodec");
  const auto choice = orElse(compose(token, noLeftover()), compose(emptyToken, noLeftover()));
  return compose(compose(choice, fullyConsumed()), ChoiceToOptional<typename A::Value>{});
}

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
