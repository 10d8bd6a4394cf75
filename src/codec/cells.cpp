#include "codec/cells.hpp"

namespace quorvin {

MatchResult<DelimitedRows> DelimitedCodec::match(const Text& text) const {
  if (text.empty()) return MatchResult<DelimitedRows>::failed(text);
  const std::string_view all = text.view();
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

void DelimitedCodec::buildTo(std::string& out, const DelimitedRows& rows) const {
  // One reservation for the whole table: the cells, a separator after each
  // cell and a LF after each row, which counts one separator per non-empty row
  // too many.
  std::size_t length = out.size() + rows.size();
  const std::string_view* cells = rows.cells();
  for (std::size_t i = 0; i < rows.cellCount(); ++i) {
    if (i % 4096 == 0) checkInterrupt();
    length += cells[i].size() + separator_.length;
  }
  out.reserve(length);
  const std::string_view separator = separator_.view();
  for (const DelimitedRows::Row row : rows) {
    checkInterrupt();
    if (!row.empty()) {
      out.append(row[0]);
      for (std::size_t i = 1; i < row.size(); ++i) {
        if (separator.size() == 1) {
          out.push_back(separator[0]);
        } else {
          out.append(separator);
        }
        out.append(row[i]);
      }
    }
    out.push_back('\n');
  }
}

} // namespace quorvin
