// The audio set's generator: renders every sound effect and music layer on all
// cores (each file from its own seed, so the order of the work does not matter),
// encodes them to Ogg Vorbis and writes them with the manifest that tells the game
// how each event plays. Output: data_audio/events.txt, sfx/*.ogg, music/*.ogg.
#include "audio_set.h"
#include "datagen.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>

namespace datagen::audio {

namespace {

// Handed to encodeOggVorbis for every sound effect; music uses the lower kMusicQuality.
constexpr float kSfxQuality = 0.2f;   // Vorbis VBR quality of the sound effects
constexpr float kMusicQuality = 0.1f; // and of the music
constexpr float kSfxPeak = 0.9f;
// Applied only to one-shot effects after normalization; loops skip it so their ends still meet.
constexpr float kSfxEdgeFade = 0.003f; // seconds
// Job i gets kFirstSerial + i, so each file has its own serial, unchanged between runs while the
// job order stays the same.
constexpr int kFirstSerial = 0x56440000; // Ogg serial numbers count up from here, one per file

// make renders and encodes one file for the given Ogg serial and returns the bytes that
// generateAudio writes.
struct Job {
    std::string file;
    std::function<std::string(int serial)> make;
};

// Seeds each effect from its file path alone, so no result depends on which thread runs it or
// when; renaming a file changes its sound.
uint64_t seedOf(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a, 64 bits
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// A lone file has no suffix; variations are numbered from 1, so walk_step's second file is
// sfx/walk_step_2.ogg.
std::string sfxFile(const SoundEffect& effect, int variation)
{
    if (effect.variations <= 1)
        return std::string("sfx/") + effect.name + ".ogg";
    return std::string("sfx/") + effect.name + "_" + std::to_string(variation + 1) + ".ogg";
}

// %g trims trailing zeros: 0.7f prints 0.7, 1.0f prints 1 and 6000.0f prints 6000.
std::string number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// One block per sound effect in table order, then the music event, then one block per layer; the
// wind's block has no track line, and only subtracked layers get a subtrack line.
std::string manifestText()
{
    std::string text =
        "# The game's sound events and its music, read by the sound event system at start-up.\n"
        "# Made by the data generator (tools/datagen/audio_*.cpp): edit the generator, not this file.\n";
    for (const SoundEffect& effect : soundEffects()) {
        std::string files;
        for (int v = 0; v < effect.variations; ++v)
            files += (v > 0 ? ", " : "") + sfxFile(effect, v);
        text += "{\nevent = event:/SFX/" + std::string(effect.name) + "\nfiles = " + files + "\nmode = "
            + (effect.loop ? "loop" : "oneshot") + "\nspace = " + (effect.threeDimensional ? "3d" : "2d")
            + "\nvolume = " + number(effect.volume) + "\nfadeout = " + number(effect.fadeOut) + "\nreverb = "
            + number(effect.reverb) + "\n}\n";
    }
    text += "{\nevent = event:/Music/world\nmode = music\nvolume = 1\nfadeout = " + number(kMusicFadeOut)
        + "\ncrossfade = " + number(kMusicCrossFade) + "\neffect_cutoff = " + number(kMusicEffectCutoff) + "\n}\n";
    for (const MusicLayer& layer : musicLayers()) {
        const char* role = layer.role == LayerRole::kBase ? "base"
            : layer.role == LayerRole::kIntensity       ? "intensity"
                                                        : "wind";
        text += "{\nmusic = event:/Music/world\nlayer = " + std::string(role) + "\n";
        if (layer.role != LayerRole::kWind)
            text += "track = " + std::to_string(layer.track) + "\n";
        if (layer.subtrack >= 0)
            text += "subtrack = " + std::to_string(layer.subtrack) + "\n";
        text += "file = " + layer.file + "\nvolume = " + number(layer.volume) + "\n}\n";
    }
    return text;
}

std::vector<Job> jobs()
{
    std::vector<Job> list;
    for (const SoundEffect& effect : soundEffects()) {
        for (int v = 0; v < effect.variations; ++v) {
            const std::string file = sfxFile(effect, v);
            // The lambda refers to the effect inside the static table and copies the variation and
            // file name.
            list.push_back({file, [&effect, v, file](int serial) {
                                Rng rng(seedOf(file));
                                // A zero-filled buffer of the effect's length for the recipe to
                                // render into.
                                Mono samples(framesFor(effect.seconds), 0.0f);
                                effect.render(samples, rng, v);
                                normalize(samples, kSfxPeak);
                                if (!effect.loop)
                                    fadeEdges(samples, kSfxEdgeFade);
                                return encodeOggVorbis(samples, kSfxQuality, serial);
                            }});
        }
    }
    for (const MusicLayer& layer : musicLayers())
        list.push_back({layer.file, [&layer](int serial) {
                            return encodeOggVorbis(layer.render(layer.index), kMusicQuality, serial);
                        }});
    return list;
}

void generateAudio(const std::filesystem::path& audioRoot)
{
    const std::vector<Job> work = jobs();
    std::vector<std::string> results(work.size());
    std::vector<std::exception_ptr> failures(work.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // Each pass claims the next unclaimed index, so each job runs exactly once across all
        // threads.
        for (size_t i = next++; i < work.size(); i = next++) {
            try {
                // The exception is stored rather than left to escape the thread, where it would
                // call std::terminate.
                results[i] = work[i].make(kFirstSerial + static_cast<int>(i));
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    // hardware_concurrency may report 0, so at least one thread, and never more threads than jobs.
    const size_t threadCount = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, work.size());
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread works as well.
    for (size_t t = 1; t < threadCount; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& thread : threads)
        thread.join();
    // After all threads have joined, the first failed job in index order is rethrown; files before
    // it are already written, while later files and the manifest are not.
    for (size_t i = 0; i < work.size(); ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        writeFile(audioRoot / work[i].file, results[i]);
    }
    // The manifest is written last, after every audio file.
    writeFile(audioRoot / "events.txt", manifestText());
}

} // namespace

VELDRUNE_DATAGEN_AUDIO("audio", generateAudio);

} // namespace datagen::audio
