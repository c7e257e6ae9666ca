// Round trips of every value kind through DeflateWriter and InflateReader, and
// damaged files: truncated, corrupted, unfinished, and lying about string lengths.
#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/log.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A deterministic mix of every value kind, written and then checked in order.
// Strings of up to 70000 bytes make values straddle the reader's 32 KB blocks.
struct Mix {
    explicit Mix(uint32_t seed, int count) : m_seed(seed), m_count(count) {}

    void write(DeflateWriter& writer) const
    {
        std::mt19937 random(m_seed);
        for (int i = 0; i < m_count; ++i) {
            switch (random() % 6) {
            case 0: writer.writeValue(static_cast<int32_t>(random())); break;
            case 1: writer.writeValue((static_cast<uint64_t>(random()) << 32) | random()); break;
            case 2: writer.writeValue(static_cast<float>(random()) * 1e-3f); break;
            case 3: writer.writeValue((random() & 1) != 0); break;
            case 4: writer.writeValue(static_cast<double>(random()) / 7.0); break;
            default: writer.writeString(text(random)); break;
            }
        }
    }

    // Reads the values back; false at the first failed or differing read.
    bool read(InflateReader& reader) const
    {
        std::mt19937 random(m_seed);
        for (int i = 0; i < m_count; ++i) {
            bool same = false;
            switch (random() % 6) {
            case 0: { int32_t v = 0; same = reader.readValue(v) && v == static_cast<int32_t>(random()); break; }
            case 1: { uint64_t v = 0; same = reader.readValue(v) && v == ((static_cast<uint64_t>(random()) << 32) | random()); break; }
            case 2: { float v = 0; same = reader.readValue(v) && v == static_cast<float>(random()) * 1e-3f; break; }
            case 3: { bool v = false; same = reader.readValue(v) && v == ((random() & 1) != 0); break; }
            case 4: { double v = 0; same = reader.readValue(v) && v == static_cast<double>(random()) / 7.0; break; }
            default: { std::string v; same = reader.readString(v) && v == text(random); break; }
            }
            if (!same)
                return false;
        }
        return true;
    }

    static std::string text(std::mt19937& random)
    {
        const size_t length = random() % 8 == 0 ? random() % 70000 : random() % 16;
        std::string s(length, '\0');
        for (char& c : s)
            c = static_cast<char>(random() % 7 == 0 ? random() & 0xff : 'a' + random() % 4);
        return s;
    }

    uint32_t m_seed;
    int m_count;
};

std::string writeMix(const Mix& mix)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    mix.write(writer);
    writer.finish();
    EXPECT_FALSE(writer.hasFailed());
    return out.str();
}

// Reads the whole mix and closes; true when every value came back and the
// reader did not fail.
bool readsBackWhole(const std::string& file, const Mix& mix)
{
    std::istringstream in(file);
    InflateReader reader(in);
    const bool values = mix.read(reader);
    reader.close();
    return values && !reader.hasFailed();
}

std::string compressRaw(const std::string& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
        static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

} // namespace

TEST(InflateReader, roundTripsEveryValueKind)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    writer.writeValue<int8_t>(-128);
    writer.writeValue<uint8_t>(255);
    writer.writeValue<int16_t>(-32768);
    writer.writeValue<uint16_t>(65535);
    writer.writeValue<int32_t>(INT32_MIN);
    writer.writeValue<uint32_t>(UINT32_MAX);
    writer.writeValue<int64_t>(INT64_MIN);
    writer.writeValue<uint64_t>(UINT64_MAX);
    writer.writeValue(-0.0f);
    writer.writeValue(std::numeric_limits<float>::infinity());
    writer.writeValue(std::numeric_limits<float>::quiet_NaN());
    writer.writeValue(std::numeric_limits<float>::denorm_min());
    writer.writeValue(3.141592653589793);
    writer.writeValue(true);
    writer.writeValue(false);
    writer.writeString("");
    writer.writeString("plain");
    writer.writeString(std::string("nul\0inside", 10));
    writer.writeString("gr\xc3\xbc\xc3\x9f");
    writer.finish();
    ASSERT_FALSE(writer.hasFailed());

    std::istringstream in(out.str());
    InflateReader reader(in);
    int8_t i8 = 0; uint8_t u8 = 0; int16_t i16 = 0; uint16_t u16 = 0;
    int32_t i32 = 0; uint32_t u32 = 0; int64_t i64 = 0; uint64_t u64 = 0;
    float negZero = 1, inf = 0, nan = 0, denorm = 0;
    double pi = 0;
    bool yes = false, no = true;
    std::string empty = "x", plain, nul, utf8;
    ASSERT_TRUE(reader.readValue(i8) && reader.readValue(u8) && reader.readValue(i16) && reader.readValue(u16));
    ASSERT_TRUE(reader.readValue(i32) && reader.readValue(u32) && reader.readValue(i64) && reader.readValue(u64));
    ASSERT_TRUE(reader.readValue(negZero) && reader.readValue(inf) && reader.readValue(nan) && reader.readValue(denorm));
    ASSERT_TRUE(reader.readValue(pi) && reader.readValue(yes) && reader.readValue(no));
    ASSERT_TRUE(reader.readString(empty) && reader.readString(plain) && reader.readString(nul) && reader.readString(utf8));
    EXPECT_EQ(i8, -128);
    EXPECT_EQ(u8, 255);
    EXPECT_EQ(i16, -32768);
    EXPECT_EQ(u16, 65535);
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(u32, UINT32_MAX);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_TRUE(negZero == 0.0f && std::signbit(negZero));
    EXPECT_EQ(inf, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_EQ(denorm, std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(pi, 3.141592653589793);
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(plain, "plain");
    EXPECT_EQ(nul, std::string("nul\0inside", 10));
    EXPECT_EQ(utf8, "gr\xc3\xbc\xc3\x9f");
    reader.close();
    EXPECT_FALSE(reader.hasFailed());
}

TEST(InflateReader, roundTripsLongMixesAcrossBlocks)
{
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const Mix mix(seed, 3000);
        EXPECT_TRUE(readsBackWhole(writeMix(mix), mix)) << seed;
    }
}

TEST(InflateReader, valueStraddlingTwoBlocksIsReturnedWhole)
{
    // Stored raw (incompressible) bytes put the value right across the 32 KB
    // boundary of the reader's output buffer.
    for (const size_t pad : {kZStreamBufferBytes - 1, kZStreamBufferBytes - 4, kZStreamBufferBytes - 7}) {
        std::string data(pad, '\0');
        std::mt19937 random(static_cast<uint32_t>(pad));
        for (char& c : data)
            c = static_cast<char>(random());
        std::ostringstream out;
        DeflateWriter writer(out);
        writer.compressBuffer(data.data(), data.size());
        writer.writeValue<uint64_t>(0x0123456789abcdefull);
        writer.finish();

        std::istringstream in(out.str());
        InflateReader reader(in);
        std::string back(pad, '\0');
        ASSERT_TRUE(reader.decompress(back.data(), back.size()));
        EXPECT_EQ(back, data);
        uint64_t value = 0;
        ASSERT_TRUE(reader.readValue(value));
        EXPECT_EQ(value, 0x0123456789abcdefull);
    }
}

// Reads of every size from one byte to several blocks, starting at every offset
// near the reader's 32 KB block boundaries: small reads are served from the
// buffer, reads of a block or more go straight to the caller, and the refills
// after those start at unaligned places in the data.
TEST(InflateReader, readsAroundBlockBoundariesReturnTheRightBytes)
{
    // Mildly compressible bytes, so blocks hold matches that reach back across
    // refills as well as literals.
    std::string raw(4 * kZStreamBufferBytes + 777, '\0');
    std::mt19937 random(77);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = random() % 3 == 0 ? static_cast<char>(random()) : raw[i / 2];
    const std::string file = compressRaw(raw);

    std::vector<std::vector<size_t>> plans;
    for (size_t lead = kZStreamBufferBytes - 9; lead <= kZStreamBufferBytes + 9; ++lead) {
        for (const size_t size : {size_t{1}, size_t{2}, size_t{4}, size_t{8}}) {
            // Small steps up to the boundary, then values across it.
            std::vector<size_t> steps(lead / 1000, 1000);
            steps.push_back(lead % 1000);
            steps.insert(steps.end(), 4, size);
            plans.push_back(steps);
            // One read of lead bytes, then values, then a read of nearly a
            // block and values across the next refill.
            plans.push_back({lead, size, size, size, kZStreamBufferBytes - 5, size, size, size, size});
        }
    }
    plans.push_back({kZStreamBufferBytes, kZStreamBufferBytes, kZStreamBufferBytes + 1, 3});
    plans.push_back({1, 2 * kZStreamBufferBytes + 3, 4, kZStreamBufferBytes - 1, 8});

    for (const std::vector<size_t>& plan : plans) {
        std::istringstream in(file);
        InflateReader reader(in);
        size_t at = 0;
        bool same = true;
        for (const size_t count : plan) {
            std::string back(count, '\0');
            same = same && reader.decompress(back.data(), count) && back == raw.substr(at, count);
            at += count;
        }
        // The rest in one read, which then ends exactly at the end of the data.
        std::string rest(raw.size() - at, '\0');
        same = same && reader.decompress(rest.data(), rest.size()) && rest == raw.substr(at);
        EXPECT_TRUE(same) << "plan starting " << plan[0] << ", " << plan[1] << " (" << plan.size() << " reads)";
        uint8_t extra = 0;
        EXPECT_FALSE(reader.readValue(extra));
        EXPECT_TRUE(reader.isFinished());
    }
}

TEST(InflateReader, readsRunningPastTheEndFailAtEverySize)
{
    std::string raw(3 * kZStreamBufferBytes + 10, '\0');
    std::mt19937 random(5);
    for (char& c : raw)
        c = static_cast<char>('a' + random() % 3);
    const std::string file = compressRaw(raw);
    struct Case { size_t lead, count; };
    const Case kCases[] = {
        {0, raw.size() + 1},
        {0, raw.size() + kZStreamBufferBytes},
        {raw.size() - 1, 2},
        {raw.size() - kZStreamBufferBytes, kZStreamBufferBytes + 1},
        {raw.size() - kZStreamBufferBytes + 1, kZStreamBufferBytes},
        {raw.size(), 1},
        {raw.size(), kZStreamBufferBytes},
    };
    for (const Case& c : kCases) {
        std::istringstream in(file);
        InflateReader reader(in);
        std::string back(std::max(c.lead, c.count), '\0');
        ASSERT_TRUE(reader.decompress(back.data(), c.lead)) << c.lead;
        EXPECT_FALSE(reader.decompress(back.data(), c.count)) << c.lead << " + " << c.count;
        EXPECT_TRUE(reader.hasFailed());
        EXPECT_TRUE(reader.isFinished());
        EXPECT_FALSE(reader.decompress(back.data(), 1));
    }
}

TEST(InflateReader, readingPastTheEndFailsAndStaysFailed)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    writer.writeValue<int32_t>(5);
    writer.finish();

    std::istringstream in(out.str());
    InflateReader reader(in);
    int32_t value = 0;
    ASSERT_TRUE(reader.readValue(value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(reader.hasFailed());
    uint8_t extra = 7;
    EXPECT_FALSE(reader.readValue(extra));
    EXPECT_TRUE(reader.hasFailed());
    EXPECT_TRUE(reader.isFinished());
    EXPECT_EQ(extra, 7); // untouched
    EXPECT_TRUE(reader.decompress(&extra, 0)); // nothing asked, nothing read
    EXPECT_FALSE(reader.readValue(value));
    EXPECT_TRUE(reader.hasFailed());
}

TEST(InflateReader, boolBytesOtherThanOneReadAsTrue)
{
    std::istringstream in(compressRaw(std::string("\x00\x01\x02\xff", 4)));
    InflateReader reader(in);
    bool values[4] = {true, false, false, false};
    for (bool& b : values)
        ASSERT_TRUE(reader.readValue(b));
    EXPECT_FALSE(values[0]);
    EXPECT_TRUE(values[1]);
    EXPECT_TRUE(values[2]);
    EXPECT_TRUE(values[3]);
}

TEST(InflateReader, truncatedFilesFail)
{
    const Mix mix(7, 400);
    const std::string file = writeMix(mix);
    ASSERT_GT(file.size(), 3 * kZStreamBufferBytes);
    const size_t kCuts[] = {0, 1, 2, 10, kZStreamBufferBytes, kZStreamBufferBytes + 1, file.size() / 2,
        file.size() - 5, file.size() - 4, file.size() - 1};
    for (const size_t cut : kCuts) {
        EXPECT_FALSE(readsBackWhole(file.substr(0, cut), mix)) << "cut at " << cut << " of " << file.size();
    }
    EXPECT_TRUE(readsBackWhole(file, mix));
}

TEST(InflateReader, corruptFilesFail)
{
    const Mix mix(8, 400);
    const std::string file = writeMix(mix);
    const size_t kPositions[] = {0, 1, 2, 100, file.size() / 3, file.size() / 2, file.size() - 6, file.size() - 1};
    for (const size_t at : kPositions) {
        for (const uint8_t flip : {0x01, 0x80, 0xff}) {
            std::string damaged = file;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            EXPECT_FALSE(readsBackWhole(damaged, mix)) << "byte " << at << " xor " << int(flip);
        }
    }
}

TEST(InflateReader, errorLinesNameTheFileAndZlibsReason)
{
    // Each line starts with the reader's own text, then the file and zlib's reason.
    const Mix mix(8, 40);
    const std::string file = writeMix(mix);
    std::string badHeader = file;
    badHeader[0] = 0;
    std::string badData = file;
    badData[2] = static_cast<char>(0xff); // the first deflate block claims the reserved type
    std::string badCheck = file;
    badCheck[file.size() - 1] = static_cast<char>(badCheck[file.size() - 1] ^ 0x01);
    struct Case { const char* name; std::string bytes; const char* reason; };
    const Case kCases[] = {
        {"damaged header", badHeader, "incorrect header check"},
        {"damaged data", badData, "invalid block type"},
        {"damaged check sum", badCheck, "incorrect data check"},
    };
    for (const Case& c : kCases) {
        std::remove(kErrorLogFileName);
        std::istringstream in(c.bytes);
        InflateReader reader(in, "prefs/stats.dat");
        mix.read(reader);
        reader.close();
        EXPECT_TRUE(reader.hasFailed()) << c.name;
        const std::string log = fixtures::errorLog();
        EXPECT_EQ(fixtures::countOccurrences(log, "error inflate decompressing. prefs/stats.dat: "), 1)
            << c.name << "\n" << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << "\n" << log;
    }

    // A reader given no name still says why, and that it has no name.
    std::remove(kErrorLogFileName);
    std::istringstream in(badHeader);
    InflateReader unnamed(in);
    int32_t value = 0;
    EXPECT_FALSE(unnamed.readValue(value));
    EXPECT_NE(fixtures::errorLog().find("error inflate decompressing. (unnamed stream): incorrect header check\n"),
        std::string::npos) << fixtures::errorLog();

    // A refused string length names the file as well.
    std::string raw(4, '\xff');
    std::istringstream lying(compressRaw(raw + "x"));
    InflateReader named(lying, "slot1/savedata.sav");
    std::remove(kErrorLogFileName);
    std::string text;
    EXPECT_FALSE(named.readString(text));
    EXPECT_NE(fixtures::errorLog().find("slot1/savedata.sav"), std::string::npos) << fixtures::errorLog();
}

TEST(InflateReader, garbageAndEmptyFilesFail)
{
    const std::string kFiles[] = {"", std::string(1, '\0'), "not a zlib stream at all", std::string(100000, '\x78')};
    for (const std::string& file : kFiles) {
        std::istringstream in(file);
        InflateReader reader(in);
        int32_t value = 0;
        EXPECT_FALSE(reader.readValue(value));
        EXPECT_TRUE(reader.hasFailed());
    }
}

TEST(InflateReader, unfinishedFileFailsWhereItStops)
{
    const Mix mix(9, 400);
    std::ostringstream out;
    {
        DeflateWriter writer(out);
        mix.write(writer);
        writer.closeZStream(); // never finished: no stream end
    }
    ASSERT_EQ(out.str().size() % kZStreamBufferBytes, 0u);
    EXPECT_FALSE(readsBackWhole(out.str(), mix));
}

TEST(InflateReader, lyingStringLengthsNeverAllocateTheClaim)
{
    struct Case { uint32_t length; bool logged; };
    const Case kCases[] = {
        {0xffffffffu, true},
        {kMaxStreamStringBytes + 1, true},
        {kMaxStreamStringBytes, false}, // allowed, but the file holds only a few bytes
        {100000, false},
    };
    for (const Case& c : kCases) {
        std::string raw(4, '\0');
        std::memcpy(raw.data(), &c.length, 4);
        raw += "only a few bytes";
        std::istringstream in(compressRaw(raw));
        InflateReader reader(in);
        std::remove(kErrorLogFileName);
        std::string text;
        EXPECT_FALSE(reader.readString(text)) << c.length;
        EXPECT_TRUE(reader.hasFailed());
        EXPECT_LE(text.capacity(), size_t{2} << 20) << c.length;
        EXPECT_EQ(fixtures::errorLog().empty(), !c.logged) << c.length;
        // Bytes still buffered after a refused length are not handed out.
        uint8_t after = 7;
        EXPECT_FALSE(reader.readValue(after)) << c.length;
        EXPECT_EQ(after, 7) << c.length;
    }
}

TEST(InflateReader, closeLeavesAGoodFileGoodEvenWhenPartlyRead)
{
    const Mix mix(10, 400);
    const std::string file = writeMix(mix);
    std::istringstream in(file);
    InflateReader reader(in);
    int32_t first = 0;
    reader.decompress(&first, sizeof(first));
    EXPECT_TRUE(reader.close());
    EXPECT_FALSE(reader.hasFailed());
}

TEST(InflateReader, readsFromRealFiles)
{
    const Mix mix(11, 500);
    {
        std::ofstream out("stream.dat", std::ios::binary | std::ios::trunc);
        DeflateWriter writer(out);
        mix.write(writer);
        writer.finish();
        ASSERT_FALSE(writer.hasFailed());
    }
    std::ifstream in("stream.dat", std::ios::binary);
    InflateReader reader(in);
    EXPECT_TRUE(mix.read(reader));
    reader.close();
    EXPECT_FALSE(reader.hasFailed());
}

namespace {

// What a caller can see of one read plan against a reader: every read's result
// and bytes, the flags after each read and after close, and the error log.
std::string traceReads(InflateReader& reader, uint32_t planSeed)
{
    std::mt19937 random(planSeed);
    std::ostringstream trace;
    std::vector<char> bytes;
    for (int i = 0; i < 400 && !reader.hasFailed(); ++i) {
        // Mostly small reads, some across blocks, some larger than a block.
        const uint32_t kind = random() % 16;
        const size_t count = kind <= 1 ? random() % 90000 : kind <= 4 ? random() % 4000 : random() % 9;
        bytes.assign(count, '\0');
        const bool ok = reader.decompress(bytes.data(), count);
        trace << "d" << count << ":" << ok << ":";
        if (ok)
            trace << std::hash<std::string>{}(std::string(bytes.begin(), bytes.end()));
        trace << " f" << reader.hasFailed() << reader.isFinished() << "\n";
    }
    reader.close();
    trace << "closed f" << reader.hasFailed() << reader.isFinished() << "\n";
    return trace.str();
}

} // namespace

TEST(InflateReader, aStreamInMemoryReadsExactlyAsTheStreamingReader)
{
    const std::string good = writeMix(Mix(11, 600));
    ASSERT_GT(good.size(), 4 * kZStreamBufferBytes);
    const std::string small = writeMix(Mix(12, 30));
    struct Case { std::string name; std::string bytes; };
    // Larger than the memory reader inflates at once: the rest comes as reads need it.
    const std::string large = writeMix(Mix(13, 3000));
    std::vector<Case> cases = {{"good", good}, {"small", small}, {"large", large}, {"empty", ""},
        {"garbage", "not a zlib stream"}, {"trailing bytes", small + "tail"}, {"large cut", large.substr(0, large.size() - 9)}};
    for (const size_t cut : {size_t{1}, size_t{2}, size_t{100}, good.size() / 3, good.size() - 4, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    for (const size_t at : {size_t{0}, size_t{2}, good.size() / 4, good.size() / 2, good.size() - 1}) {
        std::string damaged = good;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        cases.push_back({"damaged at " + std::to_string(at), damaged});
    }
    // Data that end exactly with a step, then a damaged check sum: zlib finds the
    // damage with the window full, and the step is whole before it.
    for (const size_t steps : {size_t{1}, size_t{2}}) {
        std::string stepEnd = compressRaw(std::string(steps * kZStreamBufferBytes, 'v'));
        stepEnd.back() = static_cast<char>(stepEnd.back() ^ 0x01);
        cases.push_back({std::to_string(steps) + " whole steps, then a damaged check", stepEnd});
    }
    for (const Case& c : cases) {
        for (const uint32_t plan : {1u, 2u, 3u, 4u}) {
            std::remove(kErrorLogFileName);
            std::istringstream in(c.bytes);
            InflateReader streaming(in, "cache.dat");
            const std::string streamed = traceReads(streaming, plan);
            const std::string streamedLog = fixtures::errorLog();

            std::remove(kErrorLogFileName);
            InflateReader whole(std::string_view(c.bytes), "cache.dat");
            EXPECT_EQ(fixtures::errorLog(), "") << c.name << ": nothing is logged before a read reaches it";
            const std::string inMemory = traceReads(whole, plan);
            // The log lines without their time stamps.
            const auto lines = [](const std::string& log) {
                std::string kept;
                std::istringstream split(log);
                for (std::string line; std::getline(split, line);)
                    kept += line.substr(std::min(line.find("] "), line.size())) + "\n";
                return kept;
            };
            EXPECT_EQ(inMemory, streamed) << c.name << ", plan " << plan;
            EXPECT_EQ(lines(fixtures::errorLog()), lines(streamedLog)) << c.name << ", plan " << plan;
        }
    }
}

TEST(InflateReader, decompressUpToHandsOutWhatPrecedesTheDamage)
{
    // 100 KB of letters that compress little, so that damage at a place in the file
    // lies about as far into the data, several 32 KB steps in. Both readers hand out
    // the same bytes: all that inflated before the damage, nothing after it.
    std::mt19937 random(3);
    std::string content(100000, '\0');
    for (char& c : content)
        c = static_cast<char>('a' + random() % 26);
    const std::string file = compressRaw(content);
    std::string corrupt = file;
    for (size_t i = file.size() * 3 / 4; i < file.size() * 3 / 4 + 8; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    struct Case {
        const char* name;
        std::string bytes;
        size_t count;        // bytes asked for
        size_t leastGiven;   // the bytes handed out are at least this many
        size_t mostGiven;    // and at most this many
        bool failed;
        const char* logged;  // null: nothing logged
    };
    const Case kCases[] = {
        {"whole", file, content.size(), content.size(), content.size(), false, nullptr},
        {"whole, asked for more", file, content.size() + 10, content.size(), content.size(), true, nullptr},
        {"cut in the middle", file.substr(0, file.size() / 2), content.size(), content.size() / 3,
            content.size() * 2 / 3, true, nullptr},
        {"cut in its header", file.substr(0, 1), content.size(), 0, 0, true, nullptr},
        // Flipped literals still decode (to other letters): zlib finds them only at
        // the check sum, and what came before them is handed out all the same.
        {"corrupt three quarters in", corrupt, content.size(), content.size() / 2, content.size(), true,
            "error inflate decompressing. texts.ldt"},
    };
    for (const Case& c : kCases) {
        std::string given[2];
        for (const bool inMemory : {false, true}) {
            std::remove(kErrorLogFileName);
            std::istringstream in(c.bytes);
            std::unique_ptr<InflateReader> reader = inMemory
                ? std::make_unique<InflateReader>(std::string_view(c.bytes), "texts.ldt")
                : std::make_unique<InflateReader>(in, "texts.ldt");
            std::string out(c.count, '\0');
            out.resize(reader->decompressUpTo(out.data(), out.size()));
            const char* kind = inMemory ? "in memory" : "streaming";
            EXPECT_GE(out.size(), c.leastGiven) << c.name << ", " << kind;
            EXPECT_LE(out.size(), c.mostGiven) << c.name << ", " << kind;
            EXPECT_EQ(reader->hasFailed(), c.failed) << c.name << ", " << kind;
            const size_t matching = std::min(out.size(), c.leastGiven);
            EXPECT_EQ(out.compare(0, matching, content, 0, matching), 0) << c.name << ", " << kind;
            if (c.logged != nullptr) {
                EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.name << ", " << kind;
            } else {
                EXPECT_EQ(fixtures::errorLog(), "") << c.name << ", " << kind;
            }
            given[inMemory ? 1 : 0] = out;

            // The same in two reads: a length first, then the rest.
            std::istringstream again(c.bytes);
            std::unique_ptr<InflateReader> split = inMemory
                ? std::make_unique<InflateReader>(std::string_view(c.bytes), "texts.ldt")
                : std::make_unique<InflateReader>(again, "texts.ldt");
            std::string parts(c.count, '\0');
            size_t first = split->decompressUpTo(parts.data(), 4);
            parts.resize(first + split->decompressUpTo(parts.data() + first, c.count - first));
            EXPECT_EQ(parts, out) << c.name << ", " << kind << ", in two reads";
        }
        EXPECT_EQ(given[0], given[1]) << c.name;
    }
    // decompress itself still takes all or nothing: the cut file gives no read
    // of the whole content.
    const std::string cut = file.substr(0, file.size() / 2);
    InflateReader reader(std::string_view(cut), "texts.ldt");
    std::string out(content.size(), '\0');
    EXPECT_FALSE(reader.decompress(out.data(), out.size()));
}
