// The number readers and writers against the standard library's conversions
// on the same inputs, in pairs that alternate within each iteration:
//   Write:    appendDouble (reused string) and renderDoubleToken (new string)
//             against std::to_chars shortest, on random bit patterns and on
//             lab values of 3 to 7 significant digits;
//   Read:     parseDoubleToken against std::from_chars, on random 17-digit
//             texts and on lab value texts;
//   ReadInt:  parseIntToken against std::from_chars<int64_t>, on integers of
//             every length.
// Times are thread CPU time per number; the counters give each side, their
// ratio ours / std, and how often the exact fallback ran (per million numbers).
// For renderDoubleToken they add the time it adds to appendDouble and, for
// comparison, the time of a bare new string of the same text.
// For medians over rounds: --benchmark_repetitions=9
// --benchmark_report_aggregates_only=true.
#include "codec/detail/slow_paths.hpp"
#include "codec/number.hpp"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

// Numbers per batch; a few under QUORVIN_BENCH_SMOKE=1.
std::size_t batchSize() {
  static const std::size_t size = std::getenv("QUORVIN_BENCH_SMOKE") != nullptr ? 64 : 4096;
  return size;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Finite doubles from uniformly random bit patterns.
const std::vector<double>& randomDoubles() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(1);
    std::vector<double> out;
    while (out.size() < batchSize()) {
      const double v = std::bit_cast<double>(random());
      if (std::isfinite(v)) out.push_back(v);
    }
    return out;
  }();
  return values;
}

// Texts of the random doubles with 17 significant digits, "d.ddd...de-ddd".
const std::vector<std::string>& random17DigitTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    char buffer[64];
    for (double v : randomDoubles()) {
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 16).ptr;
      out.emplace_back(buffer, end);
    }
    return out;
  }();
  return texts;
}

// Values as instruments report them: 3 to 7 significant digits at scales
// from 10^-7 to 10^6, half of them negative: "-5.4321", "0.00123", "118.0".
const std::vector<std::string>& labTexts() {
  static const std::vector<std::string> texts = [] {
    std::mt19937_64 random(2);
    std::vector<std::string> out;
    while (out.size() < batchSize()) {
      std::string text = random() % 2 == 0 ? "-" : "";
      const std::uint64_t digitCount = 3 + random() % 5;
      std::uint64_t low = 1;
      for (std::uint64_t i = 1; i < digitCount; ++i)
        low *= 10;
      const std::string digits = std::to_string(low + random() % (9 * low));
      const auto point = static_cast<std::size_t>(random() % 8); // digits after the point
      if (point >= digits.size()) {
        text.append("0.").append(point - digits.size(), '0').append(digits);
      } else {
        text.append(digits, 0, digits.size() - point).append(1, '.');
        text.append(point == 0 ? "0" : digits.substr(digits.size() - point));
      }
      out.push_back(std::move(text));
    }
    return out;
  }();
  return texts;
}

const std::vector<double>& labDoubles() {
  static const std::vector<double> values = [] {
    std::vector<double> out;
    for (const auto& text : labTexts())
      out.push_back(std::strtod(text.c_str(), nullptr));
    return out;
  }();
  return values;
}

// Integers of every length from 1 to 19 digits, half of them negative.
const std::vector<std::string>& integerTexts() {
  static const std::vector<std::string> texts = [] {
    std::mt19937_64 random(3);
    std::vector<std::string> out;
    while (out.size() < batchSize()) {
      auto value = static_cast<std::int64_t>(random() >> (1 + random() % 63));
      if (random() % 2 == 0) value = -value;
      out.push_back(std::to_string(value));
    }
    return out;
  }();
  return texts;
}

// Runs `ours` and `theirs` over one batch each per iteration, alternating
// which goes first, and reports their times per number and their ratio.
template <class Ours, class Theirs>
void pairedRun(benchmark::State& state, const std::atomic<std::uint64_t>& slowCount, Ours ours,
               Theirs theirs) {
  double oursSeconds = 0;
  double theirsSeconds = 0;
  ours();
  theirs();
  const std::uint64_t slowBefore = slowCount.load();
  bool oursFirst = true;
  for (auto _ : state) {
    const double start = threadSeconds();
    oursFirst ? ours() : theirs();
    const double middle = threadSeconds();
    oursFirst ? theirs() : ours();
    const double end = threadSeconds();
    oursSeconds += oursFirst ? middle - start : end - middle;
    theirsSeconds += oursFirst ? end - middle : middle - start;
    oursFirst = !oursFirst;
  }
  const double numbers = static_cast<double>(batchSize()) * static_cast<double>(state.iterations());
  state.counters["ours_ns"] = oursSeconds * 1e9 / numbers;
  state.counters["std_ns"] = theirsSeconds * 1e9 / numbers;
  state.counters["ours_over_std"] = oursSeconds / theirsSeconds;
  state.counters["slow_per_million"] =
      static_cast<double>(slowCount.load() - slowBefore) * 1e6 / numbers;
}

const std::vector<double>& doublesOf(const benchmark::State& state) {
  return state.range(0) == 0 ? randomDoubles() : labDoubles();
}

const std::vector<std::string>& textsOf(const benchmark::State& state) {
  return state.range(0) == 0 ? random17DigitTexts() : labTexts();
}

void label(benchmark::State& state, const char* first, const char* second) {
  state.SetLabel(state.range(0) == 0 ? first : second);
}

void BM_WriteAppendDouble(benchmark::State& state) {
  const auto& values = doublesOf(state);
  std::string out;
  out.reserve(64);
  char buffer[64];
  pairedRun(
      state, detail::slowWrites,
      [&] {
        for (double v : values) {
          out.clear();
          appendDouble(out, v);
          benchmark::DoNotOptimize(out.data());
        }
      },
      [&] {
        for (double v : values) {
          const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
          benchmark::DoNotOptimize(result.ptr);
          benchmark::DoNotOptimize(buffer);
        }
      });
  label(state, "random bit patterns", "lab values");
}

// The new string of renderDoubleToken against appendDouble into a reused one.
void BM_WriteRenderDoubleToken(benchmark::State& state) {
  const auto& values = doublesOf(state);
  std::string out;
  out.reserve(64);
  pairedRun(
      state, detail::slowWrites,
      [&] {
        for (double v : values) {
          std::string text = renderDoubleToken(Leftover::absent(), v);
          benchmark::DoNotOptimize(text.data());
        }
      },
      [&] {
        for (double v : values) {
          out.clear();
          appendDouble(out, v);
          benchmark::DoNotOptimize(out.data());
        }
      });
  state.counters["added_ns"] = state.counters["ours_ns"] - state.counters["std_ns"];
  // What a new string of the same length costs by itself: texts longer than
  // the string's own buffer (15 characters) need the heap.
  std::vector<std::string> texts;
  for (double v : values)
    texts.push_back(renderDoubleToken(Leftover::absent(), v));
  double copySeconds = 0;
  for (std::int64_t round = 0; round < std::max<std::int64_t>(state.iterations(), 1); ++round) {
    const double start = threadSeconds();
    for (const auto& text : texts) {
      std::string copy(text.data(), text.size());
      benchmark::DoNotOptimize(copy.data());
    }
    copySeconds += threadSeconds() - start;
  }
  state.counters["new_string_ns"] =
      copySeconds * 1e9 /
      (static_cast<double>(batchSize()) *
       static_cast<double>(std::max<std::int64_t>(state.iterations(), 1)));
  label(state, "random bit patterns, std = appendDouble", "lab values, std = appendDouble");
}

void BM_ReadDouble(benchmark::State& state) {
  const auto& texts = textsOf(state);
  pairedRun(
      state, detail::slowReads,
      [&] {
        for (const auto& text : texts) {
          auto result = parseDoubleToken(std::string_view(text));
          benchmark::DoNotOptimize(result.value().value);
        }
      },
      [&] {
        for (const auto& text : texts) {
          double value = 0;
          const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
          benchmark::DoNotOptimize(result.ptr);
          benchmark::DoNotOptimize(value);
        }
      });
  label(state, "random 17-digit texts", "lab values");
}

void BM_ReadInt(benchmark::State& state) {
  const auto& texts = integerTexts();
  const std::atomic<std::uint64_t> none{0};
  pairedRun(
      state, none,
      [&] {
        for (const auto& text : texts) {
          auto result = parseIntToken(std::string_view(text));
          benchmark::DoNotOptimize(result.value().value);
        }
      },
      [&] {
        for (const auto& text : texts) {
          std::int64_t value = 0;
          const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
          benchmark::DoNotOptimize(result.ptr);
          benchmark::DoNotOptimize(value);
        }
      });
  state.SetLabel("integers of 1 to 19 digits");
}

BENCHMARK(BM_WriteAppendDouble)->Arg(0)->Arg(1);
BENCHMARK(BM_WriteRenderDoubleToken)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadDouble)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadInt);

} // namespace
} // namespace quorvin

BENCHMARK_MAIN();
