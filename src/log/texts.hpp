// The fixed texts that the log worker puts into lines.
//
//   WARNING: config.txt: genes => ... further messages suppressed ...
//          ^^           ^^     ^^^^
//   scopeSeparator before each label, messageSeparator before the message.
#pragma once

#include <string_view>

namespace quorvin {

/// Written before each label of a scope prefix.
inline constexpr std::string_view scopeSeparator = ": ";

/// Written after the labels, before the message.
inline constexpr std::string_view messageSeparator = " => ";

/// The message of the warning that stands for the suppressed lines of a scope.
inline constexpr std::string_view suppressionNotice = "... further messages suppressed ...";

} // namespace quorvin
