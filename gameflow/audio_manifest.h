// The audio manifest: a text-data file of "{" ... "}" blocks that tells the sound
// event system every event the game may play and how: its sound files, one-shot or
// looping, at the listener or positioned, volume, fade-out, distances and reverb;
// and, for the one music event, which file plays for each track, subtrack,
// intensity layer and the wind layer, with the cross-fade between tracks.
//
// A sound event block:            A music layer block:
//   event = event:/SFX/dash          music = event:/Music/world
//   files = sfx/dash.ogg             layer = base | intensity | wind
//   mode = oneshot | loop | music    track = 2        (not for wind)
//   space = 2d | 3d                  subtrack = 1     (optional)
//   volume = 0.8                     file = music/t02_s1_base.ogg
//   fadeout = 0.2  (seconds)         volume = 1
//   min_distance = 3, max_distance = 30 (3-D; sound-system units)
//   reverb = 0.4   (send at "Reverb" 1; the event has that parameter only when above 0)
//   cue = 1        (loop: ends its loop when the sustain cue is triggered)
//   crossfade = 3  (music: seconds between tracks), effect_cutoff = 1800 (music:
//   low-pass in Hz at "Effect" 0)
// Files are relative to the manifest's folder and may not leave it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxAudioManifestBytes = 1u << 20;  // bytes of the manifest file
constexpr size_t kMaxSoundEvents = 512;
constexpr size_t kMaxSoundEventFiles = 8;             // variations of one event
constexpr size_t kMaxMusicLayers = 256;
constexpr size_t kMaxSoundPathLength = 200;           // bytes of an event path or a file name
constexpr int32_t kMaxMusicTrack = 99;                // tracks 0..99 (100 stands for none)
constexpr int32_t kMaxMusicSubtrack = 15;
constexpr float kDefaultSoundMinDistance = 3.0f;      // sound-system units
constexpr float kDefaultSoundMaxDistance = 30.0f;
constexpr float kDefaultMusicCrossFade = 3.0f;        // seconds
constexpr float kDefaultMusicEffectCutoff = 20000.0f; // Hz: no audible filtering
constexpr float kMaxSoundFadeOut = 30.0f;             // seconds

enum class XKSoundPlayMode : uint8_t { kOneShot, kLoop, kMusic };
enum class XKMusicLayerRole : uint8_t { kBase, kIntensity, kWind };

struct XKSoundEventDesc {
    std::string path;
    std::vector<std::string> files;
    XKSoundPlayMode mode = XKSoundPlayMode::kOneShot;
    bool threeDimensional = false;
    bool sustainCue = false;
    float volume = 1.0f;
    float fadeOut = 0.0f; // seconds
    float minDistance = kDefaultSoundMinDistance;
    float maxDistance = kDefaultSoundMaxDistance;
    float reverb = 0.0f;
    float crossFade = kDefaultMusicCrossFade;
    float effectCutoff = kDefaultMusicEffectCutoff;
};

struct XKMusicLayerDesc {
    std::string event;
    XKMusicLayerRole role = XKMusicLayerRole::kBase;
    int32_t track = -1;    // -1 for the wind layer
    int32_t subtrack = -1; // -1: the track's layer whatever the subtrack
    std::string file;
    float volume = 1.0f;
};

struct XKAudioManifest {
    std::vector<XKSoundEventDesc> events;
    std::vector<XKMusicLayerDesc> layers;

    // The event with exactly this path, or null.
    const XKSoundEventDesc* findEvent(std::string_view path) const;
};

// Reads the blocks of manifest text into `out` (emptied first). A block that is no
// usable event or layer is skipped with one error line naming `sourceName` and the
// fault; so are blocks past the count limits, a second event of a path, a layer of
// an event that is not a music event and any file name that is absolute, climbs out
// with "..", or holds characters other than letters, digits, "_", "-", "." and "/".
// True when at least one event was read.
bool parseAudioManifest(const std::string& text, const std::string& sourceName, XKAudioManifest& out);
// The same from a file; false, with one error line, when it cannot be read or is
// larger than kMaxAudioManifestBytes.
bool loadAudioManifest(const std::string& path, XKAudioManifest& out);

// Whether a file name from the manifest is safe to join to its folder (see above).
bool isSafeSoundFileName(std::string_view name);

// Reads a whole file of at most maxBytes into `bytes`; false, with one error line
// naming the file, when it cannot be read or is larger.
bool readSoundFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes);
