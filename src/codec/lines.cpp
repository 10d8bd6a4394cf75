#include "codec/lines.hpp"

#include "core/interrupt.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvin::detail {

namespace {

// One pass over the text for both break characters: two memchr calls would
// each scan to the end of a text with no LF, making a CR-only text quadratic.
const char* scanForLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(chunk, lf), _mm_cmpeq_epi8(chunk, cr));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && *p != '\n' && *p != '\r')
    ++p;
  return p;
}

} // namespace

const char* findLineBreak(const char* begin, const char* end) {
  const char* p = begin;
  while (end - p > kScanBlock) {
    checkInterrupt();
    const char* blockEnd = p + kScanBlock;
    const char* found = scanForLineBreak(p, blockEnd);
    if (found != blockEnd) return found;
    p = blockEnd;
  }
  return scanForLineBreak(p, end);
}

std::size_t lineBreakIn(const Text& text) {
  const std::string_view head = text.head();
  const char* found = findLineBreak(head.data(), head.data() + head.size());
  const auto inHead = static_cast<std::size_t>(found - head.data());
  if (inHead != head.size() || text.isContiguous()) return inHead;
  const std::string_view tail = text.tail();
  return head.size() + static_cast<std::size_t>(
                           findLineBreak(tail.data(), tail.data() + tail.size()) - tail.data());
}

} // namespace quorvin::detail
