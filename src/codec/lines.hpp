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

/// The position of the first LF or CR in [begin, end), or `end`.
const char* findLineBreak(const char* begin, const char* end);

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
    return MatchResult<Token<Value>>::matched(
        Token<Value>{leftoverAfter(text, next), view.substr(0, lineLength)});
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

} // namespace quorvin
