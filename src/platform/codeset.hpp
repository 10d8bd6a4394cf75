// Conversion of the system's UTF-8 texts into the codeset of the locale, for
// output that a person reads in a terminal that is not UTF-8.
//
//   CodesetConverter latin1("ISO-8859-1");
//   std::string out;
//   latin1.convert("caf\xc3\xa9 \xe2\x82\xac", out);   // "caf\xe9 ?"
#pragma once

#include <string>
#include <string_view>

namespace quorvin {

/// The codeset of the current locale, as `nl_langinfo(CODESET)` names it.
std::string localeCodeset();

/// Converts UTF-8 texts into one codeset; a character the codeset cannot
/// represent, and a byte that is not valid UTF-8, becomes '?'. Not safe for
/// concurrent use: the conversion state is shared by all calls.
class CodesetConverter {
public:
  /// A converter into `codeset`; throws `std::invalid_argument` if the system
  /// cannot convert into it.
  explicit CodesetConverter(std::string_view codeset);
  ~CodesetConverter();
  CodesetConverter(const CodesetConverter&) = delete;
  CodesetConverter& operator=(const CodesetConverter&) = delete;

  /// Whether the codeset is UTF-8 itself, so that texts pass unchanged.
  bool isIdentity() const { return handle_ == nullptr; }

  /// Appends `utf8` converted to `out`.
  void convert(std::string_view utf8, std::string& out);

private:
  void* handle_ = nullptr; // the iconv descriptor, absent for UTF-8
  std::string replacement_;
};

} // namespace quorvin
