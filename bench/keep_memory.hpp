// A benchmark main whose freed memory stays with the process: returning pages
// to the system after each iteration would time the kernel's page faults, and
// only for blocks above malloc's mmap threshold, which would make the large
// sizes look slower per byte than the small ones.
#pragma once

#include <benchmark/benchmark.h>

#include <limits>
#include <malloc.h>

#define QUORVIN_BENCHMARK_MAIN_KEEPING_MEMORY()                                                    \
  int main(int argc, char** argv) {                                                                \
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());                                    \
    mallopt(M_MMAP_MAX, 0);                                                                        \
    benchmark::Initialize(&argc, argv);                                                            \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;                              \
    benchmark::RunSpecifiedBenchmarks();                                                           \
    benchmark::Shutdown();                                                                         \
    return 0;                                                                                      \
  }
