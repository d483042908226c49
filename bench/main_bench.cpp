// The benchmarks of the host (not tests: they measure, they do not judge).
// Run: cmake -S . -B build/bench -DZUMREL_APPLICATION=OFF -DBUILD_TESTING=OFF -DZUMREL_BENCH=ON
//      -DCMAKE_BUILD_TYPE=Release && cmake --build build/bench && build/bench/zumrel_bench
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
