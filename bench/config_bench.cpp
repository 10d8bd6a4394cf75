// Reading configurations of 10^4 to 10^6 lines: the cost per line should stay
// flat, and so should the peak memory per line.
#include "config/config_reader.hpp"
#include "log/log.hpp"

#include "keep_memory.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  std::size_t now = liveBytes += malloc_usable_size(p);
  std::size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

using namespace quorvin;

/// A configuration of `lines` lines: with `mixed`, lines that set the 14 keys
/// in turn, so every key is overridden again and again; otherwise lines that
/// all set drug, after one line for each other key.
std::string writeConfig(std::int64_t lines, bool mixed) {
  static const char* const keyLines[] = {"drug Paclitaxel",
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
  std::string path = "/tmp/quorvin-config-bench-" + std::to_string(lines) + ".txt";
  std::ofstream out(path);
  for (std::int64_t i = 0; i < lines; ++i) {
    std::int64_t key = mixed ? i % 14 : i < 13 ? i + 1 : 0;
    out << keyLines[key] << '\n';
  }
  return path;
}

void readConfig(benchmark::State& state, bool mixed) {
  const std::int64_t lines = state.range(0);
  const std::string path = writeConfig(lines, mixed);
  int devNull = ::open("/dev/null", O_WRONLY);
  FdOutput output(devNull, "UTF-8");
  std::size_t peak = 0;
  auto run = [&] {
    withLogging(output, Level::Note, 20, [&](const Logging& root) {
      Lazy<Config> loaded = loadConfig(root, path);
      const Config& config = loaded.get();
      for (const auto& gene : config.genes.get().get())
        benchmark::DoNotOptimize(gene.get());
      benchmark::DoNotOptimize(config.svmInput.get());
    });
  };
  // One untimed run first, so that every size is timed on memory the process
  // already has rather than on the kernel's first-touch page faults.
  run();
  for (auto _ : state) {
    std::size_t before = liveBytes.load();
    peakBytes = before;
    run();
    peak = std::max(peak, peakBytes.load() - before);
  }
  ::close(devNull);
  std::remove(path.c_str());
  // Seconds per line, printed with an SI prefix (for example "350n").
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_bytes_per_line"] = static_cast<double>(peak) / static_cast<double>(lines);
}

BENCHMARK_CAPTURE(readConfig, drugOverridden, false)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readConfig, everyKeyOverridden, true)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

} // namespace

QUORVIN_BENCHMARK_MAIN_KEEPING_MEMORY()
