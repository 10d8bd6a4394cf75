// The codec that cuts a line into cells at a separator, and the
// tab-separated table codec built from lines and cells. Every cell is a view
// into the matched text: splitting copies no characters.
//
//   auto rows = firstMatch(delimitedCodec(U'\t'), Text("a\tb\nc\n"));  // {{"a","b"},{"c"}}
#pragma once

#include "codec/combinators.hpp"
#include "codec/lines.hpp"
#include "codec/prism.hpp"
#include "platform/utf8.hpp"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {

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
    appendSeparatedLeftover(out, separator_.view(), leftover);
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
