// Optional values and choices on arbitrary bytes: the optional text never
// fails and builds back its input; the optional integer fails only with the
// input or the integer's rebuilt text; a choice whose second alternative reads
// a rebuilt text keeps that text alive with its value, also inside a
// repetition, where each choice's rebuilt text is joined to the shared rest.
#include "codec/cells.hpp"
#include "codec/number.hpp"
#include "codec/optional.hpp"
#include "codec/text.hpp"
#include "support/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace quorvin;
using quorvin::testing::check;

using Element = std::variant<std::int64_t, std::string>;

struct Expected {
  std::vector<Element> values;
  std::optional<std::string> leftover;
};

// zeroOrMore(orElse(number piece, text piece)) worked out piece by piece on
// plain strings: a piece that the integer reads whole is a number; any other
// piece is read by the text alternative as the integer rebuilt it (without a
// sign or leading zeros), and an empty one ends the repetition.
Expected numberOrTextPieces(std::string_view input) {
  Expected expected;
  std::string_view rest = input;
  for (;;) {
    const std::size_t bar = rest.find('|');
    const std::string_view piece = rest.substr(0, bar);
    const bool more = bar != std::string_view::npos;
    const std::string_view tail = more ? rest.substr(bar + 1) : std::string_view();
    auto number = intToken.match(Text(piece));
    if (number && number.value().leftover.isAbsent()) {
      expected.values.emplace_back(number.value().value);
    } else {
      const std::string rebuilt = number ? build(intToken, number.value()) : std::string(piece);
      if (rebuilt.empty()) {
        expected.leftover = more ? "|" + std::string(tail) : std::string();
        return expected;
      }
      expected.values.emplace_back(rebuilt);
    }
    if (!more) return expected;
    rest = tail;
  }
}

template <class X, class Y> Element element(const Choice<X, Y>& choice) {
  if (choice.isFirst()) return Element(choice.first());
  return Element(std::string(choice.second()));
}

void checkChoicesInRepetitions(const Text& text) {
  const auto piece = splitAtSeparator(U'|');
  const auto numberOrText = zeroOrMore(orElse(
      refineValue(piece, compose(intToken, fullyConsumed())), refineValue(piece, textValue)));
  const Expected expected = numberOrTextPieces(text.view());
  {
    auto result = numberOrText.match(text);
    check(result.isMatched());
    const auto& values = result.value().value;
    check(values.size() == expected.values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      check(element(values[i]) == expected.values[i]);
    const Leftover& leftover = result.value().leftover;
    check(leftover.isPresent() == expected.leftover.has_value());
    if (expected.leftover) check(leftover.text() == *expected.leftover);
    // Matching what was built gives the same values again.
    const std::string built = build(numberOrText, result.value());
    auto again = numberOrText.match(Text(built));
    check(again.isMatched() && build(numberOrText, again.value()) == built);
  }
  // The rebuilt number ends inside its piece, so the cell token reads across
  // the seam between the rebuilt text and the shared rest.
  const auto wholeNumberOrPiece = oneOrMore(orElse(compose(intToken, noLeftover()), piece));
  auto result = wholeNumberOrPiece.match(text);
  check(result.isMatched());
  std::vector<Element> values;
  for (const auto& choice : result.value().value)
    values.push_back(element(choice));
  const std::string built = build(wholeNumberOrPiece, result.value());
  auto again = wholeNumberOrPiece.match(Text(built));
  check(again.isMatched() && again.value().value.size() == values.size());
  for (std::size_t i = 0; i < values.size(); ++i)
    check(element(again.value().value[i]) == values[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const Text text(input);

  const auto optionalText = optionalCodec(textToken);
  auto textResult = optionalText.match(text);
  check(textResult.isMatched());
  check(textResult.value().has_value() == !input.empty());
  check(build(optionalText, textResult.value()) == input);

  const auto optionalInt = optionalCodec(intToken);
  auto intResult = optionalInt.match(text);
  auto token = intToken.match(text);
  if (input.empty()) {
    check(intResult.isMatched() && !intResult.value().has_value());
  } else if (!token) {
    check(!intResult && intResult.failure() == input);
  } else if (token.value().leftover.isPresent()) {
    check(!intResult && intResult.failure() == build(intToken, token.value()));
  } else {
    check(intResult.isMatched() && intResult.value() == token.value().value);
    const std::string built = build(optionalInt, intResult.value());
    check(firstMatch(optionalInt, Text(built)) == intResult.value());
  }

  // orElse runs the text token on the integer's failure value: a rebuilt text
  // when the integer had more after it. The value must outlive the match.
  const auto numberOrText = orElse(compose(intToken, noLeftover()), textToken);
  auto choice = numberOrText.match(text);
  auto whole = compose(intToken, noLeftover()).match(text);
  if (whole) {
    check(choice.isMatched() && choice.value().value.isFirst());
    check(choice.value().value.first() == whole.value().value);
  } else if (whole.failure().empty()) {
    check(!choice && choice.failure().empty());
  } else {
    check(choice.isMatched() && choice.value().value.isSecond());
    const std::string copy(choice.value().value.second());
    check(copy == whole.failure().view());
  }

  checkChoicesInRepetitions(text);
  return 0;
}
