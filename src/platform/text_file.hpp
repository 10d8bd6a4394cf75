// Reading a whole text file in the locale's encoding into UTF-8, the form in
// which the system holds every text. Reading and decoding are interruption
// points: a keyboard interrupt ends them with `Interrupted`, also while the
// file is being opened or read.
//
//   std::string text = readTextFile("config.txt"); // throws FatalError
#pragma once

#include <string>
#include <string_view>

namespace quorvin {

/// The content of the file at `path`, decoded from the locale's encoding to
/// UTF-8. Throws FatalError naming the path when the file cannot be opened or
/// read, or holds a byte sequence that is invalid in that encoding.
[[nodiscard]] std::string readTextFile(const std::string& path);

/// `text` in `codeset`, decoded to UTF-8 (a UTF-8 text is only checked, and
/// returned as it is); throws FatalError naming `path`, the codeset and the
/// offset of the first byte of the first invalid byte sequence.
[[nodiscard]] std::string decodeText(std::string text, std::string_view codeset,
                                     std::string_view path);

/// The words that describe an I/O error number in the system's reports, such
/// as "does not exist" for ENOENT.
[[nodiscard]] std::string_view ioErrorKind(int error);

} // namespace quorvin
