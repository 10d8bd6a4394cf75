// The tab-separated table codec against hand-written code doing the same job,
// on a generated expression-like table (a text column and 60 numeric columns)
// of 16, 64 and 256 MiB. Each benchmark runs both alternately and reports
// their nanoseconds per byte and the ratio codec / hand-written.
#include "codec/cells.hpp"

#include "keep_memory.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kNumericColumns = 60;

// A header and rows of a gene symbol and 60 values written as the number
// writer writes them, until the text reaches `bytes`.
const std::string& table(std::size_t bytes) {
  static std::map<std::size_t, std::string> tables;
  auto [it, added] = tables.try_emplace(bytes);
  if (!added) return it->second;
  std::string& text = it->second;
  text.reserve(bytes + 4096);
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> value(-4.0, 12.0);
  text += "GeneID";
  for (int column = 0; column < kNumericColumns; ++column)
    text += "\tCL" + std::to_string(column);
  text += '\n';
  char number[32];
  for (std::size_t row = 0; text.size() < bytes; ++row) {
    text += "GENE" + std::to_string(row);
    for (int column = 0; column < kNumericColumns; ++column) {
      const int length = std::snprintf(number, sizeof number, "%.*f", 1 + static_cast<int>(row % 5),
                                       value(random));
      text += '\t';
      text.append(number, static_cast<std::size_t>(length));
    }
    text += '\n';
  }
  return text;
}

const DelimitedRows& rows(std::size_t bytes) {
  static std::map<std::size_t, DelimitedRows> parsed;
  auto [it, added] = parsed.try_emplace(bytes);
  if (added) it->second = *firstMatch(delimitedCodec(U'\t'), Text(table(bytes)));
  return it->second;
}

// The hand-written splitter: memchr for the line end, memchr for each tab.
DelimitedRows splitByHand(std::string_view text) {
  DelimitedRows result;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* lineEnd =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lineEnd == nullptr) lineEnd = end;
    std::vector<std::string_view> row;
    for (const char* cell = p;;) {
      const auto* tab = static_cast<const char*>(
          std::memchr(cell, '\t', static_cast<std::size_t>(lineEnd - cell)));
      if (tab == nullptr) {
        row.emplace_back(cell, static_cast<std::size_t>(lineEnd - cell));
        break;
      }
      row.emplace_back(cell, static_cast<std::size_t>(tab - cell));
      cell = tab + 1;
    }
    result.push_back(std::move(row));
    p = lineEnd + 1;
  }
  return result;
}

// The hand-written joiner into one string.
std::string joinByHand(const DelimitedRows& table) {
  std::string out;
  for (const auto& row : table) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i != 0) out.push_back('\t');
      out.append(row[i]);
    }
    out.push_back('\n');
  }
  return out;
}

std::size_t sizeOf(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0)) * kMiB;
}

// The codec and the hand-written code alternately in each iteration, so that
// both see the same machine state; the counters give their times per byte
// and the ratio codec / hand.
template <class Codec, class Hand>
void pairedRun(benchmark::State& state, std::size_t bytes, Codec codec, Hand hand) {
  using Clock = std::chrono::steady_clock;
  double codecSeconds = 0;
  double handSeconds = 0;
  // One untimed run of each: the first touch of fresh heap pages would
  // otherwise weigh on the large sizes, which run few iterations.
  codec();
  hand();
  bool codecFirst = true;
  for (auto _ : state) {
    // Alternating the order, so that neither always gets the memory that the
    // other has just freed.
    const auto start = Clock::now();
    codecFirst ? codec() : hand();
    const auto middle = Clock::now();
    codecFirst ? hand() : codec();
    const auto end = Clock::now();
    const double first = std::chrono::duration<double>(middle - start).count();
    const double second = std::chrono::duration<double>(end - middle).count();
    codecSeconds += codecFirst ? first : second;
    handSeconds += codecFirst ? second : first;
    codecFirst = !codecFirst;
    state.SetIterationTime(first + second);
  }
  const double totalBytes = static_cast<double>(bytes) * static_cast<double>(state.iterations());
  state.counters["codec_ns_per_byte"] = codecSeconds * 1e9 / totalBytes;
  state.counters["hand_ns_per_byte"] = handSeconds * 1e9 / totalBytes;
  state.counters["codec_over_hand"] = codecSeconds / handSeconds;
}

void BM_PairedMatch(benchmark::State& state) {
  const std::string& text = table(sizeOf(state));
  const auto codec = delimitedCodec(U'\t');
  pairedRun(
      state, text.size(),
      [&] {
        auto result = codec.match(Text(text));
        benchmark::DoNotOptimize(result.value().data());
      },
      [&] {
        auto result = splitByHand(text);
        benchmark::DoNotOptimize(result.data());
      });
}

void BM_PairedBuild(benchmark::State& state) {
  const DelimitedRows& table = rows(sizeOf(state));
  const auto codec = delimitedCodec(U'\t');
  pairedRun(
      state, table.empty() ? 0 : build(codec, table).size(),
      [&] {
        std::string out = build(codec, table);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        std::string out = joinByHand(table);
        benchmark::DoNotOptimize(out.data());
      });
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

BENCHMARK(BM_PairedMatch)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_PairedBuild)->Apply(sizes)->UseManualTime();

} // namespace
} // namespace quorvin

QUORVIN_BENCHMARK_MAIN_KEEPING_MEMORY()
