// Ogg Vorbis decoding from memory: a sound of the audio set decodes whole and as a
// stream read in uneven blocks to the same samples; a stream rewinds to its start;
// damaged and foreign bytes fail with one error line and never read out of bounds.
#include "platform/ogg_vorbis.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The ASSERT on an empty result below makes a missing or unreadable sound file fail the case.
std::vector<uint8_t> fileBytes(const std::string& path)
{
    const std::string text = fixtures::readFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(OggVorbis, decodesWholeAndStreamedAlike)
{
    struct Case {
        const char* file;
        int channels;
    };
    // One mono and one stereo sound, so the interleaving of the streamed samples is checked for
    // both channel counts.
    const Case kCases[] = {{"data_audio/sfx/dash.ogg", 1}, {"data_audio/music/wind.ogg", 2}};
    for (const Case& c : kCases) {
        const std::vector<uint8_t> bytes = fileBytes(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        XKPcmSound whole;
        ASSERT_TRUE(decodeOggVorbis(bytes, c.file, whole)) << c.file;
        EXPECT_EQ(whole.channels, c.channels) << c.file;
        EXPECT_EQ(whole.sampleRate, 32000) << c.file;
        // The duration times the 32000 rate must land within one frame of the frame count.
        EXPECT_NEAR(whole.durationSeconds() * 32000.0f, static_cast<float>(whole.frameCount()), 1.0f);

        XKOggVorbisStream stream;
        ASSERT_TRUE(stream.open(bytes, c.file)) << c.file;
        EXPECT_EQ(stream.frameCount(), whole.frameCount()) << c.file;
        std::vector<float> streamed;
        // The buffer holds 997 frames, an uneven block size, so reads end at arbitrary points
        // within the sound.
        std::vector<float> block(997 * static_cast<size_t>(c.channels));
        // read returns frames, not samples, so got * channels floats are copied from each block;
        // the loop stops at zero or a negative result.
        for (int got; (got = stream.read(block.data(), 997)) > 0;)
            streamed.insert(streamed.end(), block.begin(), block.begin() + got * c.channels);
        ASSERT_EQ(streamed.size(), whole.samples.size()) << c.file;
        double worst = 0.0;
        for (size_t i = 0; i < streamed.size(); ++i)
            worst = std::max(worst, std::fabs(streamed[i] * 32768.0 - whole.samples[i]));
        EXPECT_LE(worst, 1.5) << c.file;

        // Back to the start: the same first frames again.
        ASSERT_TRUE(stream.rewind());
        std::vector<float> again(64 * static_cast<size_t>(c.channels));
        // After rewind, the first 64 frames must match the earlier streamed frames exactly.
        ASSERT_EQ(stream.read(again.data(), 64), 64);
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_FLOAT_EQ(again[i], streamed[i]) << i;
    }
}

TEST(OggVorbis, damagedBytesFailWithOneLine)
{
    const std::vector<uint8_t> good = fileBytes("data_audio/sfx/outro.ogg");
    // The sound must be longer than 4096 bytes so that the halved file and the 200 altered bytes
    // still make distinct cases.
    ASSERT_GT(good.size(), 4096u);
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        bool mayDecodeShorter; // a cut file may keep what it still holds
    };
    std::vector<uint8_t> flipped = good;
    // Each of the first 200 bytes is XORed with 0x5a, which damages the start of the file while
    // leaving the rest intact.
    for (size_t i = 0; i < 200 && i < flipped.size(); ++i)
        flipped[i] ^= 0x5a;
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 58);
    const std::string text = "{\nevent = event:/SFX/dash\n}\n";
    const Case kCases[] = {
        {"empty", {}, false},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), false},
        {"damaged header", flipped, false},
        {"first page only", headerOnly, false},
        {"cut in half", cut, true},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        XKPcmSound sound;
        const bool decoded = decodeOggVorbis(c.bytes, c.label, sound);
        // Only the cut file may still decode. When it does, it must hold at least one frame and
        // fewer than six seconds at 32000 frames per second.
        if (decoded) {
            EXPECT_TRUE(c.mayDecodeShorter) << c.label;
            EXPECT_GT(sound.frameCount(), 0) << c.label;
            EXPECT_LT(sound.frameCount(), 6 * 32000) << c.label;
        } else {
            // A failed decode leaves no samples and writes exactly one error line that carries the
            // case's label.
            EXPECT_TRUE(sound.samples.empty()) << c.label;
            EXPECT_EQ(fixtures::countInErrorLog(c.label), 1) << c.label << ": " << fixtures::errorLog();
        }
        XKOggVorbisStream stream;
        // The streaming pass has no expectations of its own; it only has to run to the end on the
        // damaged bytes.
        if (stream.open(c.bytes, c.label)) {
            std::vector<float> block(4096 * 2);
            while (stream.read(block.data(), 4096) > 0) {
            }
        }
    }
}
