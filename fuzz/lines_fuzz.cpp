// The line, cell and word codecs on arbitrary bytes: every piece plus its
// terminator or separator plus the leftover is the input, the cell token's
// own loop agrees with the generic repetition, the flat table codec agrees
// with the composition of line and cell repetitions, the same bytes in two
// pieces (a rebuilt front joined to a shared rest) read as in one, by these
// codecs and by the number tokens, and rows built and matched again are the
// same rows (matched cells never hold TAB, LF or CR).
#include "codec/cells.hpp"
#include "codec/lines.hpp"
#include "codec/number.hpp"
#include "codec/words.hpp"
#include "support/fuzz_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace quorvin;
using quorvin::testing::check;

void checkSplitLines(const Text& text) {
  auto result = splitLines.match(text);
  if (text.empty()) {
    check(!result && result.failure().empty());
    return;
  }
  check(result.isMatched());
  const auto& token = result.value();
  const std::string_view input = text.view();
  check(input.starts_with(token.value));
  check(token.value.find_first_of("\r\n") == std::string_view::npos);
  const std::string_view rest = input.substr(token.value.size());
  const std::string_view leftover = token.leftover.text().view();
  check(!(token.leftover.isPresent() && leftover.empty()));
  check(rest.ends_with(leftover));
  const std::string_view terminator = rest.substr(0, rest.size() - leftover.size());
  check(terminator.empty() ? rest.empty()
                           : terminator == "\n" || terminator == "\r" || terminator == "\r\n" ||
                                 terminator == "\n\r");
}

void checkSeparator(const Text& text, char32_t separator) {
  const auto cell = splitAtSeparator(separator);
  auto result = cell.match(text);
  check(result.isMatched());
  const auto& token = result.value();
  check(build(cell, token) == text.view());
  // The bulk loop of the separator token against the generic one.
  const auto generic = makeTokenCodec<std::string_view>(
      [&](std::string& out, std::string_view piece, const Leftover& leftover) {
        cell.buildTo(out, piece, leftover);
      },
      [&](const Text& piece) { return cell.match(piece); });
  check(repeatCodec(cell, text) == repeatCodec(generic, text));
}

// The table codec is a flat form of this composition.
void checkTable(const Text& text) {
  const auto cells = compose(oneOrMore(splitAtSeparator(U'\t')), fullyConsumed());
  const auto composed = compose(oneOrMore(refineValue(splitLines, cells)), fullyConsumed());
  auto flat = delimitedCodec(U'\t').match(text);
  auto nested = composed.match(text);
  check(flat.isMatched() == nested.isMatched());
  if (!flat) return;
  check(flat.value().size() == nested.value().size());
  for (std::size_t i = 0; i < flat.value().size(); ++i)
    check(std::ranges::equal(flat.value()[i], nested.value()[i]));
}

template <class Codec> void checkSame(const Codec& codec, const Text& one, const Text& two) {
  auto expected = codec.match(one);
  auto actual = codec.match(two);
  check(actual.isMatched() == expected.isMatched());
  if (expected.isMatched()) {
    check(actual.value() == expected.value());
  } else {
    check(actual.failure() == expected.failure());
  }
}

// The input cut at `seam`, its front rebuilt and joined to the rest, as a
// failure value is.
Text twoPieces(const std::string& input, std::size_t seam) {
  return Text::joined(input.substr(0, seam), Text(input).slice(seam));
}

// The codecs that read far at the seam that the first byte picks; the number
// tokens, which decide within a few bytes of the seam, at every seam near the
// front.
void checkTwoPieces(const std::string& input) {
  if (input.size() < 2) return;
  const Text one(input);
  const Text two = twoPieces(input, 1 + static_cast<unsigned char>(input[0]) % (input.size() - 1));
  check(two == input);
  checkSame(splitLines, one, two);
  checkSame(splitAtSeparator(U'\t'), one, two);
  checkSame(splitAtSeparator(U'\u00B7'), one, two);
  checkSame(oneOrMore(splitLines), one, two);
  checkSame(wordToken(U' ', isWhitespace), one, two);
  checkSame(delimitedCodec(U'\t'), one, two);
  for (std::size_t seam = 1; seam < std::min<std::size_t>(input.size(), 32); ++seam) {
    const Text numberSeam = twoPieces(input, seam);
    checkSame(intToken, one, numberSeam);
    checkSame(doubleToken, one, numberSeam);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const Text text(input);
  checkSplitLines(text);
  checkSeparator(text, U'\t');
  checkSeparator(text, U'\u00B7');
  checkTable(text);
  checkTwoPieces(input);

  const auto codec = delimitedCodec(U'\t');
  auto rows = codec.match(text);
  check(rows.isMatched() == !input.empty());
  if (!rows) return 0;
  for (const auto& row : rows.value()) {
    check(!row.empty());
    for (std::string_view cell : row)
      check(cell.find_first_of("\t\r\n") == std::string_view::npos);
  }
  const std::string built = build(codec, rows.value());
  check(built.ends_with('\n'));
  auto again = codec.match(Text(built));
  check(again.isMatched() && again.value() == rows.value());
  return 0;
}
