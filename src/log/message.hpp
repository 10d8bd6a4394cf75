// Log messages and how they become text. A message is a text (a literal, a
// std::string, a std::string_view), a Lazy<std::string>, or a callable that
// returns a text; `fill` makes a deferred message from a pattern whose "{}"
// placeholders take the arguments left to right.
//
// Who owns the text: a message, `fill`'s arguments included, may view texts
// that its caller owns; it is used before the log call returns. A message kept
// for later (a held log call) is first turned into one that owns its texts by
// `ownedMessage`; a callable keeps what it captured, as it captured it.
//
//   logLine(scope, Level::Warn, fill("invalid value {} on line {}", text, lineNumber));
//
// Nothing of a message is computed unless its line is written.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/lazy.hpp"

namespace quorvin {

namespace detail {

template <class T>
inline constexpr bool isLazyText = std::same_as<std::remove_cvref_t<T>, Lazy<std::string>>;

template <class T>
concept FillArgument = std::is_convertible_v<const T&, std::string_view> || isLazyText<T> ||
    (std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>);

/// How a kept message holds an argument: a text as an owned string, since a
/// view (or a pointer to characters) may be gone when the line is written; an
/// integer or a Lazy<std::string> (whose copies share one value) as it is.
template <class T>
using OwnedArgument =
    std::conditional_t<std::is_convertible_v<const T&, std::string_view> && !isLazyText<T>,
                       std::string, T>;

template <class T> void appendArgument(std::string& out, const T& arg) {
  if constexpr (isLazyText<T>) {
    out += arg.get();
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out += std::string_view(arg);
  } else {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, arg).ptr;
    out.append(digits, end);
  }
}

} // namespace detail

/// A deferred message: `pattern` with its "{}" placeholders filled left to
/// right by the arguments (texts unchanged, integers in decimal) when called.
/// Placeholders beyond the arguments stay as "{}"; extra arguments are unused.
template <class Pattern, class... Args> class Fill {
public:
  Fill(Pattern pattern, std::tuple<Args...> args)
      : pattern_(std::move(pattern)), args_(std::move(args)) {}

  /// The same message holding its own copies of the pattern and the texts.
  Fill<std::string, detail::OwnedArgument<Args>...> owned() const {
    return {std::string(std::string_view(pattern_)),
            std::apply(
                [](const auto&... args) {
                  return std::tuple<detail::OwnedArgument<Args>...>(
                      detail::OwnedArgument<Args>(args)...);
                },
                args_)};
  }

  std::string operator()() const {
    const std::string_view pattern(pattern_);
    std::string out;
    out.reserve(pattern.size() + 16 * sizeof...(Args));
    std::size_t from = 0;
    std::size_t next = 0;
    for (std::size_t at = pattern.find("{}");
         at != std::string_view::npos && next < sizeof...(Args); at = pattern.find("{}", from)) {
      out += pattern.substr(from, at - from);
      appendNth(out, next++);
      from = at + 2;
    }
    out += pattern.substr(from);
    return out;
  }

private:
  void appendNth(std::string& out, std::size_t index) const {
    std::apply(
        [&](const auto&... args) {
          std::size_t position = 0;
          ((position++ == index ? detail::appendArgument(out, args) : void()), ...);
        },
        args_);
  }

  Pattern pattern_;
  std::tuple<Args...> args_;
};

/// The deferred message `pattern` filled with `args`. It holds the arguments
/// as given, views as views: nothing is copied for a line that is not written.
// clang-format off
template <class Pattern, class... Args>
  requires std::is_convertible_v<const std::decay_t<Pattern>&, std::string_view> &&
           (detail::FillArgument<std::decay_t<Args>> && ...)
Fill<std::decay_t<Pattern>, std::decay_t<Args>...> fill(Pattern&& pattern, Args&&... args) {
  // clang-format on
  return {std::forward<Pattern>(pattern),
          std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)};
}

namespace detail {

template <class T> inline constexpr bool isFill = false;
template <class Pattern, class... Args> inline constexpr bool isFill<Fill<Pattern, Args...>> = true;

} // namespace detail

/// `message` as it can be kept for later: a text as an owned string, a `fill`
/// with its own copies of its texts; a Lazy<std::string> or a callable as it is.
template <class Message> auto ownedMessage(Message message) {
  if constexpr (detail::isFill<Message>) {
    return message.owned();
  } else if constexpr (std::is_convertible_v<const Message&, std::string_view> &&
                       !detail::isLazyText<Message>) {
    return std::string(std::string_view(message));
  } else {
    return message;
  }
}

namespace detail {

/// The text of `message`: a view of a text or of a computed `Lazy`, or the
/// owned result of a callable.
template <class Message> decltype(auto) messageText(Message&& message) {
  using Plain = std::remove_cvref_t<Message>;
  if constexpr (isLazyText<Plain>) {
    return std::string_view(message.get());
  } else if constexpr (std::is_convertible_v<Message&&, std::string_view>) {
    return std::string_view(message);
  } else {
    static_assert(std::is_invocable_v<Message&&>,
                  "a log message is a text, a Lazy<std::string> or a callable returning a text");
    return std::string(std::invoke(std::forward<Message>(message)));
  }
}

} // namespace detail

} // namespace quorvin
