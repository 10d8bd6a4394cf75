// Number reading and writing against the standard library's conversions, per
// number, on uniformly random doubles (as bit patterns), on short measured
// values such as "-5.4321" and on integers of every length. Compare each pair
// within one run: Render/ToChars, Parse/FromChars, ParseInt/FromCharsInt.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/number.hpp"

namespace {

using quorvin::Leftover;

constexpr std::size_t kCount = 4096;

std::vector<double> randomDoubles() {
  std::mt19937_64 random(1);
  std::vector<double> values;
  while (values.size() < kCount) {
    double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

// Values as instruments report them: a few significant digits, small scale.
std::vector<double> measuredDoubles() {
  std::mt19937_64 random(2);
  std::vector<double> values;
  while (values.size() < kCount) {
    std::string text = random() % 2 ? "-" : "";
    auto digits = std::to_string(1 + random() % 99999);
    auto point = static_cast<std::size_t>(random() % 8);
    if (point >= digits.size()) {
      text.append("0.").append(point - digits.size(), '0').append(digits);
    } else {
      text.append(digits, 0, digits.size() - point)
          .append(1, '.')
          .append(digits, digits.size() - point);
      if (point == 0) text.append(1, '0');
    }
    values.push_back(std::stod(text));
  }
  return values;
}

std::vector<std::string> texts(const std::vector<double>& values) {
  std::vector<std::string> out;
  for (double v : values)
    out.push_back(quorvin::renderDoubleToken(Leftover::absent(), v));
  return out;
}

std::vector<std::string> intTexts() {
  std::mt19937_64 random(3);
  std::vector<std::string> out;
  while (out.size() < kCount) {
    auto value = static_cast<std::int64_t>(random() >> (random() % 64));
    if (random() % 2) value = -value;
    out.push_back(std::to_string(value));
  }
  return out;
}

const std::vector<double>& doublesOf(int set) {
  static const std::vector<double> random = randomDoubles();
  static const std::vector<double> measured = measuredDoubles();
  return set == 0 ? random : measured;
}

const std::vector<std::string>& textsOf(int set) {
  static const std::vector<std::string> random = texts(doublesOf(0));
  static const std::vector<std::string> measured = texts(doublesOf(1));
  return set == 0 ? random : measured;
}

void setLabel(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "random" : "measured");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}

void Render(benchmark::State& state) {
  const auto& values = doublesOf(static_cast<int>(state.range(0)));
  std::string out;
  out.reserve(64);
  for (auto _ : state) {
    for (double v : values) {
      out.clear();
      quorvin::doubleToken.buildTo(out, v, Leftover::absent());
      benchmark::DoNotOptimize(out.data());
    }
  }
  setLabel(state);
}

void ToChars(benchmark::State& state) {
  const auto& values = doublesOf(static_cast<int>(state.range(0)));
  char buffer[64];
  for (auto _ : state) {
    for (double v : values) {
      auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
      benchmark::DoNotOptimize(result.ptr);
      benchmark::DoNotOptimize(buffer);
    }
  }
  setLabel(state);
}

void Parse(benchmark::State& state) {
  const auto& inputs = textsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& text : inputs) {
      auto result = quorvin::parseDoubleToken(std::string_view(text));
      benchmark::DoNotOptimize(result.value().value);
    }
  }
  setLabel(state);
}

void FromChars(benchmark::State& state) {
  const auto& inputs = textsOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const auto& text : inputs) {
      double value = 0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      benchmark::DoNotOptimize(result.ptr);
      benchmark::DoNotOptimize(value);
    }
  }
  setLabel(state);
}

void ParseInt(benchmark::State& state) {
  static const std::vector<std::string> inputs = intTexts();
  for (auto _ : state) {
    for (const auto& text : inputs) {
      auto result = quorvin::parseIntToken(std::string_view(text));
      benchmark::DoNotOptimize(result.value().value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}

void FromCharsInt(benchmark::State& state) {
  static const std::vector<std::string> inputs = intTexts();
  for (auto _ : state) {
    for (const auto& text : inputs) {
      std::int64_t value = 0;
      auto result = std::from_chars(text.data(), text.data() + text.size(), value);
      benchmark::DoNotOptimize(result.ptr);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}

BENCHMARK(Render)->Arg(0)->Arg(1);
BENCHMARK(ToChars)->Arg(0)->Arg(1);
BENCHMARK(Parse)->Arg(0)->Arg(1);
BENCHMARK(FromChars)->Arg(0)->Arg(1);
BENCHMARK(ParseInt);
BENCHMARK(FromCharsInt);

} // namespace

BENCHMARK_MAIN();
