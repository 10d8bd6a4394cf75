// The UTF-8 check of a configuration text against other ways of doing the same
// job in this process: a plain loop that decodes one character at a time,
// glibc's iconv (UTF-8 to UTF-8 into a scratch buffer, as the file was once
// checked) and ICU's UTF-8 to UTF-16 pre-flight. Texts: configuration-like
// lines that are mostly ASCII, pure ASCII, and prose that is mostly
// multi-byte. Each reports bytes per second.
//
// QUORVIN_BENCH_SMOKE=1 shrinks the texts to 64 KiB.
#include "platform/text_file.hpp"
#include "platform/utf8.hpp"

#include <benchmark/benchmark.h>

#include <unicode/ustring.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvin {
namespace {

std::size_t textBytes() {
  const char* smoke = std::getenv("QUORVIN_BENCH_SMOKE");
  return smoke != nullptr && *smoke == '1' ? std::size_t{64} << 10 : std::size_t{64} << 20;
}

/// Lines of keys and gene-like words; about one word in 50 holds a
/// multi-byte character (a no-break space, an accented letter, a CJK one).
std::string configLike(std::size_t bytes) {
  const char* keys[] = {"genesInitial", "drug", "aliasesFile", "angleCutoff", "svmInput"};
  const char* wide[] = {"\xC2\xA0", "\xC3\xA9", "\xE3\x80\x80", "\xE4\xB8\xAD", "\xF0\x9F\xA7\xAC"};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < bytes) {
    text += keys[random() % 5];
    for (std::size_t word = 0, words = 1 + random() % 12; word < words; ++word) {
      text += ' ';
      text += static_cast<char>('A' + random() % 26);
      for (std::size_t i = 0, n = 2 + random() % 6; i < n; ++i)
        text += static_cast<char>('0' + random() % 10);
      if (random() % 50 == 0) text += wide[random() % 5];
    }
    text += '\n';
  }
  text.resize(validUtf8Prefix(text.substr(0, bytes)));
  return text;
}

std::string ascii(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes)
    text += "genesInitial TP53 BRCA1 EGFR\n";
  text.resize(bytes);
  return text;
}

/// Mostly multi-byte prose: accented Latin, Greek and CJK words.
std::string multiByte(std::size_t bytes) {
  const char* words[] = {"\xC3\xA9t\xC3\xA9", "\xCE\xB1\xCE\xB2\xCE\xB3",
                         "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "na\xC3\xAFve",
                         "\xF0\x9F\xA7\xAC\xF0\x9F\xA7\xAA"};
  std::mt19937 random(11);
  std::string text;
  while (text.size() < bytes) {
    text += words[random() % 5];
    text += random() % 8 == 0 ? '\n' : ' ';
  }
  text.resize(validUtf8Prefix(text.substr(0, bytes)));
  return text;
}

const std::string& text(int kind) {
  static const std::string texts[] = {configLike(textBytes()), ascii(textBytes()),
                                      multiByte(textBytes())};
  return texts[kind];
}

std::size_t byteAtATime(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Step step = decodeUtf8(text, pos);
    if (!step.valid) break;
    pos += step.length;
  }
  return pos;
}

template <class Check> void run(benchmark::State& state, Check check) {
  const std::string& input = text(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(check(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void BM_ValidUtf8Prefix(benchmark::State& state) {
  run(state, [](const std::string& input) { return validUtf8Prefix(input); });
}

void BM_DecodeText(benchmark::State& state) {
  // The text is moved in and back out: a UTF-8 text is returned as it came.
  std::string input = text(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<std::int64_t>(input.size());
  for (auto _ : state) {
    input = decodeText(std::move(input), "UTF-8", "config.txt");
    benchmark::DoNotOptimize(input.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void BM_ByteAtATime(benchmark::State& state) {
  run(state, [](const std::string& input) { return byteAtATime(input); });
}

void BM_Iconv(benchmark::State& state) {
  iconv_t cd = ::iconv_open("UTF-8", "UTF-8");
  std::vector<char> scratch(65536);
  run(state, [&](const std::string& input) {
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = scratch.data();
      std::size_t outLeft = scratch.size();
      if (::iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) &&
          errno != E2BIG)
        break;
    }
    return inLeft;
  });
  ::iconv_close(cd);
}

void BM_IcuPreflight(benchmark::State& state) {
  run(state, [](const std::string& input) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, input.data(), static_cast<int32_t>(input.size()), &error);
    return error == U_INVALID_CHAR_FOUND ? -1 : length;
  });
}

// Argument: 0 configuration-like, 1 pure ASCII, 2 mostly multi-byte.
void texts(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("text")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ValidUtf8Prefix)->Apply(texts);
BENCHMARK(BM_DecodeText)->Apply(texts);
BENCHMARK(BM_ByteAtATime)->Apply(texts);
BENCHMARK(BM_Iconv)->Apply(texts);
BENCHMARK(BM_IcuPreflight)->Apply(texts);

} // namespace
} // namespace quorvin

BENCHMARK_MAIN();
