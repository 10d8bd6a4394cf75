// The word token on arbitrary bytes: the word holds no break character, the
// dropped run holds only break characters, and word, run and leftover make up
// the input; the gene list built back reads as the same words.
#include "codec/text.hpp"
#include "codec/words.hpp"
#include "support/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace quorvin;
using quorvin::testing::check;

// Whether every character of `text` passes (or fails) the break test.
bool allBreaking(std::string_view text, bool breaking) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decodeUtf8(text, pos);
    if ((step.valid && isWhitespace(step.codePoint)) != breaking) return false;
    pos += step.length;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto word = wordToken(U' ', isWhitespace);
  auto result = word.match(Text(input));
  check(result.isMatched());
  const auto& token = result.value();
  check(std::string_view(input).starts_with(token.value));
  check(allBreaking(token.value, false));
  const std::string_view rest = std::string_view(input).substr(token.value.size());
  if (token.leftover.isAbsent()) {
    check(rest.empty());
  } else {
    const std::string_view leftover = token.leftover.text().view();
    check(rest.ends_with(leftover));
    const std::string_view run = rest.substr(0, rest.size() - leftover.size());
    check(!run.empty() && allBreaking(run, true));
    if (!leftover.empty()) {
      const Utf8Step next = decodeUtf8(leftover, 0);
      check(!(next.valid && isWhitespace(next.codePoint)));
    }
    check(build(word, token) == std::string(token.value) + " " + std::string(leftover));
  }

  const auto genes = compose(oneOrMore(refineValue(word, textValue)), fullyConsumed());
  if (auto list = firstMatch(genes, Text(input))) {
    for (std::string_view gene : *list)
      check(!gene.empty() && allBreaking(gene, false));
    const std::string built = build(genes, *list);
    check(firstMatch(genes, Text(built)) == list);
  }
  return 0;
}
