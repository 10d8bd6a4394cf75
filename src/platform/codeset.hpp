// The locale's codeset and conversions between it and UTF-8, the form in which
// the system holds every text: `Iconv` is the one wrapper of the system's
// iconv, `CodesetConverter` turns log text into the codeset of a terminal.
//
//   CodesetConverter latin1("ISO-8859-1");
//   std::string out;
//   latin1.convert("caf\xc3\xa9 \xe2\x82\xac", out);   // "caf\xe9 ?"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvin {

/// The codeset of the current locale, as `nl_langinfo(CODESET)` names it.
[[nodiscard]] std::string localeCodeset();

/// Whether `codeset` names UTF-8 ("UTF-8", "utf8", ...: case, '-' and '_'
/// aside), whose texts this system checks itself instead of converting them.
[[nodiscard]] bool isUtf8Codeset(std::string_view codeset);

/// An open conversion of the system's iconv from one codeset into another. Not
/// safe for concurrent use: it keeps the shift state between calls.
class Iconv {
public:
  /// The conversion from `from` into `to`, or nothing if the system has none;
  /// throws `std::bad_alloc` if there is no memory to open it.
  [[nodiscard]] static std::optional<Iconv> open(std::string_view to, std::string_view from);
  Iconv(Iconv&& other) noexcept;
  Iconv& operator=(Iconv&& other) noexcept;
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv();

  /// Where `convert` stopped: at the end of its input, at a sequence that is
  /// invalid or has no counterpart in the target codeset, or at one that the
  /// end of the input cuts off.
  enum class Stop { end, invalid, incomplete };
  struct Result {
    std::size_t converted; // the length of the input prefix that was converted
    Stop stop;
  };

  /// Appends to `out` the conversion of the longest prefix of `in` that
  /// converts, and says how long it is and why it ends there.
  Result convert(std::string_view in, std::string& out);
  /// Appends what brings the target codeset back to its initial shift state.
  void finish(std::string& out);

private:
  explicit Iconv(void* handle) : handle_(handle) {}
  void* handle_; // the iconv descriptor; null once moved from
};

/// Converts UTF-8 texts into one codeset; a character the codeset cannot
/// represent, and each byte that starts no valid UTF-8 sequence, becomes '?'.
/// Into UTF-8 itself texts pass unchanged. Not safe for concurrent use: the
/// conversion state is shared by all calls.
class CodesetConverter {
public:
  /// A converter into `codeset`; throws `std::invalid_argument` if the system
  /// cannot convert into it, and `std::bad_alloc` if there is no memory to.
  explicit CodesetConverter(std::string_view codeset);

  /// Appends `utf8` converted to `out`.
  void convert(std::string_view utf8, std::string& out);

private:
  void convertValid(std::string_view utf8, std::string& out);

  std::optional<Iconv> iconv_; // absent for UTF-8
  std::string replacement_;    // '?' in the codeset
};

} // namespace quorvin
