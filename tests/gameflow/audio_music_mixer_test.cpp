// The music mixer over music files of the audio set: "Track" and "Subtrack" choose the
// layers and a change cross-fades, "Intensity" and "Wind" set their layers' levels,
// "Effect" opens the filter, and a stop fades out or cuts at once.
#include "gameflow/audio_music_mixer.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 32000; // the music's rate

XKMusicMixer::LayerSource layer(XKMusicLayerRole role, int track, int subtrack, const std::string& file)
{
    const std::string text = fixtures::readFile("data_audio/" + file);
    XKMusicLayerDesc desc;
    desc.event = "event:/Music/world";
    desc.role = role;
    desc.track = track;
    desc.subtrack = subtrack;
    desc.file = file;
    return {desc, std::vector<uint8_t>(text.begin(), text.end())};
}

// A mixer with tracks 0 (base and intensity), 2 (subtracks 0 and 1), 3 and the wind;
// a one-second cross-fade and a half-second fade-out.
std::unique_ptr<XKMusicMixer> makeMixer()
{
    XKSoundEventDesc event;
    event.mode = XKSoundPlayMode::kMusic;
    event.crossFade = 1.0f;
    event.fadeOut = 0.5f;
    event.effectCutoff = 800.0f;
    std::vector<XKMusicMixer::LayerSource> layers;
    layers.push_back(layer(XKMusicLayerRole::kBase, 0, -1, "music/track00_base.ogg"));
    layers.push_back(layer(XKMusicLayerRole::kIntensity, 0, -1, "music/track00_intensity.ogg"));
    layers.push_back(layer(XKMusicLayerRole::kBase, 2, 0, "music/track02_0_base.ogg"));
    layers.push_back(layer(XKMusicLayerRole::kBase, 2, 1, "music/track02_1_base.ogg"));
    layers.push_back(layer(XKMusicLayerRole::kBase, 3, -1, "music/track03_base.ogg"));
    layers.push_back(layer(XKMusicLayerRole::kWind, -1, -1, "music/wind.ogg"));
    auto mixer = std::make_unique<XKMusicMixer>();
    mixer->setup(event, std::move(layers));
    return mixer;
}

// Renders the seconds in blocks; the RMS of the mix and of its sample-to-sample steps
// (a measure of its brightness).
struct Rendered {
    double rms = 0.0;
    double stepRms = 0.0;
};

Rendered render(XKMusicMixer& mixer, float seconds)
{
    std::vector<float> block(kMusicBlockFrames * kMusicOutputChannels);
    int frames = static_cast<int>(seconds * kRate);
    double sum = 0.0, steps = 0.0;
    float previous = 0.0f;
    const int total = frames;
    while (frames > 0) {
        const int count = std::min(frames, kMusicBlockFrames);
        mixer.render(block.data(), count);
        for (int i = 0; i < count; ++i) {
            sum += static_cast<double>(block[2 * i]) * block[2 * i];
            steps += static_cast<double>(block[2 * i] - previous) * (block[2 * i] - previous);
            previous = block[2 * i];
        }
        frames -= count;
    }
    return {std::sqrt(sum / total), std::sqrt(steps / total)};
}

// The gain of each layer, in setup order.
std::vector<float> gains(const XKMusicMixer& mixer)
{
    std::vector<float> all;
    for (size_t i = 0; i < mixer.getLayerCount(); ++i)
        all.push_back(std::round(mixer.getLayerGain(i) * 100.0f) / 100.0f);
    return all;
}

} // namespace

TEST(MusicMixer, tracksAndSubtracksChooseTheLayersAndChangesCrossFade)
{
    std::unique_ptr<XKMusicMixer> mixer = makeMixer();
    ASSERT_EQ(mixer->getLayerCount(), 6u);
    EXPECT_EQ(mixer->sampleRate(), kRate);
    EXPECT_EQ(render(*mixer, 0.1f).rms, 0.0) << "silent until started";

    struct Step {
        float track, subtrack, intensity, wind;
        float seconds;
        std::vector<float> gains; // track 0 base, 0 intensity, 2/0, 2/1, 3, wind
    };
    const Step kSteps[] = {
        {0, 0, 0.0f, 0.0f, 0.2f, {1, 0, 0, 0, 0, 0}},
        {0, 0, 0.5f, 0.0f, 0.2f, {1, 0.5f, 0, 0, 0, 0}},
        {3, 0, 0.5f, 0.0f, 0.5f, {0.5f, 0.25f, 0, 0, 0.5f, 0}}, // half-way through the cross-fade
        {3, 0, 0.5f, 0.0f, 0.6f, {0, 0, 0, 0, 1, 0}},
        {3, 5, 0.5f, 0.6f, 0.2f, {0, 0, 0, 0, 1, 0.6f}},       // one layer for every subtrack
        {2, 1, 0.0f, 0.6f, 1.1f, {0, 0, 0, 1, 0, 0.6f}},
        {2, 0, 0.0f, 0.0f, 1.1f, {0, 0, 1, 0, 0, 0}},
        {2, 7, 0.0f, 0.0f, 1.1f, {0, 0, 0, 0, 0, 0}},          // no layer for that subtrack: silence
    };
    bool started = false;
    for (const Step& s : kSteps) {
        mixer->setParameter(XKMusicParameter::kTrack, s.track);
        mixer->setParameter(XKMusicParameter::kSubtrack, s.subtrack);
        mixer->setParameter(XKMusicParameter::kIntensity, s.intensity);
        mixer->setParameter(XKMusicParameter::kWind, s.wind);
        if (!started) {
            mixer->start();
            started = true;
        }
        render(*mixer, s.seconds);
        std::vector<float> expected = s.gains;
        // The cross-fade moves in whole blocks: allow one block's worth.
        const std::vector<float> got = gains(*mixer);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], 0.07f) << "track " << s.track << "/" << s.subtrack << " layer " << i;
    }
    EXPECT_FALSE(mixer->isLayerRunning(0)); // faded-out layers stop decoding
    EXPECT_FALSE(mixer->isLayerRunning(5)); // and so does a silent wind
}

TEST(MusicMixer, effectOpensTheFilterAndAStopFadesOut)
{
    std::unique_ptr<XKMusicMixer> dark = makeMixer();
    std::unique_ptr<XKMusicMixer> open = makeMixer();
    dark->setParameter(XKMusicParameter::kEffect, 0.0f);
    open->setParameter(XKMusicParameter::kEffect, 1.5f); // above 1 counts as 1
    dark->start();
    open->start();
    const Rendered darkSound = render(*dark, 1.0f);
    const Rendered openSound = render(*open, 1.0f);
    EXPECT_GT(openSound.rms, 0.01);
    EXPECT_LT(darkSound.stepRms / darkSound.rms, 0.7 * openSound.stepRms / openSound.rms)
        << "the filtered mix moves less from sample to sample";

    // A stop with fade: quieter, still playing, then silent and stopped.
    open->stop(true);
    EXPECT_TRUE(open->isStopping());
    const Rendered fading = render(*open, 0.25f);
    EXPECT_LT(fading.rms, openSound.rms);
    EXPECT_TRUE(open->isPlaying());
    render(*open, 0.3f);
    EXPECT_FALSE(open->isPlaying());
    EXPECT_EQ(render(*open, 0.1f).rms, 0.0);
    // Started again, the track begins afresh; a stop without fade cuts at once.
    open->start();
    EXPECT_GT(render(*open, 0.2f).rms, 0.0);
    open->stop(false);
    EXPECT_FALSE(open->isPlaying());
    EXPECT_EQ(render(*open, 0.1f).rms, 0.0);
}

TEST(MusicMixer, layersThatCannotPlayAreLeftOut)
{
    fixtures::clearErrorLog();
    XKSoundEventDesc event;
    event.mode = XKSoundPlayMode::kMusic;
    std::vector<XKMusicMixer::LayerSource> layers;
    layers.push_back(layer(XKMusicLayerRole::kBase, 0, -1, "music/track00_base.ogg"));
    XKMusicMixer::LayerSource broken = layer(XKMusicLayerRole::kBase, 1, -1, "music/track01_base.ogg");
    broken.bytes.resize(100);
    layers.push_back(std::move(broken));
    layers.push_back({XKMusicLayerDesc{}, {}});
    XKMusicMixer mixer;
    mixer.setup(event, std::move(layers));
    EXPECT_EQ(mixer.getLayerCount(), 1u);
    EXPECT_EQ(fixtures::countInErrorLog("Error"), 2) << fixtures::errorLog();

    XKMusicMixer empty; // nothing to play: silent, whatever it is asked
    empty.setup(event, {});
    EXPECT_EQ(empty.sampleRate(), 0);
    empty.start();
    std::vector<float> block(64 * 2, 1.0f);
    empty.render(block.data(), 64);
    for (float sample : block)
        EXPECT_EQ(sample, 0.0f);
}
