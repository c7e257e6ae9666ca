// The sound of the music event: every music layer of the manifest as an open stream,
// mixed into one stereo stream block by block. "Track" and "Subtrack" choose which
// layers play, cross-faded over the event's cross-fade time; "Intensity" sets the
// level of the chosen track's intensity layer and "Wind" that of the wind layer;
// "Effect" opens a low-pass filter as it rises from 0 to 1. The layers of one track
// start together and are as long as each other, so they stay in step. Pure code: the
// event system feeds the blocks to the audio output.
#pragma once

#include "gameflow/audio_manifest.h"
#include "platform/ogg_vorbis.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

enum class XKMusicParameter : int32_t { kIntensity, kEffect, kTrack, kSubtrack, kWind, kCount };
constexpr int32_t kMusicParameterCount = static_cast<int32_t>(XKMusicParameter::kCount);
// The names the game sets them by, in XKMusicParameter order.
constexpr std::array<const char*, kMusicParameterCount> kMusicParameterNames = {
    "Intensity", "Effect", "Track", "Subtrack", "Wind"};

constexpr int kMusicBlockFrames = 2048;   // frames rendered at most per call
constexpr int kMusicOutputChannels = 2;

class XKMusicMixer {
public:
    // A layer with its compressed file, which the mixer keeps while it plays.
    struct LayerSource {
        XKMusicLayerDesc desc;
        std::vector<uint8_t> bytes;
    };

    XKMusicMixer() = default;
    XKMusicMixer(const XKMusicMixer&) = delete;
    XKMusicMixer& operator=(const XKMusicMixer&) = delete;

    // Opens a stream per layer and readies its decoder, so that playing allocates
    // nothing. A layer whose file does not open, or whose rate differs from the first
    // layer's, is dropped with one error line. The event gives its volume, the
    // cross-fade, the fade-out and the filter range; the instance's own volume is the
    // output's business (it must act at once, not after the blocks queued already).
    void setup(const XKSoundEventDesc& event, std::vector<LayerSource> layers);
    // Hz; 0 when no layer could be opened (the music is then silent).
    int sampleRate() const { return m_sampleRate; }

    void setParameter(XKMusicParameter parameter, float value);
    float getParameter(XKMusicParameter parameter) const;

    // Starts the chosen track's layers from their first frame at full level.
    void start();
    // With fade set, the mix fades out over the event's fade-out time and then stops;
    // otherwise at once. Every layer starts afresh at the next start.
    void stop(bool fade);
    // Started and not yet stopped (also while fading out).
    bool isPlaying() const { return m_playing; }
    bool isStopping() const { return m_playing && m_stopping; }

    // Mixes the next `frames` frames (1..kMusicBlockFrames) into `out`, interleaved
    // stereo; silence, and nothing advances, while not playing.
    void render(float* out, int frames);

    size_t getLayerCount() const { return m_layers.size(); }
    const XKMusicLayerDesc& getLayer(size_t index) const { return m_layers[index]->desc; }
    // A layer's gain at the end of the last block (0..1), and whether it is decoding.
    float getLayerGain(size_t index) const { return m_layers[index]->gain; }
    bool isLayerRunning(size_t index) const { return m_layers[index]->running; }

private:
    struct Layer {
        XKMusicLayerDesc desc;
        std::vector<uint8_t> bytes;
        XKOggVorbisStream stream;
        bool running = false; // decoding from its position
        float fade = 0.0f;    // membership of the chosen track: 0..1, moves at the cross-fade rate
        float gain = 0.0f;    // last applied gain
    };

    // The tracks' layers chosen by "Track" and "Subtrack": exact subtrack first, then
    // the track's layers for any subtrack.
    bool isChosen(const Layer& layer) const;
    float levelOf(const Layer& layer) const;
    void readLooped(Layer& layer, float* out, int frames);

    std::vector<std::unique_ptr<Layer>> m_layers;
    std::array<float, kMusicParameterCount> m_parameters{};
    int m_sampleRate = 0;
    float m_eventVolume = 1.0f;
    float m_crossFade = kDefaultMusicCrossFade; // seconds
    float m_fadeOut = 0.0f;                     // seconds
    float m_effectCutoff = kDefaultMusicEffectCutoff;
    float m_master = 0.0f;  // event volume x stop fade, as last applied
    float m_stopFade = 1.0f;
    bool m_playing = false;
    bool m_stopping = false;
    std::array<float, kMusicOutputChannels> m_filterState{};
    std::vector<float> m_scratch; // one layer's block, preallocated
};
