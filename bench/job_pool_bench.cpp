// Job pool throughput: a batch of 256 small CPU jobs run on the pool's 16 workers,
// against the same jobs run one after the other on the calling thread.
#include "core/job_pool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kBatchJobs = 256;
constexpr int kRoundsPerJob = 20000; // mixing steps per job, roughly tens of microseconds

// A small CPU-bound job standing in for one image decode.
uint64_t mix(uint64_t seed)
{
    uint64_t x = seed;
    for (int i = 0; i < kRoundsPerJob; ++i) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 29;
    }
    return x;
}

// Jobs per second of wall-clock time. The library's own rate would be taken over
// the calling thread's processor time, which hardly grows while it waits for the
// workers; the wall clock is the time a folder load really takes.
void reportWallClockRate(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0.0)
        state.counters["items_per_second"] = static_cast<double>(state.iterations()) * kBatchJobs / seconds;
}

class MixJob : public XKJob {
public:
    MixJob(uint64_t seed, uint64_t* out) : m_seed(seed), m_out(out) {}
    void run() override { *m_out = mix(m_seed); }

private:
    uint64_t m_seed;
    uint64_t* m_out;
};

void jobPoolBaseline(benchmark::State& state)
{
    std::vector<uint64_t> results(kBatchJobs);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int k = 0; k < kBatchJobs; ++k)
            results[static_cast<size_t>(k)] = mix(static_cast<uint64_t>(k) + 1);
        benchmark::DoNotOptimize(results.data());
    }
    reportWallClockRate(state, start);
}

void jobPoolPool(benchmark::State& state)
{
    XKJobPool pool;
    pool.startWorkers();
    std::vector<uint64_t> results(kBatchJobs);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        pool.beginBatch();
        for (int k = 0; k < kBatchJobs; ++k)
            pool.submit(std::make_unique<MixJob>(static_cast<uint64_t>(k) + 1, &results[static_cast<size_t>(k)]));
        pool.runAndWait();
        benchmark::DoNotOptimize(results.data());
    }
    reportWallClockRate(state, start);
}

} // namespace

BENCHMARK(jobPoolBaseline)->Name("job_pool/baseline");
BENCHMARK(jobPoolPool)->Name("job_pool/pool");
