// Fuzzes the audio manifest: any text reads into events and layers that keep the
// manifest's promises (bounded counts, safe file names, values in range).
#include "gameflow/audio_manifest.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XKAudioManifest manifest;
    parseAudioManifest(fuzzText(data, size), "fuzz input", manifest);
    fuzzCheck(manifest.events.size() <= kMaxSoundEvents && manifest.layers.size() <= kMaxMusicLayers);
    for (const XKSoundEventDesc& event : manifest.events) {
        fuzzCheck(event.files.size() <= kMaxSoundEventFiles);
        for (const std::string& file : event.files)
            fuzzCheck(isSafeSoundFileName(file));
        fuzzCheck(event.volume >= 0.0f && event.volume <= 1.0f && event.fadeOut >= 0.0f);
        fuzzCheck(event.maxDistance >= event.minDistance && event.minDistance > 0.0f);
    }
    for (const XKMusicLayerDesc& layer : manifest.layers) {
        fuzzCheck(isSafeSoundFileName(layer.file) && manifest.findEvent(layer.event) != nullptr);
        fuzzCheck(layer.track <= kMaxMusicTrack && layer.subtrack <= kMaxMusicSubtrack);
    }
    return 0;
}
