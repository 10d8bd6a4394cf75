// Both number readers on arbitrary bytes: they never crash, a failure gives
// the input back, a leftover is the exact rest of the input, and a text that
// reads as a number writes back to a text that reads as the same number.
#include "codec/number.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// A matched token's leftover is absent at the end, else the non-empty tail.
void checkLeftover(std::string_view input, const quorvin::Leftover& leftover) {
  if (leftover.isAbsent()) return;
  std::string_view rest = leftover.text().view();
  require(!rest.empty() && rest.size() < input.size());
  require(rest.data() == input.data() + (input.size() - rest.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvin;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto integer = parseIntToken(input);
  if (integer.isMatched()) {
    checkLeftover(input, integer.value().leftover);
    std::string text = renderIntToken(Leftover::absent(), integer.value().value);
    auto back = parseIntToken(std::string_view(text));
    require(back.isMatched() && back.value().value == integer.value().value &&
            back.value().leftover.isAbsent());
  } else {
    require(integer.failure().view().data() == input.data() && integer.failure().size() == size);
  }

  auto number = parseDoubleToken(input);
  if (!number.isMatched()) {
    require(number.failure().view().data() == input.data() && number.failure().size() == size);
    return 0;
  }
  checkLeftover(input, number.value().leftover);
  const double value = number.value().value;
  require(!std::isnan(value));
  std::string written = renderDoubleToken(Leftover::absent(), value);
  require(renderDoubleToken(number.value()) ==
          written + std::string(number.value().leftover.text().view()));
  if (std::isinf(value)) return 0; // "Infinity" is written but not read
  auto back = parseDoubleToken(std::string_view(written));
  require(back.isMatched() && back.value().leftover.isAbsent());
  const double expected = value == 0.0 ? 0.0 : value; // "-0.0" reads +0.0
  require(std::bit_cast<std::uint64_t>(back.value().value) ==
          std::bit_cast<std::uint64_t>(expected));
  return 0;
}
