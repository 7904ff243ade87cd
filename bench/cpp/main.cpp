// The entry point of ostrel_bench; the benchmarks register themselves from
// the other files of this folder.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
