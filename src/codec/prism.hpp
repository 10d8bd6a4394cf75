// The shape of every text format: a codec that builds a text from a value and
// matches a text back into a value, with a failure value instead of an error.
//
//   auto cells = compose(oneOrMore(splitAtSeparator('\t')), fullyConsumed());
//   if (auto row = firstMatch(cells, "a\tb")) use(*row);      // {"a", "b"}
//   std::string line = build(cells, std::vector<std::string_view>{"a", "b"});
//
// Matching shares the input's storage: values and leftovers are views into the
// text given to `match`. Building appends to one output string, so a codec
// made of many pieces builds in time linear in its output.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quorvin {

/// A slice of text: a view into storage that outlives it or, when a codec had
/// to rebuild the text (a failure value such as "12x" for "+012x"), a view that
/// shares ownership of the rebuilt characters. Slices of a slice share too.
class Text {
public:
  constexpr Text() = default;
  constexpr Text(std::string_view view) : view_(view) {}
  constexpr Text(const char* chars) : view_(chars) {}
  /// A view of a string that outlives the text; a temporary would dangle.
  Text(const std::string& chars) : view_(chars) {}
  Text(std::string&&) = delete;

  /// A text that owns its characters.
  static Text owned(std::string chars) {
    auto owner = std::make_shared<const std::string>(std::move(chars));
    Text text{std::string_view(*owner)};
    text.owner_ = std::move(owner);
    return text;
  }

  [[nodiscard]] constexpr std::string_view view() const { return view_; }
  constexpr operator std::string_view() const { return view_; }
  [[nodiscard]] constexpr bool empty() const { return view_.empty(); }
  [[nodiscard]] constexpr std::size_t size() const { return view_.size(); }
  [[nodiscard]] bool isOwned() const { return owner_ != nullptr; }

  /// The characters from `pos` on, `count` of them at most; shares ownership.
  [[nodiscard]] Text slice(std::size_t pos, std::size_t count = std::string_view::npos) const {
    Text text(*this);
    text.view_ = view_.substr(pos, count);
    return text;
  }

  friend bool operator==(const Text& a, const Text& b) { return a.view_ == b.view_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.view_ == b; }
  friend bool operator==(const Text& a, const std::string& b) { return a.view_ == b; }

private:
  std::string_view view_;
  std::shared_ptr<const std::string> owner_;
};

/// The optional text after a token: absent when the token ended the text,
/// otherwise present and possibly empty. No codec turns one into the other.
class Leftover {
public:
  static Leftover absent() { return Leftover(); }
  static Leftover present(Text text) { return Leftover(std::move(text)); }

  [[nodiscard]] bool isPresent() const { return present_; }
  [[nodiscard]] bool isAbsent() const { return !present_; }
  /// The leftover's characters; empty when absent.
  [[nodiscard]] const Text& text() const { return text_; }
  /// The leftover's characters, moved out of a leftover that is not used again.
  [[nodiscard]] Text takeText() && { return std::move(text_); }

  friend bool operator==(const Leftover& a, const Leftover& b) {
    return a.present_ == b.present_ && a.text_ == b.text_;
  }

private:
  Leftover() = default;
  explicit Leftover(Text text) : text_(std::move(text)), present_(true) {}

  Text text_;
  bool present_ = false;
};

/// The leftover after a token that ends at byte `end` of `text`: absent at the
/// end of the text, otherwise present.
inline Leftover leftoverAfter(const Text& text, std::size_t end) {
  return end == text.size() ? Leftover::absent() : Leftover::present(text.slice(end));
}

/// Appends `separator` and the leftover's text when the leftover is present:
/// the suffix that every separator-cut token builds after its piece.
inline void appendSeparatedLeftover(std::string& out, std::string_view separator,
                                    const Leftover& leftover) {
  if (leftover.isAbsent()) return;
  out.append(separator);
  out.append(leftover.text().view());
}

/// What a token codec matches: the leftover and the value, in that order.
template <class X> struct Token {
  Leftover leftover;
  X value;

  friend bool operator==(const Token&, const Token&) = default;
};

/// The result of a match: matched with a value, or failed with a failure value
/// of the source type. A failure is an ordinary result, never an error.
template <class T, class F = Text> class [[nodiscard]] MatchResult {
public:
  using Value = T;
  using Failure = F;

  static MatchResult matched(T value) {
    return MatchResult(std::in_place_index<0>, std::move(value));
  }
  static MatchResult failed(F failure) {
    return MatchResult(std::in_place_index<1>, std::move(failure));
  }

  [[nodiscard]] bool isMatched() const { return state_.index() == 0; }
  explicit operator bool() const { return isMatched(); }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  [[nodiscard]] T&& value() && { return std::get<0>(std::move(state_)); }
  [[nodiscard]] F& failure() & { return std::get<1>(state_); }
  [[nodiscard]] const F& failure() const& { return std::get<1>(state_); }
  [[nodiscard]] F&& failure() && { return std::get<1>(std::move(state_)); }

private:
  template <std::size_t I, class V>
  MatchResult(std::in_place_index_t<I> index, V&& v) : state_(index, std::forward<V>(v)) {}

  std::variant<T, F> state_;
};

/// A token codec reads a value at the start of a text and gives back what
/// follows it. Its build appends the value and then, when the leftover is
/// present, the leftover's text verbatim and last: building with a present
/// empty leftover and appending t gives the build with the leftover t.
template <class C>
concept TokenCodec = requires(const C& codec, const Text& text, std::string& out,
                              const typename C::Value& value, const Leftover& leftover) {
  { codec.match(text) } -> std::same_as<MatchResult<Token<typename C::Value>>>;
  { codec.buildTo(out, value, leftover) } -> std::same_as<void>;
};

/// A value codec matches a whole text.
template <class C>
concept ValueCodec = requires(const C& codec, const Text& text, std::string& out,
                              const typename C::Value& value) {
  { codec.match(text) } -> std::same_as<MatchResult<typename C::Value>>;
  { codec.buildTo(out, value) } -> std::same_as<void>;
};

/// A codec between two values rather than a text and a value, such as
/// `fullyConsumed()` at a fixed type or a conversion: `match` gives back its
/// source as the failure value, `build` never fails.
template <class C>
concept ValuePrism = requires(const C& codec, typename C::Source source,
                              const typename C::Target& target) {
  {
    codec.match(std::move(source))
    } -> std::same_as<MatchResult<typename C::Target, typename C::Source>>;
  { codec.build(target) } -> std::same_as<typename C::Source>;
};

/// Any codec: a pair of a build and a match operation.
template <class C>
concept Prism = TokenCodec<C> || ValueCodec<C> || ValuePrism<C>;

/// The build of a token codec as one text.
template <TokenCodec C>
[[nodiscard]] std::string build(const C& codec, const Token<typename C::Value>& token) {
  std::string out;
  codec.buildTo(out, token.value, token.leftover);
  return out;
}

/// The build of a value codec as one text.
template <ValueCodec C>
[[nodiscard]] std::string build(const C& codec, const typename C::Value& value) {
  std::string out;
  codec.buildTo(out, value);
  return out;
}

/// The read-only use of a codec: the matched value, or nothing.
template <class C, class Source>
[[nodiscard]] auto firstMatch(const C& codec, const Source& source)
    -> std::optional<typename decltype(codec.match(source))::Value> {
  auto result = codec.match(source);
  if (!result) return std::nullopt;
  return std::move(result).value();
}

} // namespace quorvin
