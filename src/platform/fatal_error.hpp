// The error that ends a run: the program's entry reports its message after the
// program's name on standard error and exits with status 1.
//
//   throw FatalError("config.txt: openFile: does not exist (No such file or directory)");
#pragma once

#include <stdexcept>
#include <string>

namespace quorvin {

/// A failure that ends the run; `what()` is the report without the program name.
class FatalError : public std::runtime_error {
public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace quorvin
