/*
 * Gives the locale's codeset name, a test for UTF-8 names, a move-only wrapper over one iconv
 * descriptor, and a converter from UTF-8 built on it. `Iconv::convert` grows the output string
 * until iconv stops for a reason other than lack of room. `CodesetConverter` copies text unchanged
 * into UTF-8; otherwise it splits the text at invalid UTF-8 bytes and converts each valid run in
 * short pieces. It puts its converted "?" in place of each bad byte or unconvertible character,
 * and ends each call by resetting the shift state.
 */
#include "platform/codeset.hpp"

#include "platform/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <new>
#include <stdexcept>
#include <utility>

namespace quorvin {

namespace {

iconv_t descriptor(void* handle) { return static_cast<iconv_t>(handle); }

} // namespace

std::string localeCodeset() { return nl_langinfo(CODESET); }

// Upper-cases ASCII letters and drops '-' and '_', so "utf-8" and "Utf_8" both fold to "UTF8".
bool isUtf8Codeset(std::string_view codeset) {
  std::string folded;
  for (char c : codeset)
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return folded == "UTF8";
}

std::optional<Iconv> Iconv::open(std::string_view to, std::string_view from) {
  const std::string toName(to);
  const std::string fromName(from);
  const iconv_t cd = ::iconv_open(toName.c_str(), fromName.c_str());
  // Only ENOMEM becomes an exception; any other failure means the system has no such conversion.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return std::nullopt;
  }
  return Iconv(cd);
}

Iconv::Iconv(Iconv&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

// Swapping hands the old handle to `other`, whose destructor closes it.
Iconv& Iconv::operator=(Iconv&& other) noexcept {
  std::swap(handle_, other.handle_);
  return *this;
}

Iconv::~Iconv() {
  if (handle_ != nullptr) ::iconv_close(descriptor(handle_));
}

Iconv::Result Iconv::convert(std::string_view in, std::string& out) {
  std::size_t used = out.size();
  // Room for the input size plus 16 bytes usually lets one iconv call finish; the final resize
  // trims the unused tail.
  out.resize(used + in.size() + 16);
  char* input = const_cast<char*>(in.data()); // iconv's signature; it only reads
  std::size_t inputLeft = in.size();
  for (;;) {
    char* at = out.data() + used;
    std::size_t left = out.size() - used;
    const std::size_t result = ::iconv(descriptor(handle_), &input, &inputLeft, &at, &left);
    // errno is saved at once, before later calls can change it.
    const int error = errno;
    used = out.size() - left;
    if (result != static_cast<std::size_t>(-1) || error != E2BIG) {
      out.resize(used);
      if (result != static_cast<std::size_t>(-1)) return {in.size(), Stop::end};
      return {in.size() - inputLeft, error == EINVAL ? Stop::incomplete : Stop::invalid};
    }
    // On E2BIG iconv has converted as much as fits; with 100 input bytes left, 216 bytes are added
    // and the loop resumes where it stopped.
    out.resize(out.size() + 2 * inputLeft + 16);
  }
}

void Iconv::finish(std::string& out) {
  std::size_t used = out.size();
  out.resize(used + 16);
  for (;;) {
    char* at = out.data() + used;
    std::size_t left = out.size() - used;
    const std::size_t result = ::iconv(descriptor(handle_), nullptr, nullptr, &at, &left);
    used = out.size() - left;
    if (result != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    out.resize(out.size() * 2 + 16);
  }
  out.resize(used);
}

CodesetConverter::CodesetConverter(std::string_view codeset) {
  if (isUtf8Codeset(codeset)) return;
  iconv_ = Iconv::open(codeset, "UTF-8");
  if (!iconv_)
    throw std::invalid_argument("cannot convert text to the codeset " + std::string(codeset));
  // Made through `convert`, so it also carries the bytes that return the codeset to its initial
  // shift state.
  convert("?", replacement_);
}

void CodesetConverter::convert(std::string_view utf8, std::string& out) {
  if (!iconv_) {
    out += utf8;
    return;
  }
  // Only valid UTF-8 reaches iconv, so that this system's decoder alone says
  // what is valid; iconv's own lets code points past U+10FFFF through.
  while (!utf8.empty()) {
    const std::size_t valid = validUtf8Prefix(utf8);
    convertValid(utf8.substr(0, valid), out);
    utf8.remove_prefix(valid);
    if (!utf8.empty()) {
      // Each byte that starts no valid sequence becomes one replacement, then scanning resumes at
      // the next byte.
      out += replacement_;
      utf8.remove_prefix(1);
    }
  }
  iconv_->finish(out);
}

void CodesetConverter::convertValid(std::string_view utf8, std::string& out) {
  // iconv converts through an internal buffer and redoes it after a character
  // it cannot convert, so pieces are kept short to keep that cost bounded;
  // each ends at a character boundary.
  constexpr std::size_t piece = 256;
  while (!utf8.empty()) {
    std::size_t take = std::min(utf8.size(), piece);
    // Backs off continuation bytes (10xxxxxx), so each piece ends just before a lead byte.
    while (take < utf8.size() && (static_cast<unsigned char>(utf8[take]) & 0xC0) == 0x80)
      --take;
    const Iconv::Result result = iconv_->convert(utf8.substr(0, take), out);
    utf8.remove_prefix(result.converted);
    if (result.stop != Iconv::Stop::end) {
      // A valid character that the codeset lacks.
      out += replacement_;
      // The input is valid UTF-8, so this skips exactly the one character iconv refused.
      utf8.remove_prefix(decodeUtf8(utf8, 0).length);
    }
  }
}

} // namespace quorvin
