// The audio manifest: its blocks read into events and music layers, damaged and
// unsafe blocks refused one by one; and the shipped audio set: every sound the game's
// code plays has an event, every file the manifest names exists and decodes, the
// layers of each track can play in step, and the folder stays small.
#include "gameflow/audio_manifest.h"

#include "gameflow/audio_mgr.h"
#include "platform/ogg_vorbis.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A relative path, so the shipped-set tests read the manifest from the working directory; its
// parent folder, data_audio, is the folder whose every file the last AudioSet test checks and
// weighs.
constexpr const char* kManifestPath = "data_audio/events.txt";
// Decimal units: 30,000,000 bytes, compared with a strict less-than against the summed sizes of
// the regular files under that folder.
constexpr uintmax_t kMaxAudioFolderBytes = 30u * 1000u * 1000u;

// Every sound name the finished game plays: the scenery, creatures, patterns, the
// avatar, the menus and the ending (the pathfinder names come from the complex
// pattern's rotation and the path-clearing command).
const char* const kGameSoundNames[] = {"activate_running", "bee_destroy", "bird_flap", "bird_scream", "birds_spawn",
    "bush", "collectable", "dash", "death_hole", "deer", "deer_jump", "freeze", "lion", "outro", "pathfinder",
    "pathfinderB", "pathfinderC", "pattern_activated", "pattern_activated2", "pattern_bash", "pattern_ghost",
    "plant_pattern", "playful", "portal", "pyramid_activated", "rabbit", "rabbit_pet", "ride_control", "run_step",
    "sheep_eat", "sheep_jump", "sheep_teleport", "sheep_teleport_end", "slide_down_slope", "snake_attack", "spawn",
    "stone", "transform", "treegroup_shrink", "turtle", "turtle_attack", "turtle_hole", "turtle_water", "unfreeze",
    "volume_tick", "walk_step", "water_run", "water_step", "water_swim", "wolf_dash"};

// Yields an empty string when the variable is unset; the code-scan test skips on that empty value
// instead of joining the folder names onto an empty root, which would scan folders relative to the
// working directory.
std::string sourceRoot()
{
    const char* root = std::getenv("VELDRUNE_SOURCE_DIR");
    return root != nullptr ? root : "";
}

// The sound names that the sources pass as text to the audio manager's calls.
std::set<std::string> soundNamesInSources()
{
    // A set, so a name passed in many places is checked once.
    std::set<std::string> names;
    // Group 2 is the name: one of the four call names, '(' and optional blanks, then a quoted
    // literal of letters, digits and underscores. For example `playSfxAt( "bush", ...)` gives
    // bush. Names held in variables or built at run time are not caught, and there is no word
    // boundary, so any identifier ending in one of these call names also matches.
    const std::regex call(R"re((playSfx|playSfx2D|playSfxAt|stopSfx)\(\s*"([A-Za-z0-9_]+)")re");
    // Folders that do not exist under the root are skipped rather than failing the scan.
    for (const char* folder : {"app", "gameflow", "objects", "segment", "streaming", "scenery", "creatures",
             "patterns", "worldgen"}) {
        const fs::path path = fs::path(sourceRoot()) / folder;
        if (!fs::is_directory(path))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
            const std::string extension = entry.path().extension().string();
            // Only C++ sources and headers are read; other files in these folders are passed over.
            if (extension != ".cpp" && extension != ".h")
                continue;
            const std::string text = fixtures::readFile(entry.path().string());
            // Walks every match in the file's text, not just the first, so one file can add many
            // names.
            for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
                names.insert((*it)[2].str());
        }
    }
    return names;
}

} // namespace

// Each case runs on a fresh manifest and error log. The counts show which blocks survive, and a
// bad case must leave exactly one line with "Error" and one with its own text. So one damaged
// block is refused without noise, and the blocks around it still read.
TEST(AudioManifest, readsEventsAndLayersAndRefusesBadBlocksOneByOne)
{
    struct Case {
        const char* label;
        const char* text;
        size_t events;
        size_t layers;
        // Matched as a substring of the log, so only a distinctive part of the message is given.
        const char* error; // text of the one error line, or null for none
    };
    // In "twice" the first block with the path is kept and the second refused. In "a block of
    // neither" and "layer of no music event" only the bad block goes, so the counts stay at 1. In
    // "not a number" the event is still kept with one error naming the key. "too many files" gives
    // nine names, one over the limit of eight.
    const Case kCases[] = {
        {"a full event", "{\nevent = event:/SFX/a\nfiles = a.ogg, b/c.ogg\nmode = loop\nspace = 3d\nvolume = 0.5\n"
                         "fadeout = 0.25\nmin_distance = 2\nmax_distance = 20\nreverb = 0.3\ncue = 1\n}\n",
            1, 0, nullptr},
        {"defaults", "{\nevent = event:/SFX/a\nfiles = a.ogg\n}\n", 1, 0, nullptr},
        {"bad mode", "{\nevent = event:/SFX/a\nfiles = a.ogg\nmode = sometimes\n}\n", 0, 0, "Bad mode"},
        {"bad space", "{\nevent = event:/SFX/a\nfiles = a.ogg\nspace = 4d\n}\n", 0, 0, "Bad space"},
        {"bad path", "{\nevent = sfx/a\nfiles = a.ogg\n}\n", 0, 0, "Bad sound event path"},
        {"no files", "{\nevent = event:/SFX/a\n}\n", 0, 0, "needs 1 to 8 files"},
        {"too many files", "{\nevent = event:/SFX/a\nfiles = 1.ogg,2.ogg,3.ogg,4.ogg,5.ogg,6.ogg,7.ogg,8.ogg,9.ogg\n}\n",
            0, 0, "needs 1 to 8 files"},
        {"climbing out", "{\nevent = event:/SFX/a\nfiles = ../a.ogg\n}\n", 0, 0, "Unsafe sound file name"},
        {"absolute", "{\nevent = event:/SFX/a\nfiles = /etc/a.ogg\n}\n", 0, 0, "Unsafe sound file name"},
        {"empty part", "{\nevent = event:/SFX/a\nfiles = a//b.ogg\n}\n", 0, 0, "Unsafe sound file name"},
        {"backslash", "{\nevent = event:/SFX/a\nfiles = a\\b.ogg\n}\n", 0, 0, "Unsafe sound file name"},
        {"twice", "{\nevent = event:/SFX/a\nfiles = a.ogg\n}\n{\nevent = event:/SFX/a\nfiles = b.ogg\n}\n", 1, 0,
            "given twice"},
        {"music with layers",
            "{\nevent = event:/M\nmode = music\n}\n{\nmusic = event:/M\nlayer = base\ntrack = 2\nsubtrack = 1\n"
            "file = m.ogg\n}\n{\nmusic = event:/M\nlayer = wind\nfile = w.ogg\n}\n",
            1, 2, nullptr},
        {"layer of no music event", "{\nevent = event:/SFX/a\nfiles = a.ogg\n}\n{\nmusic = event:/SFX/a\nlayer = base\n"
                                    "track = 0\nfile = m.ogg\n}\n",
            1, 0, "names no music event"},
        {"bad layer role", "{\nevent = event:/M\nmode = music\n}\n{\nmusic = event:/M\nlayer = drums\nfile = m.ogg\n}\n",
            1, 0, "Bad music layer"},
        {"track out of range", "{\nevent = event:/M\nmode = music\n}\n{\nmusic = event:/M\nlayer = base\ntrack = 100\n"
                               "file = m.ogg\n}\n",
            1, 0, "Bad track"},
        {"a block of neither", "{\nname = x\n}\n{\nevent = event:/SFX/a\nfiles = a.ogg\n}\n", 1, 0, "Block without"},
        {"not a number", "{\nevent = event:/SFX/a\nfiles = a.ogg\nvolume = loud\n}\n", 1, 0, "volume"},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        XKAudioManifest manifest;
        // The return value is not checked here; the counts and the error log carry each case's
        // verdict.
        parseAudioManifest(c.text, "case.txt", manifest);
        EXPECT_EQ(manifest.events.size(), c.events) << c.label;
        EXPECT_EQ(manifest.layers.size(), c.layers) << c.label;
        if (c.error == nullptr) {
            EXPECT_EQ(fixtures::errorLog(), "") << c.label;
        } else {
            // Both checks print the whole log on failure, so a wrong or extra message is visible
            // in the output.
            EXPECT_EQ(fixtures::countInErrorLog("Error"), 1) << c.label << ": " << fixtures::errorLog();
            EXPECT_EQ(fixtures::countInErrorLog(c.error), 1) << c.label << ": " << fixtures::errorLog();
        }
    }

    // What the full event and the layers hold; values out of range are clamped, each
    // with one line naming the key, the event and the file.
    fixtures::clearErrorLog();
    XKAudioManifest manifest;
    // Two values are out of range on purpose: volume 3 is above 1, and max_distance 1 is below
    // min_distance 2. The layer block at the end adds to layers, not events.
    parseAudioManifest("{\nevent = event:/SFX/a\nfiles = a.ogg, b/c.ogg\nmode = loop\nspace = 3d\nvolume = 3\n"
                       "fadeout = 0.25\nmin_distance = 2\nmax_distance = 1\nreverb = 0.3\ncue = 1\n}\n"
                       "{\nevent = event:/M\nmode = music\ncrossfade = 4\n}\n"
                       "{\nmusic = event:/M\nlayer = intensity\ntrack = 2\nsubtrack = 1\nfile = m.ogg\nvolume = 0.5\n}\n",
        "case.txt", manifest);
    // Two: the sound event and the music event; the block keyed by music is a layer and counts
    // separately.
    ASSERT_EQ(manifest.events.size(), 2u);
    const XKSoundEventDesc& event = manifest.events[0];
    EXPECT_EQ(event.files, (std::vector<std::string>{"a.ogg", "b/c.ogg"}));
    EXPECT_EQ(event.mode, XKSoundPlayMode::kLoop);
    EXPECT_TRUE(event.threeDimensional);
    EXPECT_TRUE(event.sustainCue);
    // Clamped from 3 to the top of its range, as the first clamp line below records.
    EXPECT_EQ(event.volume, 1.0f);
    EXPECT_EQ(event.fadeOut, 0.25f);
    EXPECT_EQ(event.minDistance, 2.0f);
    EXPECT_EQ(event.maxDistance, 2.0f); // never below the reference distance
    EXPECT_EQ(event.reverb, 0.3f);
    // The crossfade key is read only on the music event here, and findEvent finds it by its full
    // path.
    EXPECT_EQ(manifest.findEvent("event:/M")->crossFade, 4.0f);
    // An unknown path gives null rather than failing, which the game-set tests rely on when they
    // probe names.
    EXPECT_EQ(manifest.findEvent("event:/none"), nullptr);
    ASSERT_EQ(manifest.layers.size(), 1u);
    EXPECT_EQ(manifest.layers[0].role, XKMusicLayerRole::kIntensity);
    EXPECT_EQ(manifest.layers[0].track, 2);
    EXPECT_EQ(manifest.layers[0].subtrack, 1);
    EXPECT_EQ(manifest.layers[0].volume, 0.5f);
    // The message names the clamped value, the key, the event and the file, and then the given
    // value in parentheses; the trailing "(3," pins that the original 3 is reported.
    EXPECT_EQ(fixtures::countInErrorLog("Sound value out of range, clamped to 1: volume of event:/SFX/a in case.txt (3,"),
        1) << fixtures::errorLog();
    EXPECT_EQ(fixtures::countInErrorLog("Sound value out of range, clamped to 2: max_distance of event:/SFX/a in case.txt"),
        1) << fixtures::errorLog();
    // Exactly two: the in-range values (fadeout, reverb, the layer's 0.5) add no lines.
    EXPECT_EQ(fixtures::countInErrorLog("Sound value out of range"), 2) << fixtures::errorLog();
}

// 517 events are given, five more than the cap; parsing still succeeds, keeps the first
// kMaxSoundEvents, and logs one line for each event beyond it. The message text carries 512.
TEST(AudioManifest, boundsItsCountsAndItsFile)
{
    std::string text;
    for (size_t i = 0; i < kMaxSoundEvents + 5; ++i)
        text += "{\nevent = event:/SFX/e" + std::to_string(i) + "\nfiles = a.ogg\n}\n";
    fixtures::clearErrorLog();
    XKAudioManifest manifest;
    EXPECT_TRUE(parseAudioManifest(text, "many.txt", manifest));
    EXPECT_EQ(manifest.events.size(), kMaxSoundEvents);
    EXPECT_EQ(fixtures::countInErrorLog("More than 512 sound events"), 5);

    // One byte over kMaxAudioManifestBytes, so the load refuses on size before anything is parsed;
    // '#' is the character the empty case below uses to start a comment line.
    fixtures::writeText("big/events.txt", std::string(kMaxAudioManifestBytes + 1, '#'));
    fixtures::clearErrorLog();
    EXPECT_FALSE(loadAudioManifest("big/events.txt", manifest));
    EXPECT_EQ(fixtures::countInErrorLog("at most"), 1) << fixtures::errorLog();
    fixtures::clearErrorLog();
    // A folder where a file is expected fails with a single error line.
    EXPECT_FALSE(loadAudioManifest("big", manifest)); // a folder
    EXPECT_EQ(fixtures::countInErrorLog("Error"), 1) << fixtures::errorLog();
    fixtures::writeText("empty/events.txt", "# nothing\n");
    fixtures::clearErrorLog();
    // A file that holds only a comment line parses to no events, and a manifest with none counts
    // as a failed load.
    EXPECT_FALSE(loadAudioManifest("empty/events.txt", manifest));
    EXPECT_EQ(fixtures::countInErrorLog("No sound event"), 1) << fixtures::errorLog();
}

TEST(AudioSet, everySoundTheGamePlaysHasAnEvent)
{
    fixtures::clearErrorLog();
    XKAudioManifest manifest;
    // The shipped manifest must load and also log nothing, so a clamp or a refused block in it
    // fails the test.
    ASSERT_TRUE(loadAudioManifest(kManifestPath, manifest));
    EXPECT_EQ(fixtures::errorLog(), "");
    for (const char* name : kGameSoundNames)
        EXPECT_NE(manifest.findEvent(std::string(kSfxEventPrefix) + name), nullptr) << name;
    // The looping ones are the path sounds, which the game stops itself.
    for (const XKSoundEventDesc& event : manifest.events)
        if (event.mode == XKSoundPlayMode::kLoop) {
            // rfind with position 0 is a starts-with test: every looping event's path must begin
            // with the pathfinder prefix, which also admits pathfinderB and pathfinderC.
            EXPECT_EQ(event.path.rfind("event:/SFX/pathfinder", 0), 0u) << event.path;
        }

    // The music: one event with a base and an intensity layer for every track the
    // manager sends, the storyteller's for each of its four subtracks, and the wind.
    const XKSoundEventDesc* music = manifest.findEvent(kMusicEventPath);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->mode, XKSoundPlayMode::kMusic);
    // Any layer that is neither wind nor base sets bit 2, so a value of 3 means the key has both a
    // base and an intensity layer.
    std::map<std::pair<int, int>, int> roles; // (track, subtrack) -> bit 1 base, bit 2 intensity
    int wind = 0;
    for (const XKMusicLayerDesc& layer : manifest.layers) {
        if (layer.role == XKMusicLayerRole::kWind)
            ++wind;
        else
            roles[{layer.track, layer.subtrack}] |= layer.role == XKMusicLayerRole::kBase ? 1 : 2;
    }
    // Exactly one wind layer for the whole music, whatever its track.
    EXPECT_EQ(wind, 1);
    // Tracks 0 to 15 are all required. The storyteller's layers are keyed by subtracks 0 to 3;
    // every other track's by subtrack -1. A missing key reads as 0 through operator[], so it fails
    // the check instead of passing unseen.
    for (int track = 0; track <= 15; ++track) {
        if (track == static_cast<int>(kTrackStoryteller)) {
            for (int subtrack = 0; subtrack < 4; ++subtrack)
                EXPECT_EQ((roles[{track, subtrack}]), 3) << track << "/" << subtrack;
        } else {
            EXPECT_EQ((roles[{track, -1}]), 3) << track;
        }
    }
}

TEST(AudioSet, everySoundNamedInTheCodeHasAnEvent)
{
    // The source scan needs the root; without it the test is skipped, not failed.
    if (sourceRoot().empty())
        GTEST_SKIP() << "VELDRUNE_SOURCE_DIR is not set (the test command sets it)";
    XKAudioManifest manifest;
    ASSERT_TRUE(loadAudioManifest(kManifestPath, manifest));
    const std::set<std::string> names = soundNamesInSources();
    // An empty set would mean the scan found nothing, which would let the loop below pass
    // trivially.
    EXPECT_FALSE(names.empty()) << "the audio manager itself plays some by name";
    for (const std::string& name : names)
        EXPECT_NE(manifest.findEvent(kSfxEventPrefix + name), nullptr) << name;
}

TEST(AudioSet, everyFileExistsDecodesAndTheTracksLayersKeepInStep)
{
    XKAudioManifest manifest;
    ASSERT_TRUE(loadAudioManifest(kManifestPath, manifest));
    const fs::path folder = fs::path(kManifestPath).parent_path();
    // Reads the file with the size cap, then decodes; the && skips decoding when the read fails.
    auto decode = [&](const std::string& file, XKPcmSound& sound) {
        std::vector<uint8_t> bytes;
        return readSoundFile((folder / file).string(), kMaxSoundFileBytes, bytes)
            && decodeOggVorbis(bytes, file, sound);
    };
    // Every file name the manifest uses, collected so the folder walk below can spot files no
    // event or layer names.
    std::set<std::string> named;
    for (const XKSoundEventDesc& event : manifest.events) {
        for (const std::string& file : event.files) {
            named.insert(file);
            XKPcmSound sound;
            // ASSERT stops the whole test at the first file that fails, since later checks on it
            // would be meaningless.
            ASSERT_TRUE(decode(file, sound)) << file;
            EXPECT_GT(sound.frameCount(), 0) << file;
            if (event.threeDimensional) {
                // A positioned event needs a mono file; a stereo one fails here.
                EXPECT_EQ(sound.channels, 1) << file << ": only one channel can be placed";
            }
        }
    }
    // Frame count of the first layer met for each (track, subtrack); each later layer of that key
    // must match it.
    std::map<std::pair<int, int>, int64_t> lengths;
    int rate = 0;
    // Music layers are opened as streams rather than decoded whole.
    for (const XKMusicLayerDesc& layer : manifest.layers) {
        named.insert(layer.file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readSoundFile((folder / layer.file).string(), kMaxSoundFileBytes, bytes)) << layer.file;
        XKOggVorbisStream stream;
        ASSERT_TRUE(stream.open(bytes, layer.file)) << layer.file;
        // The first layer's rate becomes the reference every layer, wind included, must share.
        rate = rate == 0 ? stream.sampleRate() : rate;
        EXPECT_EQ(stream.sampleRate(), rate) << layer.file << ": one rate for the whole music";
        if (layer.role == XKMusicLayerRole::kWind)
            continue;
        const auto key = std::make_pair(layer.track, layer.subtrack);
        if (lengths.count(key) == 0)
            lengths[key] = stream.frameCount();
        EXPECT_EQ(stream.frameCount(), lengths[key]) << layer.file << ": the layers of a track are as long";
    }

    // Nothing else lies in the folder, and it stays small.
    uintmax_t bytes = 0;
    // Recursive, so files in subfolders are counted and checked too.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        bytes += entry.file_size();
        // generic_string gives forward slashes, matching how the manifest writes names such as
        // "b/c.ogg".
        const std::string relative = fs::relative(entry.path(), folder).generic_string();
        // Only events.txt and files some event or layer names may lie in the folder.
        EXPECT_TRUE(relative == "events.txt" || named.count(relative) == 1) << relative << " is named nowhere";
    }
    EXPECT_LT(bytes, kMaxAudioFolderBytes);
}

TEST(AudioManifest, safeFileNames)
{
    struct Case {
        const char* name;
        bool safe;
    };
    // Refused: empty names, absolute paths, "." or ".." parts, a trailing slash, spaces,
    // backslashes and colons. Letters, digits, underscores, hyphens, dots and inner slashes pass.
    const Case kCases[] = {{"a.ogg", true}, {"sfx/a_b-c.ogg", true}, {"", false}, {"/a.ogg", false},
        {"../a.ogg", false}, {"a/../b.ogg", false}, {"./a.ogg", false}, {"a/", false}, {"a b.ogg", false},
        {"a\\b.ogg", false}, {"a:b.ogg", false}};
    for (const Case& c : kCases)
        EXPECT_EQ(isSafeSoundFileName(c.name), c.safe) << c.name;
    // One character over kMaxSoundPathLength is refused even though every character is allowed.
    EXPECT_FALSE(isSafeSoundFileName(std::string(kMaxSoundPathLength + 1, 'a')));
}
