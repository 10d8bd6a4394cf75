#include "platform/codeset.hpp"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace quorvin {

namespace {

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
  std::size_t length = lead < 0x80         ? 1
                       : lead >> 5 == 0x6  ? 2
                       : lead >> 4 == 0xE  ? 3
                       : lead >> 3 == 0x1E ? 4
                                           : 1;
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
  // iconv converts through an internal buffer and redoes it after a character
  // it cannot convert, so pieces are kept short to keep that cost bounded.
  constexpr std::size_t piece = 256;
  std::string_view rest = utf8;
  auto call = [&](char** in, std::size_t* inLeft) {
    char* at = out.data() + used;
    std::size_t left = out.size() - used;
    const std::size_t result = iconv(cd, in, inLeft, &at, &left);
    used = out.size() - left;
    return result != static_cast<std::size_t>(-1);
  };
  while (!rest.empty()) {
    std::size_t take = rest.size();
    if (take > piece) {
      take = piece;
      while (take > piece - 4 && (static_cast<unsigned char>(rest[take]) & 0xC0) == 0x80)
        --take;
    }
    char* in = const_cast<char*>(rest.data()); // iconv's signature; it only reads
    std::size_t inLeft = take;
    const bool done = call(&in, &inLeft);
    rest.remove_prefix(take - inLeft);
    if (done) continue;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 16);
    } else {
      // EILSEQ: not representable or not UTF-8; EINVAL: a sequence cut at the end.
      rest.remove_prefix(sequenceLength(rest));
      if (out.size() - used < replacement_.size()) out.resize(out.size() * 2 + replacement_.size());
      out.replace(used, replacement_.size(), replacement_);
      used += replacement_.size();
    }
  }
  // The closing shift sequence of a stateful codeset.
  while (!call(nullptr, nullptr) && errno == E2BIG)
    out.resize(out.size() * 2 + 16);
  out.resize(used);
}

} // namespace quorvin
