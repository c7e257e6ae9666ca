// The audio set's contents: every sound effect the game plays (with how the manifest
// plays it) and every music layer, each with the function that renders it. The
// generator in audio_set.cpp renders, encodes and writes them and the manifest.
#pragma once

#include "audio_synth.h"

#include <string>
#include <vector>

namespace datagen::audio {

struct SoundEffect {
    const char* name;       // the event is "event:/SFX/" + name
    bool threeDimensional;  // positioned by the game (2-D ones play at the listener)
    bool loop;              // plays until stopped (else one-shot)
    float volume;           // 0..1
    float fadeOut;          // seconds
    float reverb;           // send at "Reverb" 1; 0: no reverb
    int variations;         // files, one picked per play
    float seconds;          // length of each file
    void (*render)(Mono& out, Rng& rng, int variation);
};

const std::vector<SoundEffect>& soundEffects();

enum class LayerRole { kBase, kIntensity, kWind };

struct MusicLayer {
    std::string file;  // relative to the audio folder
    LayerRole role;
    int track;         // -1 for the wind
    int subtrack;      // -1: any subtrack
    float volume;
    // Renders the whole seamless loop.
    Stereo (*render)(int index);
    int index;         // handed to render
};

const std::vector<MusicLayer>& musicLayers();

// The music event's cross-fade between tracks and fade-out when stopped, seconds.
constexpr float kMusicCrossFade = 3.0f;
constexpr float kMusicFadeOut = 2.0f;
constexpr float kMusicEffectCutoff = 6000.0f; // Hz of the low-pass at "Effect" 0

} // namespace datagen::audio
