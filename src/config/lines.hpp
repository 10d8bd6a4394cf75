// The codecs that cut a text into lines, cells and words and put the pieces
// back together, and the tab-separated table codec built from them. Every
// piece and leftover is a view into the matched text: splitting copies no
// characters, and building appends to one string.
//
//   auto rows = firstMatch(delimitedCodec(U'\t'), Text("a\tb\nc\n"));  // {{"a","b"},{"c"}}
//   auto key = wordToken(U' ', isWhitespace).match(Text("genes  A B"));
//   // key.value().value == "genes", leftover "A B"
#pragma once

#include "codec/combinators.hpp"
#include "codec/prism.hpp"
#include "codec/utf8.hpp"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorvin {

namespace detail {

/// The position of the first LF or CR in [begin, end), or `end`.
const char* findLineBreak(const char* begin, const char* end);

/// Appends `separator` and the leftover's text when the leftover is present.
inline void appendSeparatedLeftover(std::string& out, const Utf8Bytes& separator,
                                    const Leftover& leftover) {
  if (leftover.isAbsent()) return;
  out.append(separator.view());
  out.append(leftover.text().view());
}

} // namespace detail

/// The token codec of one line: the text up to the first LF or CR, the
/// terminator (LF CR, CR LF, CR or LF, tried in that order) dropped. Fails on
/// the empty text only; never leaves a present empty leftover. Builds the line,
/// LF, then the leftover.
class LineToken {
public:
  using Value = std::string_view;

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    const std::string_view view = text.view();
    if (view.empty()) return MatchResult<Token<Value>>::failed(text);
    const char* begin = view.data();
    const char* end = begin + view.size();
    const char* lineEnd = detail::findLineBreak(begin, end);
    const auto lineLength = static_cast<std::size_t>(lineEnd - begin);
    std::size_t next = lineLength;
    if (lineEnd != end) {
      const bool pair = lineEnd + 1 != end && (lineEnd[1] == '\n' || lineEnd[1] == '\r') &&
                        lineEnd[1] != lineEnd[0];
      next += pair ? 2 : 1;
    }
    Leftover leftover =
        next == view.size() ? Leftover::absent() : Leftover::present(text.slice(next));
    return MatchResult<Token<Value>>::matched(
        Token<Value>{std::move(leftover), view.substr(0, lineLength)});
  }

  void buildTo(std::string& out, Value line, const Leftover& leftover) const {
    out.append(line);
    buildSuffixTo(out, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    out.push_back('\n');
    if (leftover.isPresent()) out.append(leftover.text().view());
  }
};

/// The next line of a text.
inline constexpr LineToken splitLines{};

/// The token codec of one cell: the text up to the first separator, the
/// separator dropped. Never fails. Builds the cell, then the separator and the
/// leftover when the leftover is present.
class SeparatorToken {
public:
  using Value = std::string_view;

  constexpr explicit SeparatorToken(char32_t separator) : separator_(encodeUtf8(separator)) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    const std::string_view view = text.view();
    // A valid encoding found by bytes starts on a character boundary: lead
    // bytes are never continuation bytes, even around invalid input.
    const std::size_t pos =
        separator_.length == 1 ? view.find(separator_.bytes[0]) : view.find(separator_.view());
    if (pos == std::string_view::npos) {
      return MatchResult<Token<Value>>::matched(Token<Value>{Leftover::absent(), view});
    }
    return MatchResult<Token<Value>>::matched(
        Token<Value>{Leftover::present(text.slice(pos + separator_.length)), view.substr(0, pos)});
  }

  void buildTo(std::string& out, Value cell, const Leftover& leftover) const {
    out.append(cell);
    buildSuffixTo(out, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    detail::appendSeparatedLeftover(out, separator_, leftover);
  }

  /// The repetition of this token from `text` on: every cell up to the end,
  /// appended to `cells`; the leftover is always absent, as the token never
  /// fails. The same result as matching again and again, without a leftover
  /// per cell: this is the inner loop of every table read.
  Leftover repeatInto(Text text, std::vector<Value>& cells) const {
    const std::string_view view = text.view();
    const char* cell = view.data();
    const char* const end = cell + view.size();
    if (separator_.length == 1) {
      const int separator = static_cast<unsigned char>(separator_.bytes[0]);
      while (const void* found =
                 std::memchr(cell, separator, static_cast<std::size_t>(end - cell))) {
        const char* stop = static_cast<const char*>(found);
        cells.emplace_back(cell, static_cast<std::size_t>(stop - cell));
        cell = stop + 1;
      }
    } else {
      std::string_view rest(cell, static_cast<std::size_t>(end - cell));
      for (std::size_t pos = rest.find(separator_.view()); pos != std::string_view::npos;
           pos = rest.find(separator_.view())) {
        cells.push_back(rest.substr(0, pos));
        rest.remove_prefix(pos + separator_.length);
      }
      cell = rest.data();
    }
    cells.emplace_back(cell, static_cast<std::size_t>(end - cell));
    return Leftover::absent();
  }

private:
  Utf8Bytes separator_;
};

/// The next cell of a text, up to `separator` (a Unicode scalar value).
constexpr SeparatorToken splitAtSeparator(char32_t separator) {
  assert(separator < 0xD800 || (separator > 0xDFFF && separator <= 0x10FFFF));
  return SeparatorToken(separator);
}

/// Whether `c` is one of the 22 whitespace characters of a configuration
/// line: U+0009 to U+000D and the space separators (U+0020, U+00A0, U+1680,
/// U+2000 to U+200A, U+202F, U+205F, U+3000).
constexpr bool isWhitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

/// The token codec of one word: the text up to the first character that passes
/// the break test, the whole run of such characters after it dropped. Never
/// fails; an invalid UTF-8 byte is one character that never passes. Builds the
/// word, then the separator and the leftover when the leftover is present.
template <class BreakTest> class WordToken {
public:
  using Value = std::string_view;

  constexpr WordToken(char32_t separator, BreakTest isBreak)
      : separator_(encodeUtf8(separator)), isBreak_(isBreak) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    const std::string_view view = text.view();
    const std::size_t wordEnd = skip(view, 0, false);
    if (wordEnd == view.size()) {
      return MatchResult<Token<Value>>::matched(Token<Value>{Leftover::absent(), view});
    }
    const std::size_t rest = skip(view, wordEnd, true);
    return MatchResult<Token<Value>>::matched(
        Token<Value>{Leftover::present(text.slice(rest)), view.substr(0, wordEnd)});
  }

  void buildTo(std::string& out, Value word, const Leftover& leftover) const {
    out.append(word);
    buildSuffixTo(out, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    detail::appendSeparatedLeftover(out, separator_, leftover);
  }

private:
  // The first position from `pos` on whose character's break test differs
  // from `breaking`, or the end.
  std::size_t skip(std::string_view view, std::size_t pos, bool breaking) const {
    while (pos < view.size()) {
      const Utf8Step step = decodeUtf8(view, pos);
      const bool isBreak = step.valid && isBreak_(step.codePoint);
      if (isBreak != breaking) break;
      pos += step.length;
    }
    return pos;
  }

  Utf8Bytes separator_;
  BreakTest isBreak_;
};

/// The first word of a text, cut at characters passing `isBreak` (a predicate
/// on `char32_t`) and written back with `separator`.
template <class BreakTest>
constexpr WordToken<BreakTest> wordToken(char32_t separator, BreakTest isBreak) {
  static_assert(std::is_invocable_r_v<bool, const BreakTest&, char32_t>,
                "wordToken: the break test must be a predicate on char32_t");
  return WordToken<BreakTest>(separator, isBreak);
}

/// The rows of cells of a whole text, each line split at `separator`: a
/// non-empty list of non-empty rows. Fails on the empty text only. Builds each
/// row's cells joined by the separator and ended by LF.
constexpr auto delimitedCodec(char32_t separator) {
  const auto cells = compose(oneOrMore(splitAtSeparator(separator)), fullyConsumed());
  return compose(oneOrMore(refineValue(splitLines, cells)), fullyConsumed());
}

/// The value of `delimitedCodec`: rows of cells viewing into the matched text.
using DelimitedRows = std::vector<std::vector<std::string_view>>;

} // namespace quorvin
