// The codec of the switches "True" and "False".
//
//   auto on = parseBoolToken(Text("True"));  // true, absent leftover
#pragma once

#include "codec/prism.hpp"

namespace quorvin {

/// Matches a text that begins with "True" or "False" (tested in that order)
/// as that switch value, the rest of the text as its leftover; fails with the
/// text itself otherwise.
[[nodiscard]] MatchResult<Token<bool>> parseBoolToken(const Text& text);

} // namespace quorvin
