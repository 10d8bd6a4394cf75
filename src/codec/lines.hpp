// The codec that cuts a text into lines and joins them back. Every line and
// leftover is a view into the matched text: splitting copies no characters,
// and building appends to one string.
//
//   auto line = splitLines.match(Text("a\r\nb"));  // "a", leftover "b"
#pragma once

#include "codec/prism.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvin {

namespace detail {

/// The position of the first LF or CR in [begin, end), or `end`. A long scan
/// is an interruption point every `kScanBlock` bytes.
const char* findLineBreak(const char* begin, const char* end);

/// The position in `text` of its first LF or CR, or its size.
std::size_t lineBreakIn(const Text& text);

} // namespace detail

/// The token codec of one line: the text up to the first LF or CR, the
/// terminator (LF CR, CR LF, CR or LF, tried in that order) dropped. Fails on
/// the empty text only; never leaves a present empty leftover. Builds the line,
/// LF, then the leftover.
class LineToken {
public:
  using Value = std::string_view;

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    if (text.empty()) return MatchResult<Token<Value>>::failed(text);
    const std::size_t lineLength = detail::lineBreakIn(text);
    std::size_t next = lineLength;
    if (next != text.size()) {
      const char first = text[next++];
      if (next != text.size() && (text[next] == '\n' || text[next] == '\r') && text[next] != first)
        ++next;
    }
    return MatchResult<Token<Value>>::matched(
        Token<Value>{leftoverAfter(text, next), text.prefix(lineLength)});
  }

  void buildTo(std::string& out, Value line, const Leftover& leftover) const {
    out.append(line);
    buildSuffixTo(out, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    out.push_back('\n');
    if (leftover.isPresent()) leftover.text().appendTo(out);
  }
};

/// The next line of a text.
inline constexpr LineToken splitLines{};

} // namespace quorvin
