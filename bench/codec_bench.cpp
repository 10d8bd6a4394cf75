// The table codec against flat hand-written code doing the same job, and a
// choice inside a repetition at growing sizes.
//
// Tables: a wide one (a gene symbol and 60 numbers per row) and a narrow one
// (a symbol and a value), 256 MiB each (1 MiB under QUORVIN_BENCH_SMOKE=1).
// - Match: delimitedCodec against a flat splitter that keeps one array of
//   cells and one of row starts; each side is followed by the same pass over
//   every cell. Counters: GB/s of each side, the time ratio codec / flat, and
//   the bytes that the codec's result holds per cell and per row, beyond the
//   text, against the budget of 24 per cell and 16 per row.
// - Build: delimitedCodec against a flat joiner into one reserved text.
// Both sides run alternately in each iteration, so that they see the same
// machine state, and freed memory stays in the process for both.
//
// Choice: zeroOrMore over an orElse whose first alternative reads a piece
// and rejects it, on 10^4 to 10^6 elements; time and bytes per element.
//
// Number after a rejected integer: the same, with a number token reading the
// rebuilt text that lies in two pieces ("1.5|" in front of the shared rest),
// on 10^4 to 10^6 elements; time and peak live bytes per element, which stay
// flat only while the number token reads the front of the text alone.
#include "codec/cells.hpp"
#include "codec/combinators.hpp"
#include "codec/number.hpp"
#include "codec/text.hpp"
#include "support/allocation_counter.hpp"

#include "keep_memory.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

const bool kSmoke = [] {
  const char* smoke = std::getenv("QUORVIN_BENCH_SMOKE");
  return smoke != nullptr && std::string_view(smoke) == "1";
}();

constexpr std::size_t kMiB = 1024 * 1024;
const std::size_t kTableBytes = kSmoke ? kMiB : 256 * kMiB;

/// The bytes in use on the heap; the difference around a match, with its
/// result alive, is what the result holds.
std::size_t heapInUse() { return mallinfo2().uordblks; }

// --- Tables -------------------------------------------------------------------

// A header and rows of a gene symbol and `columns - 1` values written as the
// number writer writes them, until the text reaches `bytes`.
std::string makeTable(int columns, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 4096);
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> value(-4.0, 12.0);
  text += "GeneID";
  for (int column = 1; column < columns; ++column)
    text += "\tCL" + std::to_string(column);
  text += '\n';
  char number[32];
  for (std::size_t row = 0; text.size() < bytes; ++row) {
    text += "GENE" + std::to_string(row);
    for (int column = 1; column < columns; ++column) {
      const int length = std::snprintf(number, sizeof number, "%.*f", 1 + static_cast<int>(row % 5),
                                       value(random));
      text += '\t';
      text.append(number, static_cast<std::size_t>(length));
    }
    text += '\n';
  }
  return text;
}

const std::string& table(int columns) {
  static std::map<int, std::string> tables;
  auto [it, added] = tables.try_emplace(columns);
  if (added) it->second = makeTable(columns, kTableBytes);
  return it->second;
}

// --- The flat hand-written side -------------------------------------------------

/// One array of cells and the index of each row's first cell.
struct FlatTable {
  std::vector<std::string_view> cells;
  std::vector<std::size_t> rowStarts;
};

// memchr for the line end, memchr for each tab.
FlatTable splitFlat(std::string_view text) {
  FlatTable table;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* lineEnd =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lineEnd == nullptr) lineEnd = end;
    table.rowStarts.push_back(table.cells.size());
    for (const char* cell = p;;) {
      const auto* tab = static_cast<const char*>(
          std::memchr(cell, '\t', static_cast<std::size_t>(lineEnd - cell)));
      if (tab == nullptr) {
        table.cells.emplace_back(cell, static_cast<std::size_t>(lineEnd - cell));
        break;
      }
      table.cells.emplace_back(cell, static_cast<std::size_t>(tab - cell));
      cell = tab + 1;
    }
    p = lineEnd + 1;
  }
  return table;
}

// The cells of a row joined by tabs, each row ended by LF, into one text
// reserved at its final size.
std::string joinFlat(const FlatTable& table) {
  std::size_t length = 0;
  for (std::string_view cell : table.cells)
    length += cell.size() + 1;
  std::string out;
  out.reserve(length);
  const std::size_t rows = table.rowStarts.size();
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t begin = table.rowStarts[row];
    const std::size_t end = row + 1 < rows ? table.rowStarts[row + 1] : table.cells.size();
    out.append(table.cells[begin]);
    for (std::size_t cell = begin + 1; cell < end; ++cell) {
      out.push_back('\t');
      out.append(table.cells[cell]);
    }
    out.push_back('\n');
  }
  return out;
}

// --- The pass over every cell --------------------------------------------------

// What a reader does at the least with each cell: look at its length and its
// first byte.
inline std::uint64_t touch(std::uint64_t sum, std::string_view cell) {
  return sum * 31 + cell.size() + (cell.empty() ? 0 : static_cast<unsigned char>(cell[0]));
}

std::uint64_t passOverCells(const DelimitedRows& rows) {
  std::uint64_t sum = 0;
  for (const DelimitedRows::Row row : rows) {
    for (std::string_view cell : row)
      sum = touch(sum, cell);
  }
  return sum;
}

std::uint64_t passOverCells(const FlatTable& table) {
  std::uint64_t sum = 0;
  const std::size_t rows = table.rowStarts.size();
  for (std::size_t row = 0; row < rows; ++row) {
    const std::size_t end = row + 1 < rows ? table.rowStarts[row + 1] : table.cells.size();
    for (std::size_t cell = table.rowStarts[row]; cell < end; ++cell)
      sum = touch(sum, table.cells[cell]);
  }
  return sum;
}

// --- Paired runs -----------------------------------------------------------------

// The codec and the flat code alternately in each iteration; the counters give
// each side's GB/s and the time ratio codec / flat.
template <class Codec, class Flat>
void pairedRun(benchmark::State& state, std::size_t bytes, Codec codec, Flat flat) {
  using Clock = std::chrono::steady_clock;
  double codecSeconds = 0;
  double flatSeconds = 0;
  // One untimed run of each: the first touch of fresh heap pages would
  // otherwise weigh on the first iterations.
  codec();
  flat();
  bool codecFirst = true;
  for (auto _ : state) {
    // Alternating the order, so that neither always gets the memory that the
    // other has just freed.
    const auto start = Clock::now();
    codecFirst ? codec() : flat();
    const auto middle = Clock::now();
    codecFirst ? flat() : codec();
    const auto end = Clock::now();
    const double first = std::chrono::duration<double>(middle - start).count();
    const double second = std::chrono::duration<double>(end - middle).count();
    codecSeconds += codecFirst ? first : second;
    flatSeconds += codecFirst ? second : first;
    codecFirst = !codecFirst;
    state.SetIterationTime(first + second);
  }
  const double totalBytes = static_cast<double>(bytes) * static_cast<double>(state.iterations());
  state.counters["codec_GBps"] = totalBytes / codecSeconds / 1e9;
  state.counters["flat_GBps"] = totalBytes / flatSeconds / 1e9;
  state.counters["codec_over_flat"] = codecSeconds / flatSeconds;
}

void BM_TableMatch(benchmark::State& state) {
  const std::string& text = table(static_cast<int>(state.range(0)));
  const auto codec = delimitedCodec(U'\t');

  // What each side's result holds, measured once outside the timed runs.
  const std::size_t before = heapInUse();
  const DelimitedRows rows = *firstMatch(codec, Text(text));
  const std::size_t codecBytes = heapInUse() - before;
  const FlatTable flatTable = splitFlat(text);
  const std::size_t flatBytes = heapInUse() - before - codecBytes;
  if (passOverCells(rows) != passOverCells(flatTable)) {
    state.SkipWithError("the codec and the flat splitter disagree");
    return;
  }

  std::uint64_t sink = 0;
  pairedRun(
      state, text.size(),
      [&] {
        auto result = codec.match(Text(text));
        sink += passOverCells(result.value());
      },
      [&] {
        const FlatTable result = splitFlat(text);
        sink += passOverCells(result);
      });
  benchmark::DoNotOptimize(sink);

  const auto cells = static_cast<double>(rows.cellCount());
  const auto lines = static_cast<double>(rows.size());
  state.counters["cells_per_row"] = cells / lines;
  state.counters["codec_bytes_per_cell"] = static_cast<double>(codecBytes) / cells;
  state.counters["flat_bytes_per_cell"] = static_cast<double>(flatBytes) / cells;
  // At most 1: the result within 24 bytes per cell and 16 per row.
  state.counters["codec_bytes_over_budget"] =
      static_cast<double>(codecBytes) / (24 * cells + 16 * lines);
}

void BM_TableBuild(benchmark::State& state) {
  const std::string& text = table(static_cast<int>(state.range(0)));
  const auto codec = delimitedCodec(U'\t');
  const DelimitedRows rows = *firstMatch(codec, Text(text));
  const FlatTable flatTable = splitFlat(text);
  if (build(codec, rows) != text || joinFlat(flatTable) != text) {
    state.SkipWithError("a build does not give the table back");
    return;
  }
  pairedRun(
      state, text.size(),
      [&] {
        std::string out = build(codec, rows);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        std::string out = joinFlat(flatTable);
        benchmark::DoNotOptimize(out.data());
      });
}

void tables(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("columns")->Arg(61)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();
}

// --- A choice inside a repetition --------------------------------------------------

// Elements that the integer alternative reads and then rejects: "a" as it is,
// "+012x" rebuilt as "12x" in front of the rest.
constexpr std::string_view kPieces[] = {"a", "+012x"};

void BM_ChoiceInRepetition(benchmark::State& state) {
  const auto elements = static_cast<std::size_t>(state.range(0));
  const std::string_view piece = kPieces[state.range(1)];
  std::string text(piece);
  for (std::size_t i = 1; i < elements; ++i)
    (text += '|') += piece;
  const auto cell = splitAtSeparator(U'|');
  const auto list = zeroOrMore(
      orElse(refineValue(cell, compose(intToken, fullyConsumed())), refineValue(cell, textValue)));

  std::size_t allocated = 0;
  std::size_t held = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t heapBefore = heapInUse();
    const std::size_t allocatedBefore = testing::allocationCounts().allocatedBytes;
    const auto start = std::chrono::steady_clock::now();
    auto result = list.match(Text(text));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    allocated += testing::allocationCounts().allocatedBytes - allocatedBefore;
    held += heapInUse() - heapBefore;
    if (result.value().value.size() != elements) state.SkipWithError("elements lost");
    benchmark::DoNotOptimize(result.value().value.data());
  }
  const double runs = static_cast<double>(state.iterations()) * static_cast<double>(elements);
  state.counters["ns_per_element"] = seconds * 1e9 / runs;
  state.counters["allocated_bytes_per_element"] = static_cast<double>(allocated) / runs;
  state.counters["held_bytes_per_element"] = static_cast<double>(held) / runs;
}

void choiceSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"elements", "piece"});
  for (std::int64_t piece = 0; piece < 2; ++piece) {
    for (std::int64_t elements : kSmoke ? std::vector<std::int64_t>{1'000, 10'000}
                                        : std::vector<std::int64_t>{10'000, 100'000, 1'000'000})
      benchmark->Args({elements, piece});
  }
}

// zeroOrMore(orElse(refineValue(piece, intToken whole), followedBy(number, piece)))
// over "+01.5|+01.5|...|+01.5": the integer reads "+01" and rejects the piece,
// which is rebuilt as "1.5|" in front of the rest; the second alternative's
// number token reads that text in two pieces.
template <class NumberToken>
void numberAfterRejectedInt(benchmark::State& state, NumberToken number, std::size_t dropped) {
  const auto elements = static_cast<std::size_t>(state.range(0));
  std::string text = "+01.5";
  for (std::size_t i = 1; i < elements; ++i)
    text += "|+01.5";
  const auto piece = splitAtSeparator(U'|');
  const auto list = zeroOrMore(
      orElse(refineValue(piece, compose(intToken, fullyConsumed())), followedBy(number, piece)));

  std::size_t peak = 0;
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t liveBefore = testing::allocationCounts().liveBytes;
    testing::resetPeakLiveBytes();
    const auto start = std::chrono::steady_clock::now();
    auto result = list.match(Text(text));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak += testing::peakLiveBytes() - liveBefore;
    if (result.value().value.size() != elements - dropped) state.SkipWithError("elements lost");
    benchmark::DoNotOptimize(result.value().value.data());
  }
  const double runs = static_cast<double>(state.iterations()) * static_cast<double>(elements);
  state.counters["ns_per_element"] = seconds * 1e9 / runs;
  state.counters["peak_bytes_per_element"] = static_cast<double>(peak) / runs;
}

// The integer leaves ".5" for the piece after it, also in the last element.
void BM_IntAfterRejectedInt(benchmark::State& state) { numberAfterRejectedInt(state, intToken, 0); }
// The number ends the last element's text, which followedBy rejects: it
// becomes the leftover.
void BM_DoubleAfterRejectedInt(benchmark::State& state) {
  numberAfterRejectedInt(state, doubleToken, 1);
}

void numberSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("elements");
  for (std::int64_t elements : kSmoke ? std::vector<std::int64_t>{1'000, 10'000}
                                      : std::vector<std::int64_t>{10'000, 100'000, 1'000'000})
    benchmark->Arg(elements);
}

// The range over repetitions beside their median.
template <class B> B* withRange(B* benchmark) {
  return benchmark
      ->ComputeStatistics("min",
                          [](const std::vector<double>& v) { return *std::ranges::min_element(v); })
      ->ComputeStatistics(
          "max", [](const std::vector<double>& v) { return *std::ranges::max_element(v); });
}

BENCHMARK(BM_TableMatch)->Apply(tables)->Apply([](auto* b) { withRange(b); });
BENCHMARK(BM_TableBuild)->Apply(tables)->Apply([](auto* b) { withRange(b); });
BENCHMARK(BM_ChoiceInRepetition)->Apply(choiceSizes)->Apply([](auto* b) { withRange(b); });
BENCHMARK(BM_IntAfterRejectedInt)->Apply(numberSizes)->Apply([](auto* b) { withRange(b); });
BENCHMARK(BM_DoubleAfterRejectedInt)->Apply(numberSizes)->Apply([](auto* b) { withRange(b); });

} // namespace
} // namespace quorvin

QUORVIN_BENCHMARK_MAIN_KEEPING_MEMORY()
