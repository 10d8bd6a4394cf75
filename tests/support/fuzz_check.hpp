// The one check of the fuzz targets: a property that does not hold stops the
// run, and libFuzzer reports the stack and keeps the input that broke it.
//
//   check(build(codec, token) == input);
#pragma once

#include <cstdlib>

namespace quorvin::testing {

/// Aborts the run when `condition` is false.
inline void check(bool condition) {
  if (!condition) std::abort();
}

} // namespace quorvin::testing
