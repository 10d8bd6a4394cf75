// Both number readers on arbitrary bytes: they never crash, a failure gives
// the input back, a leftover is the exact rest of the input, a number reads
// as the standard library reads it where both read the same grammar, and a
// text that reads as a number writes back, by the fast path and by the exact
// fallback alike, to a text that reads as the same number.
#include "codec/detail/slow_paths.hpp"
#include "codec/number.hpp"
#include "support/fuzz_check.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using quorvin::testing::check;

// A matched token's leftover is absent at the end, else the non-empty tail.
void checkLeftover(std::string_view input, const quorvin::Leftover& leftover) {
  if (leftover.isAbsent()) return;
  std::string_view rest = leftover.text().view();
  check(!rest.empty() && rest.size() < input.size());
  check(rest.data() == input.data() + (input.size() - rest.size()));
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
    check(back.isMatched() && back.value().value == integer.value().value &&
          back.value().leftover.isAbsent());
  } else {
    check(integer.failure().view().data() == input.data() && integer.failure().size() == size);
  }

  auto number = parseDoubleToken(input);
  if (!number.isMatched()) {
    check(number.failure().view().data() == input.data() && number.failure().size() == size);
    return 0;
  }
  checkLeftover(input, number.value().leftover);
  const double value = number.value().value;
  check(!std::isnan(value));
  // std::from_chars rounds the same way but saturates long exponents instead
  // of wrapping them and reports overflow instead of an infinity or a zero.
  const std::string_view matched =
      input.substr(0, input.size() - number.value().leftover.text().size());
  const std::size_t exponentAt = matched.find_first_of("eE");
  if (exponentAt == std::string_view::npos || matched.size() - exponentAt <= 9) {
    double standard = 0;
    const auto result = std::from_chars(matched.data(), matched.data() + matched.size(), standard);
    if (result.ec == std::errc{}) {
      check(result.ptr == matched.data() + matched.size());
      // An exact zero reads +0.0 here; a nonzero value that rounds to zero
      // is out of range there.
      const double expected = standard == 0.0 ? 0.0 : standard;
      check(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(expected));
    }
  }
  if (std::isfinite(value) && value != 0.0)
    check(detail::exactDecimalDigits(std::fabs(value)) == decimalDigits(std::fabs(value)));
  std::string written = renderDoubleToken(Leftover::absent(), value);
  check(renderDoubleToken(number.value()) ==
        written + std::string(number.value().leftover.text().view()));
  if (std::isinf(value)) return 0; // "Infinity" is written but not read
  auto back = parseDoubleToken(std::string_view(written));
  check(back.isMatched() && back.value().leftover.isAbsent());
  const double expected = value == 0.0 ? 0.0 : value; // "-0.0" reads +0.0
  check(std::bit_cast<std::uint64_t>(back.value().value) == std::bit_cast<std::uint64_t>(expected));
  return 0;
}
