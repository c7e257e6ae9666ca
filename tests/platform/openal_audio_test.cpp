// The audio output on OpenAL Soft's loopback device: voices play buffers at the
// listener or placed left and right, gains scale them, a sound that is not looped
// ends by itself, the streaming voice plays its blocks, renders of any length line
// up, and a closed output does nothing.
#include "platform/openal_audio.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 48000;

XKPcmSound sine(int frames, float hz, int channels = 1)
{
    XKPcmSound sound;
    sound.channels = channels;
    sound.sampleRate = kRate;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            sound.samples.push_back(static_cast<int16_t>(12000.0 * std::sin(6.283185307 * hz * i / kRate)));
    return sound;
}

struct Level {
    double left = 0.0, right = 0.0;
};

// OpenAL Soft moves to new gains and positions over the first block it mixes after a
// change: a test lets that block pass before it measures.
constexpr int kSettleFrames = 4096;

Level render(XKAudioOutput& output, int frames)
{
    std::vector<float> settle(static_cast<size_t>(kSettleFrames) * 2);
    EXPECT_TRUE(output.render(settle.data(), kSettleFrames));
    std::vector<float> block(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(output.render(block.data(), frames));
    Level level;
    for (int i = 0; i < frames; ++i) {
        level.left += static_cast<double>(block[2 * i]) * block[2 * i];
        level.right += static_cast<double>(block[2 * i + 1]) * block[2 * i + 1];
    }
    level.left = std::sqrt(level.left / frames);
    level.right = std::sqrt(level.right / frames);
    return level;
}

} // namespace

TEST(AudioOutput, voicesPlayAtTheListenerOrPlacedAndEndByThemselves)
{
    XKAudioOutput output;
    ASSERT_TRUE(output.openLoopback(kRate));
    const XKSampleBufferId tone = output.createBuffer(sine(kRate, 440.0f));
    ASSERT_NE(tone, 0u);
    EXPECT_LT(render(output, 4800).left, 1e-6);

    output.playVoice(0, tone, true);
    const Level centre = render(output, 4800);
    EXPECT_GT(centre.left, 0.05);
    EXPECT_NEAR(centre.left, centre.right, 0.01 * centre.left);

    output.setVoiceGain(0, 0.5f);
    const Level half = render(output, 4800);
    EXPECT_NEAR(half.left / centre.left, 0.5, 0.02);

    output.setVoiceGain(0, 1.0f);
    output.setListenerPosition(5.0f, 0.0f, 0.0f);
    output.placeVoice(0, 3.0f, 0.0f, 0.0f, 3.0f, 30.0f); // 2 units to the listener's left
    const Level left = render(output, 4800);
    EXPECT_GT(left.left, 3.0 * left.right);
    output.placeVoice(0, 7.0f, 0.0f, 0.5f, 3.0f, 30.0f);
    const Level right = render(output, 4800);
    EXPECT_GT(right.right, 3.0 * right.left);
    output.placeVoice(0, 45.0f, 0.0f, 0.0f, 3.0f, 30.0f); // past the maximum distance
    EXPECT_LT(render(output, 4800).right, 1e-6);

    // A sound that is not looped ends by itself.
    output.placeVoiceAtListener(0);
    output.playVoice(1, output.createBuffer(sine(2400, 880.0f)), false);
    EXPECT_TRUE(output.isVoicePlaying(1));
    render(output, 4800);
    EXPECT_FALSE(output.isVoicePlaying(1));
    EXPECT_TRUE(output.isVoicePlaying(0));
    output.stopVoice(0);
    EXPECT_FALSE(output.isVoicePlaying(0));
    EXPECT_LT(render(output, 4800).left, 1e-6);
    output.deleteBuffer(tone);
}

TEST(AudioOutput, theStreamPlaysItsBlocksAndRendersOfAnyLengthLineUp)
{
    XKAudioOutput output;
    ASSERT_TRUE(output.openLoopback(kRate));
    EXPECT_EQ(output.freeStreamBlocks(), kAudioStreamBufferCount);
    const XKPcmSound block = sine(1024, 330.0f, 2);
    for (int i = 0; i < kAudioStreamBufferCount; ++i)
        EXPECT_TRUE(output.queueStreamBlock(block.samples.data(), 1024, 2, kRate));
    EXPECT_FALSE(output.queueStreamBlock(block.samples.data(), 1024, 2, kRate)); // all queued
    std::vector<float> head(2048 * 2);
    ASSERT_TRUE(output.render(head.data(), 2048));
    EXPECT_GT(std::fabs(head[1030 * 2]), 0.0f);
    EXPECT_EQ(output.freeStreamBlocks(), 2);
    EXPECT_LT(render(output, 1024).left, 1e-6); // run dry after the fourth block
    EXPECT_EQ(output.freeStreamBlocks(), kAudioStreamBufferCount);
    EXPECT_TRUE(output.queueStreamBlock(block.samples.data(), 1024, 2, kRate)); // plays again
    std::vector<float> again(512 * 2);
    ASSERT_TRUE(output.render(again.data(), 512));
    EXPECT_GT(std::fabs(again[260 * 2]), 0.0f);
    output.stopStream();
    EXPECT_EQ(output.freeStreamBlocks(), kAudioStreamBufferCount);

    // Renders of odd lengths give the same samples as one long render.
    auto renderAll = [&](const std::vector<int>& pieces) {
        XKAudioOutput fresh;
        EXPECT_TRUE(fresh.openLoopback(kRate));
        fresh.playVoice(0, fresh.createBuffer(sine(kRate, 500.0f)), true);
        std::vector<float> all;
        for (int frames : pieces) {
            std::vector<float> part(static_cast<size_t>(frames) * 2);
            fresh.render(part.data(), frames);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::vector<float> whole = renderAll({1000});
    const std::vector<float> pieces = renderAll({1, 3, 106, 2, 5, 883});
    ASSERT_EQ(whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_FLOAT_EQ(whole[i], pieces[i]) << i;
}

TEST(AudioOutput, aClosedOutputDoesNothing)
{
    XKAudioOutput output;
    float block[8] = {};
    EXPECT_FALSE(output.render(block, 4));
    EXPECT_EQ(output.createBuffer(sine(100, 440.0f)), 0u);
    output.playVoice(0, 1, true);
    EXPECT_FALSE(output.isVoicePlaying(0));
    EXPECT_EQ(output.freeStreamBlocks(), 0);
    EXPECT_FALSE(output.queueStreamBlock(nullptr, 4, 2, kRate));
    output.setListenerPosition(1.0f, 2.0f, 3.0f);
    output.close();

    fixtures::clearErrorLog();
    EXPECT_FALSE(output.openLoopback(1)); // no device renders at 1 Hz
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(fixtures::countInErrorLog("Error"), 1) << fixtures::errorLog();
    ASSERT_TRUE(output.openLoopback(kRate));
    output.playVoice(kAudioVoiceCount, 1, true); // no such voice
    output.playVoice(-1, 1, true);
    EXPECT_FALSE(output.isVoicePlaying(kAudioVoiceCount));
}
