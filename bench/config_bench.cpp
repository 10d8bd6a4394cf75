// Reading configurations of 10^4 to 10^6 lines from memory, notes written to
// /dev/null: time and peak heap per line should stay flat. The text itself is
// made before measuring and reported apart, as text_bytes_per_line.
//
// Baseline: a flat reader that does the same job with no pending stores. It
// keeps, per key, the last value and the lines that set it, then writes the
// same notes in the same order; its output is checked equal to ours first.
//
// QUORVIN_BENCH_SMOKE=1 runs sizes of 10^3 and 10^4 lines only.
#include "codec/combinators.hpp"
#include "codec/words.hpp"
#include "config/config_reader.hpp"
#include "config/option_table.hpp"
#include "log/log.hpp"
#include "support/allocation_counter.hpp"
#include "support/memory_output.hpp"

#include "keep_memory.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace quorvin;

const char* const keyLines[] = {"drug Paclitaxel",
                                "genesInitial TP53 EGFR MYC",
                                "aliasesFile aliases.tsv",
                                "relationsFile relations.tsv",
                                "gi50sFile gi50.tsv",
                                "copiesFile copies.tsv",
                                "expressionsFile expressions.tsv",
                                "angleCutoff 15.0",
                                "stepsCutoff 2",
                                "aliasOutput True",
                                "circleOutput False",
                                "mfaInput False",
                                "mfaOutput True",
                                "svmInput False"};

/// A configuration of `lines` lines: with `mixed`, lines that set the 14 keys
/// in turn, so every key is overridden again and again; otherwise lines that
/// all set drug, after one line for each other key.
std::string makeConfig(std::int64_t lines, bool mixed) {
  std::string text;
  for (std::int64_t i = 0; i < lines; ++i) {
    const std::int64_t key = mixed ? i % 14 : i < 13 ? i + 1 : 0;
    text.append(keyLines[key]).push_back('\n');
  }
  return text;
}

const std::string fileLabel = "config file \"config.txt\"";

/// What the program does with the text: the reading, the resolution, and
/// every setting read as a run reads it.
void readOurs(OutputStream& output, const std::string& text) {
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    Lazy<Config> config =
        loadConfigText(root, "config.txt", [&text] { return std::string_view(text); });
    forEachOption([&](const auto& row) { readSetting(config.get(), row); });
  });
}

/// Calls `f` with the index of the row whose key is `key`, as a constant.
template <class F> void withOptionIndex(std::string_view key, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (void)((std::get<I>(optionTable).key == key &&
            (f(std::integral_constant<std::size_t, I>()), true)) ||
           ...);
  }
  (std::make_index_sequence<optionCount>());
}

/// The flat reader: one pass over the lines keeping the last value of each
/// key and the lines that set it, then the notes key by key, svmInput first.
/// It handles only what the generated configurations hold: known keys with
/// valid values, each key set at least once.
void readFlat(OutputStream& output, const std::string& text) {
  static const auto keyValueSplit = wordToken(U' ', isWhitespace);
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, fileLabel, [&](const Logging& file) {
      logLine(file, Level::Note, "loading");
      std::array<std::vector<std::uint64_t>, optionCount> setBy;
      auto values = std::apply(
          [](const auto&... rows) {
            return std::tuple<std::optional<typename decltype(rows.slot)::Value>...>();
          },
          optionTable);
      std::uint64_t lineNumber = 0;
      for (std::size_t at = 0; at < text.size();) {
        const char* end =
            static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
        const std::size_t stop = end ? static_cast<std::size_t>(end - text.data()) : text.size();
        const std::string_view line(text.data() + at, stop - at);
        at = stop + 1;
        ++lineNumber;
        auto split = keyValueSplit.match(Text(line)).value();
        withOptionIndex(split.value, [&](auto index) {
          std::get<index>(values) =
              std::get<index>(optionTable).parse(split.leftover.text().view());
          setBy[index].push_back(lineNumber);
        });
      }
      std::size_t index = optionCount;
      forEachOptionBackwards([&](const auto& row) {
        const std::vector<std::uint64_t>& lines = setBy[--index];
        const auto label = Lazy<std::string>::ready(std::string(row.optionLabel));
        for (std::size_t i = 1; i < lines.size(); ++i)
          noteOverride(file, lines[i], label);
      });
      benchmark::DoNotOptimize(values);
    });
  });
}

void readConfig(benchmark::State& state, bool mixed, bool flat) {
  const std::int64_t lines = state.range(0);
  const std::string text = makeConfig(lines, mixed);
  const auto read = flat ? readFlat : readOurs;
  {
    MemoryOutput ours;
    MemoryOutput flatOutput;
    readOurs(ours, text);
    readFlat(flatOutput, text);
    if (ours.text() != flatOutput.text()) {
      state.SkipWithError("the flat reader's notes differ from ours");
      return;
    }
  }
  const int devNull = ::open("/dev/null", O_WRONLY);
  FdOutput output(devNull, "UTF-8");
  std::size_t peak = 0;
  // One untimed run first, so that every size is timed on memory the process
  // already has rather than on the kernel's first-touch page faults.
  read(output, text);
  for (auto _ : state) {
    const std::size_t before = testing::allocationCounts().liveBytes;
    testing::resetPeakLiveBytes();
    read(output, text);
    peak = std::max(peak, testing::peakLiveBytes() - before);
  }
  ::close(devNull);
  const double perLine = static_cast<double>(lines);
  // Seconds per line, printed with an SI prefix (for example "350n").
  state.counters["time_per_line"] =
      benchmark::Counter(perLine * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_bytes_per_line"] = static_cast<double>(peak) / perLine;
  state.counters["text_bytes_per_line"] = static_cast<double>(text.size()) / perLine;
}

const bool registered = [] {
  const bool smoke = std::getenv("QUORVIN_BENCH_SMOKE") != nullptr;
  const std::vector<std::int64_t> sizes =
      smoke ? std::vector<std::int64_t>{1'000, 10'000}
            : std::vector<std::int64_t>{10'000, 100'000, 1'000'000};
  struct Shape {
    const char* name;
    bool mixed;
    bool flat;
  };
  for (const Shape& shape :
       {Shape{"ours/drugOverridden", false, false}, Shape{"flat/drugOverridden", false, true},
        Shape{"ours/everyKeyOverridden", true, false},
        Shape{"flat/everyKeyOverridden", true, true}}) {
    auto* bench = benchmark::RegisterBenchmark(shape.name, readConfig, shape.mixed, shape.flat);
    for (std::int64_t size : sizes)
      bench->Arg(size);
    bench->Unit(benchmark::kMillisecond);
  }
  return true;
}();

} // namespace

QUORVIN_BENCHMARK_MAIN_KEEPING_MEMORY()
