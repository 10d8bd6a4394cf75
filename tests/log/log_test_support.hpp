// Helpers for the logging tests: runs in memory and nested scopes by labels.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "log/log.hpp"
#include "support/memory_output.hpp"

namespace quorvin::testing {

/// Runs `body` with the root scope of a run that writes to memory, and
/// returns everything written.
template <class Body> std::string logged(Level verbosity, std::int64_t limit, Body&& body) {
  MemoryOutput output;
  withLogging(output, verbosity, limit, std::forward<Body>(body));
  return output.text();
}

/// Runs `body` in scopes opened under `parent` with `labels`, outermost first.
template <class Body>
void inScopes(const Logging& parent, const std::vector<std::string>& labels, Body&& body,
              std::size_t from = 0) {
  if (from == labels.size()) {
    body(parent);
    return;
  }
  withLogScope(parent, 0, labels[from],
               [&](const Logging& child) { inScopes(child, labels, body, from + 1); });
}

/// The lines of `text`, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

} // namespace quorvin::testing
