// Throughput of DeflateWriter and InflateReader on 16 MB of object records from a
// fixed seed, each pair measuring one thing:
// - deflate: the writer value by value against zlib's one-shot compress2 of the
//   same bytes (the writer's extra cost: taking values one by one, 32 KB blocks).
// - inflate: decompression alone, no values taken out. The baseline is zlib's
//   one-shot uncompress of the whole buffer; reader_64k_reads is the reader
//   streaming its 32 KB blocks into 64 KB reads (the cost of streaming);
//   zlib_32k_blocks is zlib alone fed and drained in 32 KB blocks (what any reader
//   with those buffers pays); reader_whole is the reader over bytes already in
//   memory (a file read whole) taking them in one read, reader_whole_64k_reads the
//   same reader taking them in 64 KB reads.
// - inflate_values: decompression and every value taken out one by one, as object
//   set-up reads them. The baseline is the one-shot uncompress followed by the
//   values out of memory; reader is the streaming reader doing the same work, and
//   reader_whole the reader over the bytes in memory.
// - inflate_scene_cache_median and inflate_scene_cache_largest: the same as
//   inflate_values on records that compress to the size of the data set's median
//   room cache (1.46 MB) and its largest (2.44 MB), as the scene_cache_all_rooms
//   benchmark measured them (its cache_*_bytes counters); reader_string_stream is
//   the streaming reader over a string stream of the bytes, as cache readers used
//   it, reader_whole the reader over the bytes in memory. Counter: compressed_bytes.
#include "core/deflate_writer.h"
#include "core/inflate_reader.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr size_t kDataBytes = 16u << 20; // bytes of raw values per run
constexpr uint32_t kDataSeed = 20240131;
constexpr int kRecordsPerId = 8;         // every 8th record carries a 64-bit id
constexpr size_t kMedianSceneCacheBytes = 1460000;  // compressed: the data set's median room cache
constexpr size_t kLargestSceneCacheBytes = 2440000; // compressed: its largest

// One placed object as a scene cache stores it: a name from a small vocabulary,
// position and angle, class id and state, an active flag, sometimes an id.
struct Record {
    uint32_t name;
    float x, y, angle;
    int32_t classId, state;
    bool active;
    uint64_t id;
};

struct GameData {
    std::vector<std::string> names;
    std::vector<Record> records;
    std::string raw;        // the records as the stream stores them
    std::string compressed; // raw compressed once by compress2

    explicit GameData(size_t rawBytes)
    {
        for (const char* kind : {"tree_oak", "tree_pine", "bush", "fern", "grass_tuft", "rock_small", "rock_big",
                 "stone", "lily", "deer", "wolf", "rabbit", "sheep", "bird", "gate", "sphere"}) {
            for (int variant = 0; variant < 4; ++variant)
                names.push_back(std::string(kind) + "_" + std::to_string(variant));
        }
        std::mt19937 random(kDataSeed);
        std::normal_distribution<float> jitter(0.0f, 3.0f);
        float x = 0.0f;
        float y = 0.0f;
        while (raw.size() < rawBytes) {
            Record r{};
            r.name = random() % names.size();
            x += 1.5f + jitter(random);
            y = static_cast<float>(random() % 2048) + jitter(random);
            r.x = x;
            r.y = y;
            r.angle = static_cast<float>(random() % 360);
            r.classId = static_cast<int32_t>(r.name / 4 + 100);
            r.state = static_cast<int32_t>(random() % 6);
            r.active = random() % 4 != 0;
            r.id = (static_cast<uint64_t>(random()) << 32) | random();
            const bool hasId = records.size() % kRecordsPerId == 0;
            records.push_back(r);

            const uint32_t length = static_cast<uint32_t>(names[r.name].size());
            append(length);
            raw += names[r.name];
            append(r.x);
            append(r.y);
            append(r.angle);
            append(r.classId);
            append(r.state);
            raw.push_back(r.active ? 1 : 0);
            if (hasId)
                append(r.id);
        }
        uLongf size = compressBound(static_cast<uLong>(raw.size()));
        compressed.resize(size);
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), kDeflateLevel);
        compressed.resize(size);
    }

    template <typename T>
    void append(T value)
    {
        raw.append(reinterpret_cast<const char*>(&value), sizeof(value));
    }
};

const GameData& gameData()
{
    static const GameData data(kDataBytes);
    return data;
}

// Records that compress to about compressedBytes, at the compression ratio of the
// large set (the same kind of records).
GameData recordsCompressingTo(size_t compressedBytes)
{
    const GameData& large = gameData();
    const double ratio = static_cast<double>(large.raw.size()) / static_cast<double>(large.compressed.size());
    return GameData(static_cast<size_t>(static_cast<double>(compressedBytes) * ratio));
}

const GameData& medianSceneCacheData()
{
    static const GameData data = recordsCompressingTo(kMedianSceneCacheBytes);
    return data;
}

const GameData& largestSceneCacheData()
{
    static const GameData data = recordsCompressingTo(kLargestSceneCacheBytes);
    return data;
}

using DataOf = const GameData& (*)();

// Output into a buffer reserved up front, as compress2 writes into its own.
class ReservedOutput : public std::streambuf {
public:
    explicit ReservedOutput(size_t capacity) { m_bytes.reserve(capacity); }
    void clear() { m_bytes.clear(); }
    size_t size() const { return m_bytes.size(); }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        m_bytes.insert(m_bytes.end(), data, data + count);
        return count;
    }
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            m_bytes.push_back(static_cast<char>(c));
        return c;
    }

private:
    std::vector<char> m_bytes;
};

// Input straight out of memory.
class MemoryInput : public std::streambuf {
public:
    explicit MemoryInput(const std::string& bytes)
    {
        char* begin = const_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

void deflateBaseline(benchmark::State& state)
{
    const GameData& data = gameData();
    std::string out(compressBound(static_cast<uLong>(data.raw.size())), '\0');
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.raw.data()), static_cast<uLong>(data.raw.size()), kDeflateLevel);
        if (result != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

void deflateWriter(benchmark::State& state)
{
    const GameData& data = gameData();
    ReservedOutput buffer(data.compressed.size() + kZStreamBufferBytes);
    for (auto _ : state) {
        buffer.clear();
        std::ostream out(&buffer);
        DeflateWriter writer(out);
        for (size_t i = 0; i < data.records.size(); ++i) {
            const Record& r = data.records[i];
            writer.writeString(data.names[r.name]);
            writer.writeValue(r.x);
            writer.writeValue(r.y);
            writer.writeValue(r.angle);
            writer.writeValue(r.classId);
            writer.writeValue(r.state);
            writer.writeValue(r.active);
            if (i % kRecordsPerId == 0)
                writer.writeValue(r.id);
        }
        writer.finish();
        if (writer.hasFailed() || buffer.size() != data.compressed.size())
            state.SkipWithError("writer output differs from compress2");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

void inflateBaseline(benchmark::State& state)
{
    const GameData& data = gameData();
    std::string out(data.raw.size(), '\0');
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.compressed.data()), static_cast<uLong>(data.compressed.size()));
        if (result != Z_OK || size != data.raw.size())
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// Takes every record out of source value by value and uses it as it arrives (as
// object set-up does); the sum keeps the values live.
template <typename Source>
uint64_t consumeRecords(const GameData& data, Source& source)
{
    Record r{};
    std::string name;
    uint64_t checksum = 0;
    for (size_t i = 0; i < data.records.size(); ++i) {
        source.readString(name);
        source.readValue(r.x);
        source.readValue(r.y);
        source.readValue(r.angle);
        source.readValue(r.classId);
        source.readValue(r.state);
        source.readValue(r.active);
        if (i % kRecordsPerId == 0)
            source.readValue(r.id);
        checksum += name.size() + static_cast<uint64_t>(r.classId + r.state) + r.active + r.id
            + static_cast<uint64_t>(r.x + r.y + r.angle);
    }
    return checksum;
}

// The values out of bytes already in memory, with the same bounds tests as the
// reader's buffered reads.
class FlatSource {
public:
    explicit FlatSource(const std::string& bytes) : m_next(bytes.data()), m_end(bytes.data() + bytes.size()) {}

    template <typename T>
    bool readValue(T& value)
    {
        if (sizeof(T) > static_cast<size_t>(m_end - m_next))
            return false;
        if constexpr (std::is_same_v<T, bool>)
            value = *m_next != 0;
        else
            std::memcpy(&value, m_next, sizeof(T));
        m_next += sizeof(T);
        return true;
    }

    bool readString(std::string& text)
    {
        uint32_t length = 0;
        if (!readValue(length) || length > static_cast<size_t>(m_end - m_next))
            return false;
        text.clear();
        text.append(m_next, length);
        m_next += length;
        return true;
    }

private:
    const char* m_next;
    const char* m_end;
};

void inflateReader(benchmark::State& state)
{
    const GameData& data = gameData();
    for (auto _ : state) {
        MemoryInput buffer(data.compressed);
        std::istream in(&buffer);
        InflateReader reader(in);
        const uint64_t checksum = consumeRecords(data, reader);
        reader.close();
        if (reader.hasFailed())
            state.SkipWithError("reader failed");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// The reader over the compressed bytes in memory, value by value.
void inflateReaderWhole(benchmark::State& state)
{
    const GameData& data = gameData();
    for (auto _ : state) {
        InflateReader reader(std::string_view(data.compressed), "bench");
        const uint64_t checksum = consumeRecords(data, reader);
        reader.close();
        if (reader.hasFailed())
            state.SkipWithError("reader failed");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// The same without the per-value work: the whole data in one read, or in 64 KB reads.
void inflateReaderWholeBulk(benchmark::State& state, size_t readBytes)
{
    const GameData& data = gameData();
    std::string out(data.raw.size(), '\0');
    for (auto _ : state) {
        InflateReader reader(std::string_view(data.compressed), "bench");
        for (size_t at = 0; at < out.size(); at += readBytes)
            reader.decompress(out.data() + at, std::min(readBytes, out.size() - at));
        reader.close();
        if (reader.hasFailed())
            state.SkipWithError("reader failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// The scene-cache-sized groups, value by value. The baseline: one-shot uncompress,
// then the values out of memory.
void sceneCacheBaseline(benchmark::State& state, DataOf dataOf)
{
    const GameData& data = dataOf();
    std::string out(data.raw.size(), '\0');
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.compressed.data()), static_cast<uLong>(data.compressed.size()));
        if (result != Z_OK || size != data.raw.size())
            state.SkipWithError("uncompress failed");
        FlatSource source(out);
        const uint64_t checksum = consumeRecords(data, source);
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["compressed_bytes"] = static_cast<double>(data.compressed.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// The streaming reader over a string stream holding a copy of the bytes (as the
// cache readers gave it the bytes of a file read whole).
void sceneCacheStreaming(benchmark::State& state, DataOf dataOf)
{
    const GameData& data = dataOf();
    for (auto _ : state) {
        std::istringstream in(data.compressed, std::ios::binary);
        InflateReader reader(in, "bench");
        const uint64_t checksum = consumeRecords(data, reader);
        reader.close();
        if (reader.hasFailed())
            state.SkipWithError("reader failed");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// The reader over the bytes in memory.
void sceneCacheWhole(benchmark::State& state, DataOf dataOf)
{
    const GameData& data = dataOf();
    for (auto _ : state) {
        InflateReader reader(std::string_view(data.compressed), "bench");
        const uint64_t checksum = consumeRecords(data, reader);
        reader.close();
        if (reader.hasFailed())
            state.SkipWithError("reader failed");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// zlib on its own, fed and drained in the reader's 32 KB blocks: every inflate
// call ends on a full output block or an empty input block and then copies its
// output into zlib's window. A reader with those buffers pays at least this.
void inflateZlibBlocks(benchmark::State& state)
{
    const GameData& data = gameData();
    std::vector<unsigned char> out(kZStreamBufferBytes);
    for (auto _ : state) {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) {
            state.SkipWithError("inflateInit failed");
            break;
        }
        size_t fed = 0;
        size_t total = 0;
        int result = Z_OK;
        while (result == Z_OK) {
            if (stream.avail_in == 0) {
                const size_t block = std::min(kZStreamBufferBytes, data.compressed.size() - fed);
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.compressed.data() + fed));
                stream.avail_in = static_cast<uInt>(block);
                fed += block;
            }
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = inflate(&stream, Z_NO_FLUSH);
            total += out.size() - stream.avail_out;
        }
        inflateEnd(&stream);
        if (result != Z_STREAM_END || total != data.raw.size())
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// One-shot uncompress, then the values taken out of memory one by one: the same
// work as inflate/reader, so the ratio is the cost of streaming alone.
void inflateValuesBaseline(benchmark::State& state)
{
    const GameData& data = gameData();
    std::string out(data.raw.size(), '\0');
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        const int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.compressed.data()), static_cast<uLong>(data.compressed.size()));
        if (result != Z_OK || size != data.raw.size())
            state.SkipWithError("uncompress failed");
        FlatSource source(out);
        const uint64_t checksum = consumeRecords(data, source);
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

// The same stream taken in 64 KB reads, which the reader inflates straight into
// the destination: streaming without the per-value work.
void inflateReaderBulk(benchmark::State& state)
{
    constexpr size_t kReadBytes = 65536;
    const GameData& data = gameData();
    std::string out(data.raw.size(), '\0');
    for (auto _ : state) {
        MemoryInput buffer(data.compressed);
        std::istream in(&buffer);
        InflateReader reader(in);
        for (size_t at = 0; at < out.size(); at += kReadBytes)
            reader.decompress(out.data() + at, std::min(kReadBytes, out.size() - at));
        reader.close();
        if (reader.hasFailed())
            state.SkipWithError("reader failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.raw.size()));
}

} // namespace

BENCHMARK(deflateBaseline)->Name("deflate/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(deflateWriter)->Name("deflate/writer")->Unit(benchmark::kMillisecond);
BENCHMARK(inflateBaseline)->Name("inflate/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(inflateReaderBulk)->Name("inflate/reader_64k_reads")->Unit(benchmark::kMillisecond);
BENCHMARK(inflateZlibBlocks)->Name("inflate/zlib_32k_blocks")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inflateReaderWholeBulk, one_read, kDataBytes)->Name("inflate/reader_whole")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(inflateReaderWholeBulk, reads_64k, size_t{65536})
    ->Name("inflate/reader_whole_64k_reads")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(inflateValuesBaseline)->Name("inflate_values/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(inflateReader)->Name("inflate_values/reader")->Unit(benchmark::kMillisecond);
BENCHMARK(inflateReaderWhole)->Name("inflate_values/reader_whole")->Unit(benchmark::kMillisecond);
#define INFLATE_SCENE_CACHE_GROUP(group, dataOf)                                                            \
    BENCHMARK_CAPTURE(sceneCacheBaseline, dataOf, dataOf)->Name(group "/baseline")->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(sceneCacheStreaming, dataOf, dataOf)                                                  \
        ->Name(group "/reader_string_stream")                                                               \
        ->Unit(benchmark::kMillisecond);                                                                    \
    BENCHMARK_CAPTURE(sceneCacheWhole, dataOf, dataOf)->Name(group "/reader_whole")->Unit(benchmark::kMillisecond)
INFLATE_SCENE_CACHE_GROUP("inflate_scene_cache_median", medianSceneCacheData);
INFLATE_SCENE_CACHE_GROUP("inflate_scene_cache_largest", largestSceneCacheData);
