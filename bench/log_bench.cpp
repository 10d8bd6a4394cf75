// The cost of a log call: one turned away before anything is computed, set
// against a bare relaxed atomic load, and one written to /dev/null, set
// against a bare write(2) of the same bytes. Each case also reports the heap
// allocations it makes per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <new>
#include <string>
#include <unistd.h>

#include "log/log.hpp"
#include "support/allocation_counter.hpp"
#include "support/memory_output.hpp"

namespace {

using namespace quorvin;

/// Reports the allocations made since `before`, per iteration.
void reportAllocations(benchmark::State& state, std::uint64_t before) {
  // The count covers every timed iteration together, so dividing by the iteration count gives a
  // per-call figure: 2,000,000 allocations over 1,000,000 iterations report 2.0, and none report
  // 0.
  const auto made = testing::allocationCounts().allocations - before;
  state.counters["allocs/call"] =
      benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}

void bareRelaxedLoad(benchmark::State& state) {
  // A local atomic read on each pass gives the floor that the filtered log calls below are set
  // against.
  std::atomic<std::int64_t> cell{0};
  for (auto _ : state)
    benchmark::DoNotOptimize(cell.load(std::memory_order_relaxed));
}
BENCHMARK(bareRelaxedLoad);

void filteredByVerbosity(benchmark::State& state) {
  MemoryOutput output;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "scope", [&](const Logging& scope) {
      logLine(scope, Level::Note, "make the scope"); // the pending scope is made once
      // The count is taken after the scopes and the first line exist, so their allocations are
      // left out of allocs/call.
      const auto before = testing::allocationCounts().allocations;
      for (auto _ : state)
        logLine(scope, Level::Info, "message");
      reportAllocations(state, before);
    });
  });
}
BENCHMARK(filteredByVerbosity);

void filteredDeferredMessage(benchmark::State& state) {
  MemoryOutput output;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "scope", [&](const Logging& scope) {
      logLine(scope, Level::Note, "make the scope");
      // The string is built before the count is taken, so its own allocation is not charged to the
      // loop.
      const std::string gene = "TP53";
      const auto before = testing::allocationCounts().allocations;
      for (auto _ : state)
        logLine(scope, Level::Info, fill("{} of {}", 3, std::string_view(gene)));
      reportAllocations(state, before);
    });
  });
}
BENCHMARK(filteredDeferredMessage);

void stoppedByLimit(benchmark::State& state) {
  MemoryOutput output;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "scope", [&](const Logging& scope) {
      // Twenty-five Note lines, more than the 20 given to withLogging, run before the count, so
      // the timed calls meet the state those lines leave behind.
      for (int i = 0; i < 25; ++i)
        logLine(scope, Level::Note, "fill the scope");
      const auto before = testing::allocationCounts().allocations;
      for (auto _ : state)
        logLine(scope, Level::Note, [] { return std::string("never computed"); });
      reportAllocations(state, before);
    });
  });
}
BENCHMARK(stoppedByLimit);

// The scope name, level and message used in writtenLine appear in this text, so bareWrite sends
// bytes of that shape.
constexpr std::string_view lineText = "NOTE: config.txt => loading the configuration\n";

void bareWrite(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  for (auto _ : state)
    benchmark::DoNotOptimize(::write(fd, lineText.data(), lineText.size()));
  ::close(fd);
}
BENCHMARK(bareWrite);

void writtenLine(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  FdOutput output(fd, "UTF-8");
  // The largest int64 stands where the filtered cases pass 20.
  withLogging(output, Level::Note, std::numeric_limits<std::int64_t>::max(),
              [&](const Logging& root) {
                withLogScope(root, 0, "config.txt", [&](const Logging& scope) {
                  const auto before = testing::allocationCounts().allocations;
                  for (auto _ : state)
                    logLine(scope, Level::Note, "loading the configuration");
                  reportAllocations(state, before);
                });
              });
  ::close(fd);
}
BENCHMARK(writtenLine);

void writtenLineConverted(benchmark::State& state) {
  const int fd = ::open("/dev/null", O_WRONLY);
  // This case matches writtenLine except for the encoding given to FdOutput, so the gap between
  // the two times is that setting's cost; it reports no allocation counter.
  FdOutput output(fd, "ISO-8859-1");
  withLogging(output, Level::Note, std::numeric_limits<std::int64_t>::max(),
              [&](const Logging& root) {
                withLogScope(root, 0, "config.txt", [&](const Logging& scope) {
                  for (auto _ : state)
                    logLine(scope, Level::Note, "loading the configuration");
                });
              });
  ::close(fd);
}
BENCHMARK(writtenLineConverted);

} // namespace

BENCHMARK_MAIN();
