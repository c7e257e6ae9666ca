// The file encoding the writer produces (zlib at level 9, raw little-endian
// values, length-prefixed strings), its block-wise output, level changes within a
// stream and its failure flag.
#include "core/deflate_writer.h"
#include "core/log.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// uncompress needs the output room given up front. Callers pass one byte more than they expect, so
// an extra byte shows as a mismatch rather than being cut off. On any zlib error the marker string
// is returned, which never equals real data.
std::string inflateAll(const std::string& compressed, size_t rawSize)
{
    std::string raw(rawSize, '\0');
    uLongf size = static_cast<uLongf>(rawSize);
    const int result = uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
        reinterpret_cast<const Bytef*>(compressed.data()), static_cast<uLong>(compressed.size()));
    if (result != Z_OK)
        return "<uncompress failed>";
    raw.resize(size);
    return raw;
}

// A fixed seed makes each case's bytes the same on every run, and random bytes barely compress, so
// the output size tracks the input size.
std::string randomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

} // namespace

TEST(DeflateWriter, writesRawLittleEndianValuesAndCountedStrings)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    writer.writeValue<int32_t>(0x01020304);
    writer.writeValue<int64_t>(-2);
    writer.writeValue(1.0f);
    writer.writeValue(true);
    writer.writeValue(false);
    writer.writeString("ab");
    writer.writeString("");
    writer.finish();
    ASSERT_FALSE(writer.hasFailed());
    EXPECT_TRUE(writer.isFinished());

    const std::string compressed = out.str();
    ASSERT_GE(compressed.size(), 2u);
    // zlib wrapper; 0xDA marks the maximum compression level.
    EXPECT_EQ(static_cast<uint8_t>(compressed[0]), 0x78);
    EXPECT_EQ(static_cast<uint8_t>(compressed[1]), 0xDA);
    // Traced: the int32 gives 04 03 02 01, and -2 as int64 is FE and seven FF. 1.0f gives 00 00 80
    // 3F, each bool one byte, "ab" a 4-byte count of 2 followed by its bytes, and the empty string
    // only a zero count.
    const std::string expected = std::string("\x04\x03\x02\x01", 4) + std::string(8, '\xff').replace(0, 1, "\xfe")
        + std::string("\x00\x00\x80\x3f", 4) + std::string("\x01\x00", 2) + std::string("\x02\x00\x00\x00" "ab", 6)
        + std::string(4, '\0');
    EXPECT_EQ(inflateAll(compressed, 1024), expected);
}

TEST(DeflateWriter, outputReachesTheStreamInWholeBlocksUntilFinish)
{
    struct Case { size_t bytes; size_t chunk; };
    const Case kCases[] = {{32767, 32767}, {32768, 32768}, {200000, 7}, {200000, 65536}, {100, 1}};
    for (const Case& c : kCases) {
        const std::string data = randomBytes(c.bytes, static_cast<uint32_t>(c.bytes));
        std::ostringstream out;
        DeflateWriter writer(out);
        for (size_t at = 0; at < data.size(); at += c.chunk)
            ASSERT_TRUE(writer.compressBuffer(data.data() + at, std::min(c.chunk, data.size() - at)));
        const size_t before = out.str().size();
        // Until finish, compressed output is handed to the stream only in whole multiples of
        // kZStreamBufferBytes. Input shorter than one buffer therefore leaves the stream empty.
        EXPECT_EQ(before % kZStreamBufferBytes, 0u) << c.bytes;
        if (c.bytes < kZStreamBufferBytes) {
            EXPECT_EQ(before, 0u) << c.bytes;
        }
        if (c.bytes > 4 * kZStreamBufferBytes) {
            EXPECT_GT(before, 0u) << c.bytes; // random data barely compresses
        }
        writer.finish();
        EXPECT_FALSE(writer.hasFailed());
        EXPECT_EQ(inflateAll(out.str(), c.bytes + 1), data) << c.bytes;
    }
}

// The level may change between writes: every byte comes back in order whatever was
// buffered at the change, and what is written at level 0 is stored, not shrunk.
TEST(DeflateWriter, changingTheLevelMidStreamKeepsEveryByte)
{
    struct Piece { size_t bytes; int level; bool repetitive; };
    struct Case { const char* label; std::vector<Piece> pieces; size_t minSize; size_t maxSize; };
    // The size bounds show which level took effect. For example, 200000 repeated bytes at level 0
    // must stay at least 200000 bytes, while at level 9 they fit under 5000. In the third case the
    // 40000 random stored bytes set the floor.
    const Case kCases[] = {
        {"repetitive data stored", {{10, 9, false}, {200000, 0, true}, {10, 9, false}}, 200000, 260000},
        {"repetitive data shrunk", {{10, 0, false}, {200000, 9, true}, {10, 0, false}}, 0, 5000},
        {"changes with input buffered", {{5, 9, false}, {40000, 0, false}, {70000, 1, true}, {3, 9, true}}, 40000,
            60000},
        {"changes between whole blocks", {{32768, 9, false}, {32768, 0, false}, {0, 9, false}, {65536, 6, false}},
            131072, 140000},
    };
    for (const Case& c : kCases) {
        std::ostringstream out;
        DeflateWriter writer(out);
        std::string expected;
        // The seed advances per piece so that no two random pieces are equal, and a reordered
        // piece would not match.
        uint32_t seed = 1;
        for (const Piece& piece : c.pieces) {
            ASSERT_TRUE(writer.setLevel(piece.level)) << c.label;
            const std::string data =
                piece.repetitive ? std::string(piece.bytes, 'v') : randomBytes(piece.bytes, seed++);
            ASSERT_TRUE(writer.compressBuffer(data.data(), data.size())) << c.label;
            expected += data;
        }
        writer.finish();
        ASSERT_FALSE(writer.hasFailed()) << c.label;
        EXPECT_EQ(inflateAll(out.str(), expected.size() + 1), expected) << c.label;
        EXPECT_GE(out.str().size(), c.minSize) << c.label;
        EXPECT_LE(out.str().size(), c.maxSize) << c.label;
    }
    std::ostringstream out;
    DeflateWriter writer(out);
    writer.finish();
    EXPECT_FALSE(writer.setLevel(0)) << "a finished stream takes no new level";
}

TEST(DeflateWriter, failsWhenTheFileCannotTakeTheData)
{
    // The file cannot be opened, so every write to it fails. The failure must surface through
    // hasFailed once finish has tried to flush.
    std::ofstream unopened("no_such_folder/file.dat", std::ios::binary);
    ASSERT_FALSE(unopened.is_open());
    DeflateWriter writer(unopened);
    writer.writeString(randomBytes(100000, 1));
    writer.finish();
    EXPECT_TRUE(writer.hasFailed());
}

TEST(DeflateWriter, aFailedWriteIsLoggedOnceWithTheFileAndTheReason)
{
    // Opening /dev/full succeeds, but every write to it fails with "no space left", which is the
    // reason the log must carry. The old error log is removed so only this write's messages are
    // counted.
    std::ofstream full("/dev/full", std::ios::binary);
    if (!full.is_open())
        GTEST_SKIP() << "no /dev/full on this system";
    std::remove(kErrorLogFileName);
    DeflateWriter writer(full, "prefs/settings.dat");
    writer.writeString(randomBytes(200000, 2)); // several blocks, each written and failing
    writer.finish();
    EXPECT_TRUE(writer.hasFailed());
    const std::string log = fixtures::errorLog();
    // Several blocks fail, yet the message appears once.
    EXPECT_EQ(fixtures::countOccurrences(log, "Failed writing compressed stream. prefs/settings.dat: "), 1) << log;
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
}

TEST(DeflateWriter, refusesWritesAfterTheEnd)
{
    struct Case { bool finish; bool teardown; };
    // The three ways of ending the stream: finish alone, closeZStream alone, and both.
    for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        std::ostringstream out;
        DeflateWriter writer(out);
        ASSERT_TRUE(writer.writeValue<int32_t>(7));
        if (c.finish)
            writer.finish();
        if (c.teardown)
            writer.closeZStream();
        const bool failedBefore = writer.hasFailed();
        // The write before the end succeeded without setting the flag, so the flag checked next
        // can only come from the refused write.
        EXPECT_EQ(failedBefore, false);
        EXPECT_FALSE(writer.writeValue<int32_t>(8));
        EXPECT_TRUE(writer.hasFailed());
        // finish after a teardown cannot make the file whole
        writer.finish();
        EXPECT_TRUE(writer.hasFailed());
    }
}

TEST(DeflateWriter, refusesStringsLongerThanTheReaderAccepts)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    // One byte over kMaxStreamStringBytes is refused outright and marks the whole writer as
    // failed.
    const std::string huge(static_cast<size_t>(kMaxStreamStringBytes) + 1, 'x');
    EXPECT_FALSE(writer.writeString(huge));
    EXPECT_TRUE(writer.hasFailed());
}
