// Draw throughput of the SFMT-19937 generator against std::mt19937 in the same run.
#include "core/random.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Each iteration draws this many words, so items per second counts single 32-bit draws in every
// member.
constexpr int kDrawsPerIteration = 4096; // words, several block regenerations

// Seeded with 1234 like both SFMT members, so all three start from the same seed.
void randomBaseline(benchmark::State& state)
{
    std::mt19937 engine(1234);
    for (auto _ : state) {
        // The sum restarts each iteration and goes to DoNotOptimize, so the draws count as used
        // and the loop cannot be dropped.
        uint32_t sum = 0;
        for (int i = 0; i < kDrawsPerIteration; ++i)
            sum += static_cast<uint32_t>(engine());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}

void randomSfmt(benchmark::State& state)
{
    XKRandom random(1234);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDrawsPerIteration; ++i)
            sum += random.nextUInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}

// The same draws through the free functions after seedRandom, so its gap to random/sfmt is the
// cost of that call path rather than of a local XKRandom.
void randomSfmtGlobal(benchmark::State& state)
{
    seedRandom(1234);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDrawsPerIteration; ++i)
            sum += randomUInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}

} // namespace

BENCHMARK(randomBaseline)->Name("random/baseline");
BENCHMARK(randomSfmt)->Name("random/sfmt");
BENCHMARK(randomSfmtGlobal)->Name("random/sfmt_global");
