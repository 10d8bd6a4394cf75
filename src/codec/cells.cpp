#include "codec/cells.hpp"

namespace quorvin {

MatchResult<DelimitedRows> DelimitedCodec::match(const Text& text) const {
  if (text.empty()) return MatchResult<DelimitedRows>::failed(text);
  const std::string_view all = text.view(); // a table takes the whole text
  const char* line = all.data();
  const char* const end = line + all.size();
  DelimitedRows rows;
  for (;;) {
    checkInterrupt();
    const char* lineEnd = detail::findLineBreak(line, end);
    detail::splitCells(std::string_view(line, static_cast<std::size_t>(lineEnd - line)), separator_,
                       [&](const char* cell, std::size_t length) {
                         rows.appendCell(std::string_view(cell, length));
                       });
    rows.endRow();
    if (lineEnd == end) break;
    // The terminators LF CR and CR LF are one; a final terminator ends the
    // last line without starting another.
    const char* next = lineEnd + 1;
    if (next != end && (*next == '\n' || *next == '\r') && *next != *lineEnd) ++next;
    if (next == end) break;
    line = next;
  }
  rows.trim();
  return MatchResult<DelimitedRows>::matched(std::move(rows));
}

namespace {

// Appends each row's cells with `putSeparator()` between two of them, and a
// LF after each row.
template <class PutSeparator>
void appendRows(std::string& out, const DelimitedRows& rows, PutSeparator putSeparator) {
  for (const DelimitedRows::Row row : rows) {
    checkInterrupt();
    const std::string_view* cell = row.data();
    const std::string_view* const end = cell + row.size();
    if (cell != end) {
      out.append(*cell++);
      while (cell != end) {
        putSeparator();
        out.append(*cell++);
      }
    }
    out.push_back('\n');
  }
}

} // namespace

void DelimitedCodec::buildTo(std::string& out, const DelimitedRows& rows) const {
  // One reservation for the whole table: the cells, a separator after each
  // cell and a LF after each row, which counts one separator per non-empty row
  // too many.
  std::size_t length = out.size() + rows.size() + rows.cellCount() * separator_.length;
  const std::string_view* cells = rows.cells();
  for (std::size_t block = 0; block < rows.cellCount(); block += 4096) {
    checkInterrupt();
    const std::size_t blockEnd = std::min(rows.cellCount(), block + 4096);
    for (std::size_t i = block; i < blockEnd; ++i)
      length += cells[i].size();
  }
  out.reserve(length);
  if (separator_.length == 1) {
    const char separator = separator_.bytes[0];
    appendRows(out, rows, [&] { out.push_back(separator); });
  } else {
    const std::string_view separator = separator_.view();
    appendRows(out, rows, [&] { out.append(separator); });
  }
}

} // namespace quorvin
