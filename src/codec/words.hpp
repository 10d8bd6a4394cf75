// The codec that cuts a text into words at runs of break characters, and the
// whitespace test of configuration lines.
//
//   auto key = wordToken(U' ', isWhitespace).match(Text("genes  A B"));
//   // key.value().value == "genes", leftover "A B"
#pragma once

#include "codec/prism.hpp"
#include "core/interrupt.hpp"
#include "platform/utf8.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvin {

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
    // A character is decoded from at most four bytes: the reader looks that
    // far past the end of the break run to see that it ends.
    const WordRead read = text.readFront(4, [this](std::string_view front) {
      const std::size_t wordEnd = skip(front, 0, false);
      return WordRead{front.substr(0, wordEnd), skip(front, wordEnd, true)};
    });
    // Only a word that ends the text leaves an absent leftover; a break run
    // that ends it leaves a present empty one.
    return MatchResult<Token<Value>>::matched(
        Token<Value>{read.word.size() == text.size() ? Leftover::absent()
                                                     : Leftover::present(text.slice(read.end)),
                     read.word});
  }

  void buildTo(std::string& out, Value word, const Leftover& leftover) const {
    out.append(word);
    buildSuffixTo(out, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    appendSeparatedLeftover(out, separator_.view(), leftover);
  }

private:
  // The word at the front of a text, and the end of the break run after it.
  struct WordRead {
    std::string_view word;
    std::size_t end;
  };

  // The first position from `pos` on whose character's break test differs
  // from `breaking`, or the end. A long run is an interruption point every
  // `kScanBlock` bytes.
  std::size_t skip(std::string_view view, std::size_t pos, bool breaking) const {
    constexpr auto kBlock = static_cast<std::size_t>(detail::kScanBlock);
    std::size_t nextCheck = pos + kBlock;
    while (pos < view.size()) {
      if (pos >= nextCheck) [[unlikely]] {
        checkInterrupt();
        nextCheck = pos + kBlock;
      }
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

} // namespace quorvin
