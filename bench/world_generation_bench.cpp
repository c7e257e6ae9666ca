// Generation of the data set's world zones, and the zone cache. Each zone is
// generated from 100 consecutive seeds per iteration; the counters give the median
// time of one generation (its room info included), and the layout attempts per
// accepted layout (consecutive seeds that fail validation). The one-room main-menu
// zone is the baseline: its generation is one placement and one room info.
// The cache of a generated zone is written to and read from memory (reading rebuilds
// every room's info from its level file, as the game does); its baseline is the
// compression alone of the same decompressed bytes.
#include "core/deflate_writer.h"
#include "worldgen/world_generator.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFirstSeed = 1000;
constexpr int kSeedsPerIteration = 100;

void generateZone(benchmark::State& state, const char* zone)
{
    AWorldGenerator generator;
    generator.configure(zone);
    if (!generator.m_configured) {
        state.SkipWithError("zone not configured");
        return;
    }
    std::vector<double> micros;
    int64_t attempts = 0;
    int64_t layouts = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSeedsPerIteration; ++i) {
            const auto begin = std::chrono::steady_clock::now();
            const bool generated = generator.generate(kFirstSeed + static_cast<uint32_t>(i));
            const auto end = std::chrono::steady_clock::now();
            if (!generated) {
                state.SkipWithError("no layout");
                return;
            }
            micros.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
            attempts += generator.getLastAttemptCount();
            ++layouts;
        }
    }
    std::nth_element(micros.begin(), micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["attempts_per_layout"] = static_cast<double>(attempts) / static_cast<double>(layouts);
    state.SetItemsProcessed(layouts);
}

void generateBaseline(benchmark::State& state)
{
    generateZone(state, "world_mainmenu");
}
void generateDeer(benchmark::State& state)
{
    generateZone(state, "world1_1_deer");
}
void generateFen(benchmark::State& state)
{
    generateZone(state, "world2_1_fen");
}
void generateRidge(benchmark::State& state)
{
    generateZone(state, "world3_1_ridge");
}

// A generated zone of the data set with its cache bytes.
struct CachedZone {
    AWorldGenerator generator;
    std::string bytes;
    bool ready = false;

    explicit CachedZone(const char* zone)
    {
        generator.configure(zone);
        ready = generator.m_configured && generator.generate(kFirstSeed) && generator.serializeToBytes(bytes);
    }
};

void cacheBaseline(benchmark::State& state)
{
    CachedZone zone("world2_1_fen");
    std::string plain(1u << 20, '\0');
    uLongf plainSize = static_cast<uLongf>(plain.size());
    if (!zone.ready
        || uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
               reinterpret_cast<const Bytef*>(zone.bytes.data()), static_cast<uLong>(zone.bytes.size()))
            != Z_OK) {
        state.SkipWithError("zone not generated");
        return;
    }
    plain.resize(plainSize);
    for (auto _ : state) {
        std::ostringstream out(std::ios::binary);
        DeflateWriter writer(out);
        writer.compressBuffer(plain.data(), plain.size());
        writer.finish();
        benchmark::DoNotOptimize(out.tellp());
    }
    state.counters["plain_bytes"] = static_cast<double>(plain.size());
}

void cacheWrite(benchmark::State& state)
{
    CachedZone zone("world2_1_fen");
    if (!zone.ready) {
        state.SkipWithError("zone not generated");
        return;
    }
    std::string bytes;
    for (auto _ : state) {
        zone.generator.serializeToBytes(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void cacheRead(benchmark::State& state)
{
    CachedZone zone("world2_1_fen");
    if (!zone.ready) {
        state.SkipWithError("zone not generated");
        return;
    }
    for (auto _ : state) {
        AWorldGenerator read;
        read.setName("world2_1_fen");
        if (!read.deserializeFromBytes(zone.bytes, "world2_1_fen.gen")) {
            state.SkipWithError("cache not read");
            return;
        }
        benchmark::DoNotOptimize(read.m_nodes.data());
    }
}

} // namespace

BENCHMARK(generateBaseline)->Name("world_generation/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(generateDeer)->Name("world_generation/world1_1_deer")->Unit(benchmark::kMillisecond);
BENCHMARK(generateFen)->Name("world_generation/world2_1_fen")->Unit(benchmark::kMillisecond);
BENCHMARK(generateRidge)->Name("world_generation/world3_1_ridge")->Unit(benchmark::kMillisecond);
BENCHMARK(cacheBaseline)->Name("zone_cache/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(cacheWrite)->Name("zone_cache/write")->Unit(benchmark::kMicrosecond);
BENCHMARK(cacheRead)->Name("zone_cache/read")->Unit(benchmark::kMicrosecond);
