// The shape of every text format: a codec that builds a text from a value and
// matches a text back into a value, with a failure value instead of an error.
//
//   auto cells = compose(oneOrMore(splitAtSeparator('\t')), fullyConsumed());
//   if (auto row = firstMatch(cells, "a\tb")) use(*row);      // {"a", "b"}
//   std::string line = build(cells, std::vector<std::string_view>{"a", "b"});
//
// Matching shares the input's storage (see "Who owns matched text" below).
// Building appends to one output string, so a codec made of many pieces builds
// in time linear in its output.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvin {

namespace detail {

/// The bytes that a scan of the input reads between two interruption points.
inline constexpr std::ptrdiff_t kScanBlock = 4096;

/// The position of the first `needle` in `text`, or `npos`. A long search is
/// an interruption point every `kScanBlock` bytes.
std::size_t findIn(std::string_view text, std::string_view needle);

/// The characters of a text that a codec rebuilt: its own characters and, when
/// they were joined in front of the rest of an input, a view of that rest and
/// the storage that keeps the rest alive.
class TextStorage {
public:
  TextStorage(std::string chars, std::string_view rest,
              std::shared_ptr<const TextStorage> restOwner);
  TextStorage(const TextStorage&) = delete;
  TextStorage& operator=(const TextStorage&) = delete;
  ~TextStorage();

  [[nodiscard]] std::string_view chars() const { return chars_; }
  [[nodiscard]] std::string_view rest() const { return rest_; }
  [[nodiscard]] const std::shared_ptr<const TextStorage>& restOwner() const { return restOwner_; }

  /// The characters from byte `from` of `chars()` on, followed by the first
  /// `restCount` bytes of `rest()`, in one piece. The piece is made on the
  /// first request and kept, like the characters, while the storage lives.
  [[nodiscard]] std::string_view joined(std::size_t from, std::size_t restCount) const;

private:
  struct JoinedPieces;

  const std::string chars_;
  const std::string_view rest_;
  const std::shared_ptr<const TextStorage> restOwner_;
  // Made on the first join only: most rebuilt texts are never joined.
  mutable std::atomic<JoinedPieces*> joined_{nullptr};
};

} // namespace detail

/// A text given to or produced by a codec: a view into storage that outlives
/// it or, when a codec had to rebuild the text (a failure value such as "12x"
/// for "+012x"), a text that shares ownership of the rebuilt characters.
/// A failure text rebuilt in front of the rest of its input shares that rest
/// instead of copying it, so it costs what was rebuilt, not what follows; such
/// a text lies in two pieces, `head()` and `tail()`. Slices share too.
class Text {
public:
  Text() = default;
  Text(std::string_view view) : head_(view) {}
  Text(const char* chars) : head_(chars) {}
  /// A view of a string that outlives the text; a temporary would dangle.
  Text(const std::string& chars) : head_(chars) {}
  Text(std::string&&) = delete;

  /// A text that owns its characters.
  static Text owned(std::string chars);

  /// `chars` followed by `rest`, owning `chars` and sharing `rest` (a short
  /// rest is copied instead).
  static Text joined(std::string chars, const Text& rest);

  [[nodiscard]] std::size_t size() const { return head_.size() + tailSize_; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  /// Whether the characters lie in one piece: false only for a text joined in
  /// front of a shared rest.
  [[nodiscard]] bool isContiguous() const { return tailSize_ == 0; }
  /// Whether the text shares ownership of characters that a codec rebuilt.
  [[nodiscard]] bool isOwned() const { return storage_ != nullptr; }

  /// The characters in one piece. For a text in two pieces this copies the
  /// rest once, into the text's storage, so it is written out only where the
  /// whole text is wanted; codecs that read only the front of a text use
  /// `readFront`, `find`, `prefix` and `slice`, which copy at most the front.
  [[nodiscard]] std::string_view view() const {
    if (tailSize_ == 0) [[likely]]
      return head_;
    return prefix(size());
  }

  /// Reads a token at the front of the text: `read(front)` reads the first
  /// characters in one piece and returns a result whose member `end` is where
  /// the token ends (where the reading stopped, when it failed). To decide
  /// that end the reader may look up to `lookahead` bytes past it: a number,
  /// or a function of the front and that end which says how far it looked. A
  /// text in one piece is read whole at once. For a text in two pieces the
  /// window starts with the first piece and grows, doubling, until the
  /// decision lies inside it or it is the whole text: a token costs its own
  /// length, not the length of the text behind it.
  template <class Lookahead, class Read>
  [[nodiscard]] auto readFront(const Lookahead& lookahead, const Read& read) const
      -> std::invoke_result_t<const Read&, std::string_view> {
    if (tailSize_ == 0) [[likely]]
      return read(head_);
    return readFrontOfPieces(lookahead, read);
  }

  /// The first piece of the text: all of it unless it lies in two pieces.
  [[nodiscard]] std::string_view head() const { return head_; }
  /// The second piece: empty unless the text lies in two pieces.
  [[nodiscard]] std::string_view tail() const;
  /// The first `count` characters (`count <= size()`) in one piece.
  [[nodiscard]] std::string_view prefix(std::size_t count) const;
  /// The position of the first occurrence of `needle`, or `npos`; a long
  /// search is an interruption point.
  [[nodiscard]] std::size_t find(std::string_view needle) const;
  /// The character at `pos < size()`.
  [[nodiscard]] char operator[](std::size_t pos) const {
    return pos < head_.size() ? head_[pos] : tail()[pos - head_.size()];
  }
  /// Appends the characters to `out` without joining the pieces first.
  void appendTo(std::string& out) const {
    out.append(head_);
    if (tailSize_ != 0) out.append(tail());
  }

  /// The characters from `pos` on, `count` of them at most; shares ownership.
  [[nodiscard]] Text slice(std::size_t pos, std::size_t count = std::string_view::npos) const {
    if (tailSize_ != 0) return sliceOfPieces(pos, count);
    Text text(*this);
    text.head_ = head_.substr(pos, count);
    return text;
  }

  friend bool operator==(const Text& a, std::string_view b) {
    return a.size() == b.size() && a.head_ == b.substr(0, a.head_.size()) &&
           a.tail() == b.substr(a.head_.size());
  }
  friend bool operator==(const Text& a, const std::string& b) { return a == std::string_view(b); }
  friend bool operator==(const Text& a, const char* b) { return a == std::string_view(b); }
  friend bool operator==(const Text& a, const Text& b) {
    if (b.isContiguous()) return a == b.head_;
    // Piece by piece: joining either text would copy it.
    return a.size() == b.size() && a.slice(0, b.head_.size()) == b.head_ &&
           a.slice(b.head_.size()) == b.tail();
  }

private:
  [[nodiscard]] Text sliceOfPieces(std::size_t pos, std::size_t count) const;

  template <class Lookahead, class Read>
  [[gnu::noinline]] auto readFrontOfPieces(const Lookahead& lookahead, const Read& read) const
      -> std::invoke_result_t<const Read&, std::string_view> {
    std::size_t window = head_.size();
    for (;;) {
      const std::string_view front = prefix(window);
      auto result = read(front);
      std::size_t ahead = 0;
      if constexpr (std::is_invocable_v<const Lookahead&, std::string_view, std::size_t>)
        ahead = lookahead(front, result.end);
      else
        ahead = static_cast<std::size_t>(lookahead);
      if (window == size() || result.end + ahead <= window) return result;
      window = std::min(size(), std::max(2 * window, result.end + ahead));
    }
  }

  std::string_view head_;
  // The bytes of the storage's rest that follow `head_`; non-zero only when
  // `head_` ends with the storage's own characters.
  std::size_t tailSize_ = 0;
  std::shared_ptr<const detail::TextStorage> storage_;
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
  leftover.text().appendTo(out);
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

// Who owns matched text. A text value of a match (a line, a cell, a word, a
// text token) is a plain std::string_view into the text given to `match`;
// matching copies no characters. Leftovers and failure values are `Text`s
// that view into the same characters and share ownership of whatever a codec
// rebuilt. Only `Choice`, the value of `orElse`, keeps a rebuilt text alive:
// its second alternative matched the first one's rebuilt failure text, so the
// choice holds that text for the views in its value. Every combinator keeps
// the values of the matches it is made of, so all views in a matched value
// stay valid while the value lives and the caller keeps the input's
// characters; copy a view into a std::string to keep it longer.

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
