// The codec that cuts a line into cells at a separator, and the table codec
// that cuts a whole text into rows of cells. Every cell is a view into the
// matched text: splitting copies no characters. A table's rows are kept in
// two flat arrays (all cells, and where each row ends), not one block per row.
//
//   auto rows = firstMatch(delimitedCodec(U'\t'), Text("a\tb\nc\n"));  // {{"a","b"},{"c"}}
//   for (auto row : *rows) use(row[0]);                                 // "a", then "c"
#pragma once

#include "codec/combinators.hpp"
#include "codec/lines.hpp"
#include "codec/prism.hpp"
#include "core/index_iterator.hpp"
#include "core/interrupt.hpp"
#include "platform/utf8.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvin {

namespace detail {

/// The first `byte` in [p, end), or nullptr. A long search is an interruption
/// point every `kScanBlock` bytes.
inline const char* findByte(const char* p, const char* end, int byte) {
  for (;;) {
    const auto length = std::min(end - p, kScanBlock);
    if (const void* found = std::memchr(p, byte, static_cast<std::size_t>(length)))
      return static_cast<const char*>(found);
    p += length;
    if (p == end) return nullptr;
    checkInterrupt();
  }
}

/// Calls `cell(begin, length)` for every piece of `line` between separators,
/// the last piece included, so a line with n separators gives n + 1 pieces.
/// Each piece is an interruption point.
template <class Sink>
void splitCells(std::string_view line, const Utf8Bytes& separator, Sink cell) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (separator.length == 1) {
    const int byte = static_cast<unsigned char>(separator.bytes[0]);
    for (;;) {
      checkInterrupt();
      const char* stop = findByte(p, end, byte);
      if (stop == nullptr) break;
      cell(p, static_cast<std::size_t>(stop - p));
      p = stop + 1;
    }
  } else {
    // A valid encoding found by bytes starts on a character boundary: lead
    // bytes are never continuation bytes, even around invalid input.
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    for (std::size_t pos = rest.find(separator.view()); pos != std::string_view::npos;
         pos = rest.find(separator.view())) {
      checkInterrupt();
      cell(rest.data(), pos);
      rest.remove_prefix(pos + separator.length);
    }
    p = rest.data();
  }
  cell(p, static_cast<std::size_t>(end - p));
}

/// A growable array of trivially copyable values in one block, which grows and
/// is trimmed in place where the allocator can (realloc): a table's cells are
/// its largest array, and a copy on every growth or a trim would dominate.
template <class T> class FlatArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
  FlatArray() = default;
  FlatArray(const FlatArray& other) { assign(other.data_, other.size_); }
  FlatArray(FlatArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  FlatArray& operator=(FlatArray other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~FlatArray() { std::free(data_); }

  void push_back(const T& value) {
    if (size_ == capacity_) [[unlikely]]
      resize(capacity_ == 0 ? 16 : capacity_ * 2);
    data_[size_++] = value;
  }
  /// Gives back the unused capacity.
  void trim() {
    if (size_ != capacity_ && size_ != 0) resize(size_);
  }

  [[nodiscard]] const T* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }

private:
  void resize(std::size_t capacity) {
    void* block = std::realloc(data_, capacity * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(block);
    capacity_ = capacity;
  }
  void assign(const T* values, std::size_t count) {
    if (count == 0) return;
    resize(count);
    std::memcpy(data_, values, count * sizeof(T));
    size_ = count;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

} // namespace detail

/// The token codec of one cell: the text up to the first separator, the
/// separator dropped. Never fails. Builds the cell, then the separator and the
/// leftover when the leftover is present.
class SeparatorToken {
public:
  using Value = std::string_view;

  constexpr explicit SeparatorToken(char32_t separator) : separator_(encodeUtf8(separator)) {}

  [[nodiscard]] MatchResult<Token<Value>> match(const Text& text) const {
    const std::size_t pos = text.find(separator_.view());
    if (pos == std::string_view::npos) {
      // Without a separator the cell is the whole text.
      return MatchResult<Token<Value>>::matched(Token<Value>{Leftover::absent(), text.view()});
    }
    return MatchResult<Token<Value>>::matched(
        Token<Value>{Leftover::present(text.slice(pos + separator_.length)), text.prefix(pos)});
  }

  void buildTo(std::string& out, Value cell, const Leftover& leftover) const {
    out.append(cell);
    buildSuffixTo(out, leftover);
  }
  void buildSuffixTo(std::string& out, const Leftover& leftover) const {
    appendSeparatedLeftover(out, separator_.view(), leftover);
  }

  /// The repetition of this token from `text` on: every cell up to the end,
  /// appended to `cells`; the leftover is always absent, as the token never
  /// fails. The same result as matching again and again, without a leftover
  /// per cell.
  Leftover repeatInto(const Text& text, std::vector<Value>& cells) const {
    // The token never fails, so its repetition reads the whole text.
    detail::splitCells(text.view(), separator_, [&](const char* cell, std::size_t length) {
      cells.emplace_back(cell, length);
    });
    return Leftover::absent();
  }

private:
  Utf8Bytes separator_;
};

/// The next cell of a text, up to `separator` (a Unicode scalar value).
constexpr SeparatorToken splitAtSeparator(char32_t separator) {
  assert(separator < 0xD800 || (separator > 0xDFFF && separator <= 0x10FFFF));
  return SeparatorToken(separator);
}

/// The value of `delimitedCodec`: rows of cells, every cell of every row in
/// one array and the end of each row in another. Range-for gives the rows in
/// order, `rows[i]` the row numbered i, and each row is a span of cells. After
/// a match every cell views into the matched text.
class DelimitedRows {
public:
  /// One row: its cells in order.
  using Row = std::span<const std::string_view>;

  using Iterator = IndexIterator<DelimitedRows>;
  using iterator = Iterator;
  using const_iterator = Iterator;
  using value_type = Row;

  DelimitedRows() = default;
  /// The rows given cell by cell, as a table writer or a test spells them.
  DelimitedRows(std::initializer_list<std::initializer_list<std::string_view>> rows) {
    for (const auto& row : rows)
      appendRow(row);
  }

  /// Appends a row of `cells`; a row without cells is allowed but is never
  /// the result of a match.
  void appendRow(std::span<const std::string_view> cells) {
    for (std::string_view cell : cells)
      cells_.push_back(cell);
    endRow();
  }
  void appendRow(std::initializer_list<std::string_view> cells) {
    appendRow(std::span<const std::string_view>(cells.begin(), cells.size()));
  }
  /// Appends a cell to the row under way; `endRow` ends that row.
  void appendCell(std::string_view cell) { cells_.push_back(cell); }
  void endRow() { rowEnds_.push_back(cells_.size()); }
  /// Gives back the arrays' unused capacity.
  void trim() {
    cells_.trim();
    rowEnds_.trim();
  }

  [[nodiscard]] std::size_t size() const { return rowEnds_.size(); }
  [[nodiscard]] bool empty() const { return size() == 0; }
  /// The number of cells of all rows.
  [[nodiscard]] std::size_t cellCount() const { return cells_.size(); }
  /// The cells of all rows, in order.
  [[nodiscard]] const std::string_view* cells() const { return cells_.data(); }
  [[nodiscard]] Row operator[](std::size_t row) const {
    const std::size_t begin = row == 0 ? 0 : rowEnds_[row - 1];
    return Row(cells_.data() + begin, rowEnds_[row] - begin);
  }
  [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
  [[nodiscard]] Iterator end() const { return Iterator(this, size()); }

  friend bool operator==(const DelimitedRows& a, const DelimitedRows& b) {
    return a.size() == b.size() && a.cellCount() == b.cellCount() &&
           std::equal(a.rowEnds_.data(), a.rowEnds_.data() + a.size(), b.rowEnds_.data()) &&
           std::equal(a.cells_.data(), a.cells_.data() + a.cellCount(), b.cells_.data());
  }

private:
  detail::FlatArray<std::string_view> cells_;
  detail::FlatArray<std::size_t> rowEnds_;
};

/// The table codec: a whole text as rows of cells, each line cut at the
/// separator. It reads and writes exactly as `oneOrMore` of `splitLines`, each
/// line refined by `oneOrMore(splitAtSeparator(separator))` composed with
/// `fullyConsumed()`, the whole composed with `fullyConsumed()`, but keeps the
/// rows flat.
class DelimitedCodec {
public:
  using Value = DelimitedRows;

  constexpr explicit DelimitedCodec(char32_t separator) : separator_(encodeUtf8(separator)) {}

  /// A non-empty list of non-empty rows, one per line, the empty line
  /// included; fails on the empty text only, with the empty text. Every line
  /// and every cell is an interruption point.
  [[nodiscard]] MatchResult<DelimitedRows> match(const Text& text) const;
  /// Appends each row's cells joined by the separator, each row ended by LF.
  void buildTo(std::string& out, const DelimitedRows& rows) const;

private:
  Utf8Bytes separator_;
};

/// The rows of cells of a whole text, each line split at `separator`: a
/// non-empty list of non-empty rows. Fails on the empty text only. Builds each
/// row's cells joined by the separator and ended by LF.
constexpr DelimitedCodec delimitedCodec(char32_t separator) {
  assert(separator < 0xD800 || (separator > 0xDFFF && separator <= 0x10FFFF));
  return DelimitedCodec(separator);
}

} // namespace quorvin
