// Combinators that make new codecs from existing ones: composition, the
// leftover checks, refinement of a token's value, sequencing, choice and
// repetition. They compose at compile time into small value types, so a
// table match runs without any indirect call per cell.
//
//   constexpr auto cells = compose(oneOrMore(splitAtSeparator(U'\t')), fullyConsumed());
//   auto row = firstMatch(cells, Text("a\tb"));                  // {"a", "b"}
//   std::string text = build(cells, *row);                        // "a\tb"
//
// Every combinator's match is iterative in the number of elements. A text
// that does not match gives the failure value stated in the combinator's
// comment, never an exception. A match may still throw: `Interrupted` (each
// repeated element is an interruption point), `std::bad_alloc` when memory
// runs out, and whatever its codecs throw (`Text::slice` past the end of a
// text throws `std::out_of_range`). A rejected piece is rebuilt in front of a
// shared view of the rest, so matching stays linear in the input. A build
// appends to one string, so a repetition builds in time linear in its output.
#pragma once

#include "codec/prism.hpp"
#include "core/interrupt.hpp"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorvin {

/// The value of a codec that reads nothing.
using Unit = std::monostate;

/// A token codec whose build writes the value as it is and then a suffix that
/// depends on the leftover only: `buildTo(out, v, l)` is `out += v` followed by
/// `buildSuffixTo(out, l)`. Refinements build their inner value in place then.
template <class C>
concept VerbatimTokenCodec = TokenCodec<C> &&
    requires(const C& codec, std::string& out, const Leftover& leftover) {
  { codec.buildSuffixTo(out, leftover) } -> std::same_as<void>;
};

namespace detail {

template <class> inline constexpr bool alwaysFalse = false;

/// A present empty leftover: the first part of every repetition build.
inline const Leftover& presentEmpty() {
  static const Leftover leftover = Leftover::present(Text());
  return leftover;
}

inline const Leftover& absentLeftover() {
  static const Leftover leftover = Leftover::absent();
  return leftover;
}

/// The failure text of a value codec that read `input` and rejected it: the
/// text `built` from what it had read, or `input` itself when that is the same.
inline Text failureText(const Text& input, std::string built) {
  if (input.isContiguous() && input.head() == built) return input;
  return Text::owned(std::move(built));
}

/// The failure text of a token codec that read (leftover, value) from `input`
/// and was then rejected: the token rebuilt as the codec writes it. Only the
/// value is rebuilt; the rest after it is shared, so a rejection costs what
/// was read, not what follows. A rebuild that gives back `input` unchanged is
/// `input` itself.
template <TokenCodec C>
Text rebuild(const Text& input, const C& codec, const typename C::Value& value,
             const Leftover& leftover) {
  std::string piece;
  if (leftover.isAbsent()) {
    codec.buildTo(piece, value, leftover);
    return failureText(input, std::move(piece));
  }
  // By the token law, the build with a present empty leftover followed by the
  // leftover's text is the build with the leftover.
  codec.buildTo(piece, value, presentEmpty());
  const Text& rest = leftover.text();
  const bool unchanged =
      input.isContiguous() && rest.isContiguous() && input.size() == piece.size() + rest.size() &&
      rest.head().data() == input.head().data() + piece.size() && input.head().starts_with(piece);
  if (unchanged) return input;
  return Text::joined(std::move(piece), rest);
}

} // namespace detail

// --- Codecs made from a build function and a match function ----------------

/// A token codec from `build(std::string& out, const V&, const Leftover&)`,
/// which must append the leftover's text last, and
/// `match(const Text&) -> MatchResult<Token<V>>`.
template <class V, class BuildFn, class MatchFn> class FunctionTokenCodec {
public:
  using Value = V;

  constexpr FunctionTokenCodec(BuildFn build, MatchFn match) : build_(build), match_(match) {}

  [[nodiscard]] MatchResult<Token<V>> match(const Text& text) const { return match_(text); }
  void buildTo(std::string& out, const V& value, const Leftover& leftover) const {
    build_(out, value, leftover);
  }

private:
  BuildFn build_;
  MatchFn match_;
};

/// A token codec made from a build function and a match function.
template <class V, class BuildFn, class MatchFn>
constexpr auto makeTokenCodec(BuildFn build, MatchFn match) {
  static_assert(std::is_invocable_r_v<MatchResult<Token<V>>, const MatchFn&, const Text&>,
                "makeTokenCodec: match must map a Text to MatchResult<Token<V>>");
  static_assert(std::is_invocable_v<const BuildFn&, std::string&, const V&, const Leftover&>,
                "makeTokenCodec: build must take (std::string&, const V&, const Leftover&)");
  return FunctionTokenCodec<V, BuildFn, MatchFn>(build, match);
}

/// A codec between two values from `build(const T&) -> S` and
/// `match(S) -> MatchResult<T, S>`.
template <class S, class T, class BuildFn, class MatchFn> class FunctionValuePrism {
public:
  using Source = S;
  using Target = T;

  constexpr FunctionValuePrism(BuildFn build, MatchFn match) : build_(build), match_(match) {}

  [[nodiscard]] MatchResult<T, S> match(S source) const { return match_(std::move(source)); }
  [[nodiscard]] S build(const T& target) const { return build_(target); }

private:
  BuildFn build_;
  MatchFn match_;
};

/// A codec between two values made from a build function and a match function.
template <class S, class T, class BuildFn, class MatchFn>
constexpr auto makeValuePrism(BuildFn build, MatchFn match) {
  static_assert(std::is_invocable_r_v<MatchResult<T, S>, const MatchFn&, S>,
                "makeValuePrism: match must map S to MatchResult<T, S>");
  static_assert(std::is_invocable_r_v<S, const BuildFn&, const T&>,
                "makeValuePrism: build must map T to S");
  return FunctionValuePrism<S, T, BuildFn, MatchFn>(build, match);
}

// --- Leftover checks --------------------------------------------------------

/// Law: `compose(p, fullyConsumed())` matches v exactly where p matches
/// (absent, v); building v builds (absent, v) with p.
struct FullyConsumed {
  template <class X> [[nodiscard]] MatchResult<X, Token<X>> match(Token<X> token) const {
    if (token.leftover.isAbsent()) return MatchResult<X, Token<X>>::matched(std::move(token.value));
    return MatchResult<X, Token<X>>::failed(std::move(token));
  }
  template <class X> [[nodiscard]] Token<X> build(X value) const {
    return Token<X>{Leftover::absent(), std::move(value)};
  }
};

/// Accepts a token only when its leftover is absent; a present leftover, even
/// an empty one, fails with the token itself.
constexpr FullyConsumed fullyConsumed() { return {}; }

/// Law: `compose(p, noLeftover())` matches what p matches with an absent
/// leftover, keeping the pair; it builds as p builds.
struct NoLeftover {
  template <class X> [[nodiscard]] MatchResult<Token<X>, Token<X>> match(Token<X> token) const {
    if (token.leftover.isAbsent())
      return MatchResult<Token<X>, Token<X>>::matched(std::move(token));
    return MatchResult<Token<X>, Token<X>>::failed(std::move(token));
  }
  template <class X> [[nodiscard]] Token<X> build(Token<X> token) const { return token; }
};

/// Keeps a token whose leftover is absent, so that an alternative of `orElse`
/// can demand the whole text and still deliver a leftover.
constexpr NoLeftover noLeftover() { return {}; }

// --- Composition ------------------------------------------------------------

/// A token codec composed with `fullyConsumed()`: a value codec.
template <class C> class FullyConsumedCodec {
public:
  using Value = typename C::Value;

  constexpr explicit FullyConsumedCodec(C token) : token_(token) {}

  [[nodiscard]] MatchResult<Value> match(const Text& text) const {
    auto result = token_.match(text);
    if (!result) return MatchResult<Value>::failed(std::move(result).failure());
    Token<Value>& token = result.value();
    if (token.leftover.isAbsent()) return MatchResult<Value>::matched(std::move(token.value));
    return MatchResult<Value>::failed(detail::rebuild(text, token_, token.value, token.leftover));
  }
  void buildTo(std::string& out, const Value& value) const {
    token_.buildTo(out, value, detail::absentLeftover());
  }

private:
  C token_;
};

/// A token codec composed with `noLeftover()`: the same token codec, failing
/// with its rebuilt text when the leftover is present.
template <class C> class NoLeftoverCodec {
public:
  using Value = typename C::Value;

  constexpr explicit NoLeftoverCodec(C token) : token_(token) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    auto result = token_.match(text);
    if (!result || result.value().leftover.isAbsent()) return result;
    const Token<Value>& token = result.value();
    return MatchResult<Token<Value>>::failed(
        detail::rebuild(text, token_, token.value, token.leftover));
  }
  void buildTo(std::string& out, const Value& value, const Leftover& leftover) const {
    token_.buildTo(out, value, leftover);
  }

private:
  C token_;
};

/// A value codec followed by a codec between its value and another.
template <class Outer, class Inner> class ComposedValueCodec {
public:
  using Value = typename Inner::Target;

  constexpr ComposedValueCodec(Outer outer, Inner inner) : outer_(outer), inner_(inner) {}

  [[nodiscard]] MatchResult<Value> match(const Text& text) const {
    auto first = outer_.match(text);
    if (!first) return MatchResult<Value>::failed(std::move(first).failure());
    auto second = inner_.match(std::move(first).value());
    if (second) return MatchResult<Value>::matched(std::move(second).value());
    std::string out;
    outer_.buildTo(out, second.failure());
    return MatchResult<Value>::failed(detail::failureText(text, std::move(out)));
  }
  void buildTo(std::string& out, const Value& value) const {
    outer_.buildTo(out, inner_.build(value));
  }

private:
  Outer outer_;
  Inner inner_;
};

/// Two codecs between values, one after the other.
template <class Outer, class Inner> class ComposedValuePrism {
public:
  using Source = typename Outer::Source;
  using Target = typename Inner::Target;

  constexpr ComposedValuePrism(Outer outer, Inner inner) : outer_(outer), inner_(inner) {}

  [[nodiscard]] MatchResult<Target, Source> match(Source source) const {
    auto first = outer_.match(std::move(source));
    if (!first) return MatchResult<Target, Source>::failed(std::move(first).failure());
    auto second = inner_.match(std::move(first).value());
    if (second) return MatchResult<Target, Source>::matched(std::move(second).value());
    return MatchResult<Target, Source>::failed(outer_.build(second.failure()));
  }
  [[nodiscard]] Source build(const Target& target) const {
    return outer_.build(inner_.build(target));
  }

private:
  Outer outer_;
  Inner inner_;
};

/// Law: `compose(o, i)` matches s as i matches o's value of s, fails with o's
/// failure, or with o's build of i's failure; it builds b as o builds i's build
/// of b. Supported: a token codec with `fullyConsumed()` or `noLeftover()`, a
/// value codec with a value prism, and two value prisms.
template <class Outer, class Inner> constexpr auto compose(Outer outer, Inner inner) {
  if constexpr (std::same_as<Inner, FullyConsumed>) {
    static_assert(TokenCodec<Outer>, "compose: fullyConsumed() needs a TokenCodec before it");
    return FullyConsumedCodec<Outer>(outer);
  } else if constexpr (std::same_as<Inner, NoLeftover>) {
    static_assert(TokenCodec<Outer>, "compose: noLeftover() needs a TokenCodec before it");
    return NoLeftoverCodec<Outer>(outer);
  } else if constexpr (ValueCodec<Outer> && ValuePrism<Inner>) {
    static_assert(std::same_as<typename Outer::Value, typename Inner::Source>,
                  "compose: the inner codec's source must be the outer codec's value");
    return ComposedValueCodec<Outer, Inner>(outer, inner);
  } else if constexpr (ValuePrism<Outer> && ValuePrism<Inner>) {
    static_assert(std::same_as<typename Outer::Target, typename Inner::Source>,
                  "compose: the inner codec's source must be the outer codec's target");
    return ComposedValuePrism<Outer, Inner>(outer, inner);
  } else {
    static_assert(detail::alwaysFalse<Outer>,
                  "compose: expects a TokenCodec with fullyConsumed() or noLeftover(), "
                  "a ValueCodec with a ValuePrism, or two ValuePrisms");
  }
}

// --- Refinement and sequencing ----------------------------------------------

/// Law: `refineValue(a, b)` matches s as (l, y) when a matches (l, x) and b
/// matches y from x; when b fails with g it fails with a's build of (l, g).
template <class A, class B> class RefineValue {
public:
  using Piece = typename A::Value;
  using Value = typename B::Value;

  constexpr RefineValue(A a, B b) : a_(a), b_(b) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    auto outer = a_.match(text);
    if (!outer) return MatchResult<Token<Value>>::failed(std::move(outer).failure());
    Token<Piece>& token = outer.value();
    auto inner = b_.match(Text(std::string_view(token.value)));
    if (inner) {
      return MatchResult<Token<Value>>::matched(
          Token<Value>{std::move(token.leftover), std::move(inner).value()});
    }
    // b's failure is the piece that a read, as b rebuilt it: joining it costs
    // no more than what a read, and a's build copies it anyway.
    return MatchResult<Token<Value>>::failed(
        detail::rebuild(text, a_, Piece(inner.failure().view()), token.leftover));
  }

  void buildTo(std::string& out, const Value& value, const Leftover& leftover) const {
    if constexpr (VerbatimTokenCodec<A>) {
      b_.buildTo(out, value);
      a_.buildSuffixTo(out, leftover);
    } else {
      std::string piece;
      b_.buildTo(piece, value);
      a_.buildTo(out, Piece(std::string_view(piece)), leftover);
    }
  }

private:
  A a_;
  B b_;
};

/// Reads a piece with a token codec and the piece's value with a value codec.
template <class A, class B> constexpr auto refineValue(A a, B b) {
  static_assert(TokenCodec<A>, "refineValue: the first operand must be a TokenCodec");
  static_assert(ValueCodec<B>, "refineValue: the second operand must be a ValueCodec");
  if constexpr (TokenCodec<A>) {
    static_assert(std::is_constructible_v<std::string_view, const typename A::Value&> &&
                      std::is_constructible_v<typename A::Value, std::string_view>,
                  "refineValue: the first operand's value must be a text");
  }
  return RefineValue<A, B>(a, b);
}

/// Law: `followedBy(a, b)` matches s as (l2, (x, y)) when a matches
/// (present r, x) and b matches (l2, y) from r; otherwise it fails with a's
/// failure or a's build of what a matched.
template <class A, class B> class FollowedBy {
public:
  using Value = std::pair<typename A::Value, typename B::Value>;

  constexpr FollowedBy(A a, B b) : a_(a), b_(b) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    auto first = a_.match(text);
    if (!first) return MatchResult<Token<Value>>::failed(std::move(first).failure());
    auto& head = first.value();
    if (head.leftover.isAbsent()) {
      return MatchResult<Token<Value>>::failed(
          detail::rebuild(text, a_, head.value, head.leftover));
    }
    auto second = b_.match(head.leftover.text());
    if (!second) {
      return MatchResult<Token<Value>>::failed(
          detail::rebuild(text, a_, head.value, head.leftover));
    }
    auto& tail = second.value();
    return MatchResult<Token<Value>>::matched(Token<Value>{
        std::move(tail.leftover), Value(std::move(head.value), std::move(tail.value))});
  }

  // a's build with a present empty leftover, then b's text: the token law
  // makes this a's build of (present t, x) without building t on its own.
  void buildTo(std::string& out, const Value& value, const Leftover& leftover) const {
    a_.buildTo(out, value.first, detail::presentEmpty());
    b_.buildTo(out, value.second, leftover);
  }

private:
  A a_;
  B b_;
};

/// A token codec followed by another on its present leftover.
template <class A, class B> constexpr auto followedBy(A a, B b) {
  static_assert(TokenCodec<A>, "followedBy: the first operand must be a TokenCodec");
  static_assert(TokenCodec<B>, "followedBy: the second operand must be a TokenCodec");
  return FollowedBy<A, B>(a, b);
}

// --- Choice -----------------------------------------------------------------

/// The value of `orElse`: the first alternative's value or the second's.
/// When the second alternative read a rebuilt failure text, the choice shares
/// ownership of that text, so views in its value stay valid while it lives:
/// the one place where a matched value keeps a rebuilt text alive. Views
/// taken out of the second value are valid only while the choice lives.
template <class X, class Y> class Choice {
public:
  static Choice ofFirst(X value) { return Choice(std::in_place_index<0>, std::move(value)); }
  static Choice ofSecond(Y value, Text storage = Text()) {
    Choice choice(std::in_place_index<1>, std::move(value));
    choice.storage_ = std::move(storage);
    return choice;
  }

  [[nodiscard]] bool isFirst() const { return state_.index() == 0; }
  [[nodiscard]] bool isSecond() const { return state_.index() == 1; }
  [[nodiscard]] const X& first() const { return std::get<0>(state_); }
  [[nodiscard]] const Y& second() const { return std::get<1>(state_); }
  [[nodiscard]] X& first() { return std::get<0>(state_); }
  [[nodiscard]] Y& second() { return std::get<1>(state_); }

  friend bool operator==(const Choice& a, const Choice& b) { return a.state_ == b.state_; }

private:
  template <std::size_t I, class V>
  Choice(std::in_place_index_t<I> index, V&& value) : state_(index, std::forward<V>(value)) {}

  std::variant<X, Y> state_;
  Text storage_;
};

/// Law: `orElse(a, b)` matches s as a does, else as b does on a's failure
/// value (not on s); it fails with b's failure value.
template <class A, class B> class OrElse {
public:
  using Value = Choice<typename A::Value, typename B::Value>;

  constexpr OrElse(A a, B b) : a_(a), b_(b) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    auto first = a_.match(text);
    if (first) {
      auto& token = first.value();
      return MatchResult<Token<Value>>::matched(
          Token<Value>{std::move(token.leftover), Value::ofFirst(std::move(token.value))});
    }
    Text failure = std::move(first).failure();
    auto second = b_.match(failure);
    if (!second) return MatchResult<Token<Value>>::failed(std::move(second).failure());
    auto& token = second.value();
    // b's value may view into a text that a rebuilt; the choice keeps it alive.
    // The text holds only what a rebuilt, so a choice inside a repetition stays
    // linear in the input.
    Text storage = failure.isOwned() ? std::move(failure) : Text();
    return MatchResult<Token<Value>>::matched(Token<Value>{
        std::move(token.leftover), Value::ofSecond(std::move(token.value), std::move(storage))});
  }

  void buildTo(std::string& out, const Value& value, const Leftover& leftover) const {
    if (value.isFirst()) {
      a_.buildTo(out, value.first(), leftover);
    } else {
      b_.buildTo(out, value.second(), leftover);
    }
  }

private:
  A a_;
  B b_;
};

/// Tries a token codec and, when it fails, another on the first's failure value.
template <class A, class B> constexpr auto orElse(A a, B b) {
  static_assert(TokenCodec<A>, "orElse: the first alternative must be a TokenCodec");
  static_assert(TokenCodec<B>, "orElse: the second alternative must be a TokenCodec");
  return OrElse<A, B>(a, b);
}

// --- Repetition -------------------------------------------------------------

namespace detail {

/// Runs `p` from `text` on, appending each value, until a leftover is absent
/// (the result is absent) or `p` fails with f (the result is present f). A
/// token codec may run this loop itself, with the same result, through a
/// member `Leftover repeatInto(Text, std::vector<Value>&) const`.
template <class P>
Leftover repeatInto(const P& p, Text text, std::vector<typename P::Value>& values) {
  if constexpr (requires { p.repeatInto(std::move(text), values); }) {
    return p.repeatInto(std::move(text), values);
  }
  for (;;) {
    checkInterrupt();
    auto result = p.match(text);
    if (!result) return Leftover::present(std::move(result).failure());
    auto& token = result.value();
    values.push_back(std::move(token.value));
    if (token.leftover.isAbsent()) return Leftover::absent();
    text = std::move(token.leftover).takeText();
  }
}

} // namespace detail

/// Matches `p` again and again from `text`: the values up to the first absent
/// leftover, or up to the first failure f, which becomes the present leftover.
/// `p` must consume a character whenever it leaves a present leftover.
template <class P>
[[nodiscard]] Token<std::vector<typename P::Value>> repeatCodec(const P& p, Text text) {
  static_assert(TokenCodec<P>, "repeatCodec: the element codec must be a TokenCodec");
  std::vector<typename P::Value> values;
  Leftover leftover = detail::repeatInto(p, std::move(text), values);
  return {std::move(leftover), std::move(values)};
}

/// Appends the elements joined as `p` writes them, then the final leftover:
/// each element but the last is built with a present empty leftover, which by
/// the token law lets the next element follow it directly. An empty list with
/// an absent leftover builds the empty text (no repetition ever matches it).
template <class P>
void buildRepetition(const P& p, std::string& out, const Leftover& leftover,
                     const std::vector<typename P::Value>& values) {
  static_assert(TokenCodec<P>, "buildRepetition: the element codec must be a TokenCodec");
  if (values.empty()) {
    leftover.text().appendTo(out);
    return;
  }
  const Leftover& between = detail::presentEmpty();
  for (std::size_t i = 0; i + 1 < values.size(); ++i) {
    checkInterrupt();
    p.buildTo(out, values[i], between);
  }
  p.buildTo(out, values.back(), leftover);
}

/// The repetition built as one text.
template <class P>
[[nodiscard]] std::string buildRepetition(const P& p, const Leftover& leftover,
                                          const std::vector<typename P::Value>& values) {
  std::string out;
  buildRepetition(p, out, leftover, values);
  return out;
}

/// Law: `oneOrMore(p)` matches what p followed by `zeroOrMore(p)` matches,
/// and fails with p's failure value when p fails at once.
template <class P> class OneOrMore {
public:
  using Value = std::vector<typename P::Value>;

  constexpr explicit OneOrMore(P p) : p_(p) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    auto first = p_.match(text);
    if (!first) return MatchResult<Token<Value>>::failed(std::move(first).failure());
    auto& token = first.value();
    Value values;
    values.push_back(std::move(token.value));
    if (token.leftover.isAbsent()) {
      return MatchResult<Token<Value>>::matched(
          Token<Value>{Leftover::absent(), std::move(values)});
    }
    Leftover leftover = detail::repeatInto(p_, std::move(token.leftover).takeText(), values);
    return MatchResult<Token<Value>>::matched(Token<Value>{std::move(leftover), std::move(values)});
  }

  void buildTo(std::string& out, const Value& values, const Leftover& leftover) const {
    buildRepetition(p_, out, leftover, values);
  }

private:
  P p_;
};

/// One or more elements of a token codec; the list is never empty.
template <class P> constexpr auto oneOrMore(P p) {
  static_assert(TokenCodec<P>, "oneOrMore: the element codec must be a TokenCodec");
  return OneOrMore<P>(p);
}

/// Law: `zeroOrMore(p)` always matches, with `repeatCodec(p, s)`; when p fails
/// at once with f it matches the empty list with the present leftover f.
template <class P> class ZeroOrMore {
public:
  using Value = std::vector<typename P::Value>;

  constexpr explicit ZeroOrMore(P p) : p_(p) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    return MatchResult<Token<Value>>::matched(repeatCodec(p_, text));
  }

  void buildTo(std::string& out, const Value& values, const Leftover& leftover) const {
    buildRepetition(p_, out, leftover, values);
  }

private:
  P p_;
};

/// Zero or more elements of a token codec.
template <class P> constexpr auto zeroOrMore(P p) {
  static_assert(TokenCodec<P>, "zeroOrMore: the element codec must be a TokenCodec");
  return ZeroOrMore<P>(p);
}

} // namespace quorvin
