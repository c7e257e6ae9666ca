// The audio manifest (see audio_manifest.h).
#include "gameflow/audio_manifest.h"

#include "core/key_value_block_list.h"
#include "core/log.h"
#include "core/paths.h"

#include <algorithm>
#include <cstdio>
#include <set>


namespace {

// Letters, digits and _ - . / only; spaces, backslashes and colons are rejected.
bool isSafeNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.' || c == '/';
}

// Splits "a.ogg, b.ogg" at commas, each piece stripped of blanks; empty pieces dropped.
std::vector<std::string> splitList(const std::string& text)
{
    // Blanks are dropped anywhere, not only at the ends: " a.ogg ,, b c.ogg" gives "a.ogg" and
    // "bc.ogg".
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else if (text[i] != ' ' && text[i] != '\t') {
            item.push_back(text[i]);
        }
    }
    return items;
}

// The value of a key within [low, high]: a value outside is clamped, with one line
// naming the key and the file.
float readClamped(const XKKeyValueMap& block, const char* key, float fallback, float low, float high,
    const std::string& sourceName)
{
    float value = fallback;
    block.readFloat(key, value);
    const float clamped = std::clamp(value, low, high);
    if (clamped != value) {
        // The owner named in the log is the block's event path, or its music event for a layer.
        const std::string owner = block.getString("event").empty() ? block.getString("music") : block.getString("event");
        logError("Sound value out of range, clamped to %g: %s of %s in %s (%g, allowed %g to %g)\n",
            static_cast<double>(clamped), key, owner.c_str(), sourceName.c_str(), static_cast<double>(value),
            static_cast<double>(low), static_cast<double>(high));
    }
    return clamped;
}

// Any failing check rejects the whole block, and parseAudioManifest skips it.
bool readEvent(const XKKeyValueMap& block, const std::string& sourceName, XKSoundEventDesc& event)
{
    event.path = block.getString("event");
    // Paths must start with "event:/" and stay within kMaxSoundPathLength.
    if (event.path.rfind("event:/", 0) != 0 || event.path.size() > kMaxSoundPathLength) {
        logError("Bad sound event path \"%s\" in %s\n", event.path.c_str(), sourceName.c_str());
        return false;
    }
    const std::string mode = block.getString("mode");
    // A block without a mode is a one-shot, and one without a space is 2-D.
    if (mode == "oneshot" || mode.empty())
        event.mode = XKSoundPlayMode::kOneShot;
    else if (mode == "loop")
        event.mode = XKSoundPlayMode::kLoop;
    else if (mode == "music")
        event.mode = XKSoundPlayMode::kMusic;
    else {
        logError("Bad mode \"%s\" of sound event %s in %s\n", mode.c_str(), event.path.c_str(), sourceName.c_str());
        return false;
    }
    const std::string space = block.getString("space");
    if (space != "2d" && space != "3d" && !space.empty()) {
        logError("Bad space \"%s\" of sound event %s in %s\n", space.c_str(), event.path.c_str(),
            sourceName.c_str());
        return false;
    }
    // Music is never positioned, even with space 3d.
    event.threeDimensional = space == "3d" && event.mode != XKSoundPlayMode::kMusic;
    event.files = splitList(block.getString("files"));
    // Music needs no files. Every other event needs 1 to kMaxSoundEventFiles of them.
    if (event.mode != XKSoundPlayMode::kMusic && (event.files.empty() || event.files.size() > kMaxSoundEventFiles)) {
        logError("Sound event %s in %s needs 1 to %zu files\n", event.path.c_str(), sourceName.c_str(),
            kMaxSoundEventFiles);
        return false;
    }
    if (event.mode == XKSoundPlayMode::kMusic)
        event.files.clear(); // the music plays its layers
    for (const std::string& file : event.files) {
        if (!isSafeSoundFileName(file)) {
            logError("Unsafe sound file name \"%s\" of %s in %s\n", file.c_str(), event.path.c_str(),
                sourceName.c_str());
            return false;
        }
    }
    // A sustain cue only applies to loops.
    event.sustainCue = event.mode == XKSoundPlayMode::kLoop && block.getBool("cue");
    event.volume = readClamped(block, "volume", 1.0f, 0.0f, 1.0f, sourceName);
    event.fadeOut = readClamped(block, "fadeout", 0.0f, 0.0f, kMaxSoundFadeOut, sourceName);
    // The floor of 0.001 keeps the minimum distance above zero.
    event.minDistance =
        readClamped(block, "min_distance", kDefaultSoundMinDistance, 0.001f, 1.0e6f, sourceName);
    // The maximum distance is bounded below by the minimum, so max >= min always holds, even with
    // a large min_distance.
    event.maxDistance = readClamped(block, "max_distance", std::max(kDefaultSoundMaxDistance, event.minDistance),
        event.minDistance, 1.0e6f, sourceName);
    event.reverb = readClamped(block, "reverb", 0.0f, 0.0f, 1.0f, sourceName);
    event.crossFade =
        readClamped(block, "crossfade", kDefaultMusicCrossFade, 0.0f, kMaxSoundFadeOut, sourceName);
    // The default cutoff is also the highest allowed value.
    event.effectCutoff = readClamped(block, "effect_cutoff", kDefaultMusicEffectCutoff, 20.0f,
        kDefaultMusicEffectCutoff, sourceName);
    return true;
}

bool readLayer(const XKKeyValueMap& block, const std::string& sourceName, XKMusicLayerDesc& layer)
{
    layer.event = block.getString("music");
    const std::string role = block.getString("layer");
    if (role == "base")
        layer.role = XKMusicLayerRole::kBase;
    else if (role == "intensity")
        layer.role = XKMusicLayerRole::kIntensity;
    else if (role == "wind")
        layer.role = XKMusicLayerRole::kWind;
    else {
        logError("Bad music layer \"%s\" of %s in %s\n", role.c_str(), layer.event.c_str(), sourceName.c_str());
        return false;
    }
    layer.file = block.getString("file");
    if (!isSafeSoundFileName(layer.file)) {
        logError("Unsafe music file name \"%s\" of %s in %s\n", layer.file.c_str(), layer.event.c_str(),
            sourceName.c_str());
        return false;
    }
    // Wind layers keep track and subtrack -1.
    layer.track = -1;
    layer.subtrack = -1;
    if (layer.role != XKMusicLayerRole::kWind) {
        block.readInt("track", layer.track);
        block.readInt("subtrack", layer.subtrack);
        // Track must lie in 0 to kMaxMusicTrack; subtrack may be -1 up to kMaxMusicSubtrack.
        if (layer.track < 0 || layer.track > kMaxMusicTrack || layer.subtrack < -1
            || layer.subtrack > kMaxMusicSubtrack) {
            logError("Bad track %d / subtrack %d of music file %s in %s\n", layer.track, layer.subtrack,
                layer.file.c_str(), sourceName.c_str());
            return false;
        }
    }
    layer.volume = readClamped(block, "volume", 1.0f, 0.0f, 1.0f, sourceName);
    return true;
}

} // namespace

const XKSoundEventDesc* XKAudioManifest::findEvent(std::string_view path) const
{
    for (const XKSoundEventDesc& event : events)
        if (event.path == path)
            return &event;
    return nullptr;
}

bool isSafeSoundFileName(std::string_view name)
{
    // Empty, overlong and absolute names are rejected.
    if (name.empty() || name.size() > kMaxSoundPathLength || name.front() == '/')
        return false;
    if (!std::all_of(name.begin(), name.end(), isSafeNameByte))
        return false;
    // No component may be "." or ".." (nor empty, as in "a//b").
    size_t start = 0;
    // "sfx/hit.ogg" splits into "sfx" and "hit.ogg" and passes. "a/", "a//b" and "../x" each yield
    // an empty, "." or ".." part and fail.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool parseAudioManifest(const std::string& text, const std::string& sourceName, XKAudioManifest& out)
{
    // Reset first, so a failed parse leaves an empty manifest.
    out = XKAudioManifest{};
    XKKeyValueBlockList blocks;
    blocks.loadFromMemory(text, sourceName);
    std::set<std::string, std::less<>> paths;
    for (const XKKeyValueMap& block : blocks.blocks()) {
        // A block with an "event" key is read as an event even if it also has "music".
        if (!block.getString("event").empty()) {
            if (out.events.size() >= kMaxSoundEvents) {
                logError("More than %zu sound events in %s, the rest ignored\n", kMaxSoundEvents, sourceName.c_str());
                continue;
            }
            XKSoundEventDesc event;
            if (!readEvent(block, sourceName, event))
                continue;
            // The first block with a path wins; a duplicate is logged and skipped.
            if (!paths.insert(event.path).second) {
                logError("Sound event %s given twice in %s, the second ignored\n", event.path.c_str(),
                    sourceName.c_str());
                continue;
            }
            out.events.push_back(std::move(event));
        } else if (!block.getString("music").empty()) {
            if (out.layers.size() >= kMaxMusicLayers) {
                logError("More than %zu music layers in %s, the rest ignored\n", kMaxMusicLayers, sourceName.c_str());
                continue;
            }
            XKMusicLayerDesc layer;
            if (readLayer(block, sourceName, layer))
                out.layers.push_back(std::move(layer));
        } else {
            logError("Block without \"event\" or \"music\" in %s ignored\n", sourceName.c_str());
        }
    }
    // Layers belong to a music event given anywhere in the file.
    std::erase_if(out.layers, [&](const XKMusicLayerDesc& layer) {
        // Checked after all blocks, so a layer may come before its music event. A layer naming a
        // non-music event is dropped.
        const XKSoundEventDesc* event = out.findEvent(layer.event);
        if (event != nullptr && event->mode == XKSoundPlayMode::kMusic)
            return false;
        logError("Music layer %s names no music event (%s) in %s\n", layer.file.c_str(), layer.event.c_str(),
            sourceName.c_str());
        return true;
    });
    // Succeeds only with at least one event; layers alone do not count.
    return !out.events.empty();
}

bool readSoundFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes)
{
    switch (readBoundedFile(path, maxBytes, bytes)) {
    case XKBoundedRead::kRead: return true;
    case XKBoundedRead::kMissing: logError("Can't open sound file %s\n", path.c_str()); return false;
    case XKBoundedRead::kTooLarge:
        logError("Sound file %s is no regular file of at most %zu bytes\n", path.c_str(), maxBytes);
        return false;
    // Failures other than a missing or oversized file are not logged here.
    case XKBoundedRead::kFailed: return false;
    }
    return false;
}

bool loadAudioManifest(const std::string& path, XKAudioManifest& out)
{
    out = XKAudioManifest{};
    std::vector<uint8_t> bytes;
    // The manifest is read with its own size limit, through the same logging path as sound files.
    if (!readSoundFile(path, kMaxAudioManifestBytes, bytes))
        return false;
    const std::string text(bytes.begin(), bytes.end());
    if (!parseAudioManifest(text, path, out)) {
        logError("No sound event in the audio manifest %s\n", path.c_str());
        return false;
    }
    return true;
}
