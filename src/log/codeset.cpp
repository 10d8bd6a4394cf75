/*
 * Converts UTF-8 text into a target codeset with iconv, appending to a string. Any spelling of
 * UTF-8 needs no descriptor, so text is copied unchanged. Each sequence iconv rejects becomes one
 * replacement, and the output grows as needed.
 */
#include "log/codeset.hpp"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace quorvin {

namespace {

// Upper-cases ASCII letters and drops '-' and '_', so "utf-8", "UTF_8" and "utf8" all match.
bool namesUtf8(std::string_view codeset) {
  std::string folded;
  for (char c : codeset)
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return folded == "UTF8";
}

iconv_t descriptor(void* handle) { return static_cast<iconv_t>(handle); }

/// The length of the UTF-8 sequence at the start of `text`, or 1 for a byte
/// that does not start a valid one, so that skipping always advances.
std::size_t sequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte's high bits give the length, e.g. 0xC3 >> 5 is 0x6, a two-byte sequence.
  std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 1;
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  return length;
}

} // namespace

std::string localeCodeset() { return nl_langinfo(CODESET); }

CodesetConverter::CodesetConverter(std::string_view codeset) {
  if (namesUtf8(codeset)) return;
  const std::string name(codeset);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::invalid_argument("cannot convert text to the codeset " + name);
  handle_ = cd;
  // Converted once through the same descriptor, so it is already in the target codeset.
  convert("?", replacement_);
}

CodesetConverter::~CodesetConverter() {
  if (handle_ != nullptr) iconv_close(descriptor(handle_));
}

void CodesetConverter::convert(std::string_view utf8, std::string& out) {
  if (handle_ == nullptr) {
    out += utf8;
    return;
  }
  iconv_t cd = descriptor(handle_);
  std::size_t used = out.size();
  out.resize(used + utf8.size() + 16);
  char* in = const_cast<char*>(utf8.data()); // iconv's signature; it only reads
  std::size_t inLeft = utf8.size();
  auto room = [&] {
    char* at = out.data() + used;
    std::size_t left = out.size() - used;
    return std::pair{at, left};
  };
  bool finishing = false;
  for (;;) {
    auto [at, left] = room();
    const std::size_t before = left;
    const std::size_t result = finishing ? iconv(cd, nullptr, nullptr, &at, &left)
                                         : iconv(cd, &in, &inLeft, &at, &left);
    // iconv may write part of the output before it fails, so written bytes count on every path.
    used += before - left;
    if (result != static_cast<std::size_t>(-1)) {
      if (finishing) break;
      finishing = true; // write the closing shift sequence of a stateful codeset
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 16);
    } else if (!finishing && (errno == EILSEQ || errno == EINVAL)) {
      // Skipping at least one byte moves past a rejected sequence, or one cut off at the end.
      const std::size_t skip = sequenceLength(std::string_view(in, inLeft));
      in += skip;
      inLeft -= skip;
      // Drops the unused room before appending, then makes room for the remaining input.
      out.resize(used);
      out += replacement_;
      used = out.size();
      out.resize(used + inLeft + 16);
    } else {
      break;
    }
  }
  out.resize(used);
}

} // namespace quorvin
