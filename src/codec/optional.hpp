// The codecs of optional values, whose empty text means absent, and of the
// token that reads nothing.
//
//   auto alias = firstMatch(optionalCodec(textToken), Text(""));  // an absent value
#pragma once

#include "codec/combinators.hpp"
#include "codec/prism.hpp"

#include <optional>
#include <string>
#include <utility>

namespace quorvin {

/// The token codec that reads nothing: it matches every text with the unit
/// value, the whole text as its leftover (absent for the empty text), and
/// builds the leftover's text alone.
class EmptyToken {
public:
  using Value = Unit;

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    return MatchResult<Token<Value>>::matched(Token<Value>{leftoverAfter(text, 0), Unit{}});
  }
  void buildTo(std::string& out, const Value&, const Leftover& leftover) const {
    if (leftover.isPresent()) leftover.text().appendTo(out);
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

} // namespace quorvin
