// The hash by which text keys are grouped: two texts with equal hashes count
// as one key in every grouping and join of text keys.
//
//   textKeyHash("TP53") == textKeyHash("TP53")
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvin {

/// The 64-bit hash by which text keys are grouped: FNV-1 over the UTF-16LE
/// bytes of `text` with its own start value. A byte that starts no valid UTF-8
/// sequence counts as the code unit of its own value.
[[nodiscard]] std::uint64_t textKeyHash(std::string_view text);

} // namespace quorvin
