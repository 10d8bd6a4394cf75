// Optional values and choices on arbitrary bytes: the optional text never
// fails and builds back its input; the optional integer fails only with the
// input or the integer's rebuilt text; a choice whose second alternative reads
// a rebuilt text keeps that text alive with its value.
#include "codec/number.hpp"
#include "codec/optional.hpp"
#include "codec/text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace quorvin;

void check(bool condition) {
  if (!condition) std::abort();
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
  return 0;
}
