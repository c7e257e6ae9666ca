// Settings record and "settings.dat": defaults, the range rules applied after
// loading, the first run, round trips, damaged files, and two writers at once.
#include "streaming/game_settings.h"
#include "streaming/save_slot_manager.h"

#include "core/uuid.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace savefixtures;

TEST(GameSettings, defaultsAreSlotOneQualityTwoFullVolumesFullscreen)
{
    // A default-constructed record is what the first run writes and what a damaged file falls back
    // to; the SettingsFile tests below expect these same values.
    const AGameSettings settings;
    EXPECT_EQ(settings.m_currentSlot, 1);
    EXPECT_EQ(settings.m_graphicsQuality, 2);
    EXPECT_EQ(settings.m_musicVolume, 1.0f);
    EXPECT_EQ(settings.m_sfxVolume, 1.0f);
    EXPECT_EQ(settings.m_fullscreen, 1);
}

// Every field brought back into range names its key, the value read and the file
// in one line; fields in range log nothing.
TEST(GameSettings, clampBringsEveryFieldIntoRangeAndNamesEachClampedKey)
{
    // NaN fails every ordered comparison, so this checks that clamp catches it explicitly: both
    // volumes read as NaN come back as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        AGameSettings in;
        AGameSettings out;
        std::vector<std::string> lines; // after "Settings value out of range, set to "
    };
    // Rows assume the field order slot, quality, music, sfx, fullscreen. The cases pin slot and
    // quality to 1..4, volumes to 0..1 and fullscreen to 0..1. For example, {0, 0, -0.5, 2, -1}
    // becomes {1, 1, 0, 1, 0} with five lines. The last row's -0.0f compares equal to 0.0f and
    // logs nothing, so it counts as in range.
    const Case cases[] = {
        {{1, 2, 1.0f, 1.0f, 1}, {1, 2, 1.0f, 1.0f, 1}, {}},
        {{0, 0, -0.5f, 2.0f, -1},
         {1, 1, 0.0f, 1.0f, 0},
         {"1: current_slot=0", "1: graphics_quality=0", "0: music_volume=-0.5", "1: sfx_volume=2",
          "0: fullscreen=-1"}},
        {{5, 7, nan, nan, 2},
         {4, 4, 0.0f, 0.0f, 1},
         {"4: current_slot=5", "4: graphics_quality=7", "0: music_volume=nan", "0: sfx_volume=nan",
          "1: fullscreen=2"}},
        {{4, 4, 0.25f, 0.75f, 0}, {4, 4, 0.25f, 0.75f, 0}, {}},
        {{-3, 3, 1.5f, -0.0f, 9},
         {1, 3, 1.0f, 0.0f, 1},
         {"1: current_slot=-3", "1: music_volume=1.5", "1: fullscreen=9"}},
    };
    // The log is cleared for each case, so the counts below see only this case's clamp.
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        AGameSettings settings = c.in;
        settings.clamp("prefs/settings.dat");
        EXPECT_EQ(settings.m_currentSlot, c.out.m_currentSlot);
        EXPECT_EQ(settings.m_graphicsQuality, c.out.m_graphicsQuality);
        EXPECT_EQ(settings.m_musicVolume, c.out.m_musicVolume);
        EXPECT_EQ(settings.m_sfxVolume, c.out.m_sfxVolume);
        EXPECT_EQ(settings.m_fullscreen, c.out.m_fullscreen);
        // Each expected line must appear exactly once; the full log is printed on failure.
        for (const std::string& line : c.lines)
            EXPECT_EQ(fixtures::countInErrorLog("Settings value out of range, set to " + line + " in prefs/settings.dat\n"),
                1) << line << "\n" << fixtures::errorLog();
        // The prefix count equals the expected lines, so fields already in range add no line.
        EXPECT_EQ(fixtures::countInErrorLog("Settings value out of range"), static_cast<int>(c.lines.size()))
            << fixtures::errorLog();
    }
}

// [SECTION] The settings file

class SettingsFile : public testing::Test {
protected:
    // The path is plain concatenation, so m_preferenceFolder must already end with a separator.
    std::string path() const { return environment.m_preferenceFolder + "settings.dat"; }
    // A manager over this test's folder, for the scope of the test.
    std::unique_ptr<ASaveSlotManager> makeManager() { return std::make_unique<ASaveSlotManager>(environment); }
    // The file on disk is the compressed form of the content built by settingsContent.
    void writeSettings(const std::string& content) { writeBytes(path(), compress(content)); }

    // Members initialize in declaration order, so folder exists before makeEnvironment(folder)
    // reads it.
    TempFolder folder;
    ASaveSlotEnvironment environment = makeEnvironment(folder);
};

// A fixed id written into hand-built files; a file that loads cleanly must keep it.
constexpr const char* kStoredUserId = "2c4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";

// Builds the uncompressed layout: tag "settings", user id, a u32 record length, then that many
// bytes copied from the raw struct. resize cuts the record to a shorter length or pads it with
// zero bytes up to a longer one.
std::string settingsContent(const AGameSettings& settings, uint32_t length = 20, const std::string& userId = kStoredUserId)
{
    ContentBuilder b;
    b.str("settings").str(userId).u32(length);
    std::string record(reinterpret_cast<const char*>(&settings), sizeof(settings));
    record.resize(length, '\0');
    b.raw(record.data(), std::min<size_t>(length, record.size()));
    return b.bytes;
}

// With no file present, the manager makes a fresh id and defaults and writes them at once. A
// second manager reading the same id proves the write happened.
TEST_F(SettingsFile, theFirstRunWritesTheDefaultsWithANewUserId)
{
    auto manager = makeManager();
    EXPECT_TRUE(isUuidString(manager->userId()));
    EXPECT_EQ(manager->settings().m_graphicsQuality, 2);
    // No slot is current and slots are not loaded until loadAllSlots is called.
    EXPECT_EQ(manager->currentSlot(), nullptr);
    EXPECT_FALSE(manager->slotsLoaded());
    ASSERT_TRUE(exists(path()));
    const std::string firstId = manager->userId();
    // The first manager is destroyed before the second is made, so the second reads only what
    // reached the disk.
    manager.reset();
    EXPECT_EQ(makeManager()->userId(), firstId);
}

TEST_F(SettingsFile, settingsComeBackClamped)
{
    auto manager = makeManager();
    manager->settings() = AGameSettings{3, 4, 0.5f, 0.25f, 0};
    ASSERT_TRUE(manager->saveSettings());
    const std::string id = manager->userId();
    manager.reset();

    struct Case {
        const char* what;
        std::string content;
        AGameSettings expected;
        int clamped; // fields out of range, one line each naming the file
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A 12-byte record fills slot, quality and music; sfx and fullscreen keep their defaults 1.0
    // and 1, with no clamp line. An empty record yields all defaults, and bytes beyond the record
    // are ignored.
    const Case cases[] = {
        {"as written", settingsContent({3, 4, 0.5f, 0.25f, 0}), {3, 4, 0.5f, 0.25f, 0}, 0},
        {"out of range", settingsContent({0, 7, nan, 3.0f, 5}), {1, 4, 0.0f, 1.0f, 1}, 5},
        {"quality 0", settingsContent({2, 0, 1.0f, 1.0f, 1}), {2, 1, 1.0f, 1.0f, 1}, 1},
        {"a 12-byte record", settingsContent({3, 3, 0.5f, 0.1f, 0}, 12), {3, 3, 0.5f, 1.0f, 1}, 0},
        {"an empty record", settingsContent({3, 3, 0.5f, 0.1f, 0}, 0), {1, 2, 1.0f, 1.0f, 1}, 0},
        {"a longer record", settingsContent({4, 1, 0.0f, 0.0f, 0}, 40), {4, 1, 0.0f, 0.0f, 0}, 0},
    };
    // Pins the exact bytes saveSettings writes before the loop overwrites the file.
    const std::string written = decompress(readBytes(path()));
    EXPECT_EQ(written, settingsContent({3, 4, 0.5f, 0.25f, 0}, 20, id));
    for (const Case& c : cases) {
        writeSettings(c.content);
        fixtures::clearErrorLog();
        manager = makeManager();
        // Each clamped field logs one line ending in " in <path>", so this count equals the number
        // of fields out of range.
        EXPECT_EQ(fixtures::countInErrorLog(" in " + path() + "\n"), c.clamped) << c.what << fixtures::errorLog();
        const AGameSettings& s = manager->settings();
        // A readable file keeps its stored user id, whatever its record held.
        EXPECT_EQ(manager->userId(), kStoredUserId) << c.what;
        EXPECT_EQ(s.m_currentSlot, c.expected.m_currentSlot) << c.what;
        EXPECT_EQ(s.m_graphicsQuality, c.expected.m_graphicsQuality) << c.what;
        EXPECT_EQ(s.m_musicVolume, c.expected.m_musicVolume) << c.what;
        EXPECT_EQ(s.m_sfxVolume, c.expected.m_sfxVolume) << c.what;
        EXPECT_EQ(s.m_fullscreen, c.expected.m_fullscreen) << c.what;
        manager.reset();
    }
}

TEST_F(SettingsFile, aDamagedFileStartsAnewAndIsRewritten)
{
    const std::string whole = compress(settingsContent({3, 3, 0.5f, 0.5f, 0}));
    struct Case {
        const char* what;
        std::string file; // the bytes on disk
    };
    // Every case, from an empty or uncompressed file to huge length prefixes and streams cut
    // short, must count as damage. Each must log exactly one line.
    const Case cases[] = {
        {"empty", ""},
        {"not compressed", "settings"},
        {"an empty stream", compress("")},
        {"another tag", compress(ContentBuilder().str("achievements").str(kStoredUserId).u32(20).bytes)},
        {"cut after the tag", compress(ContentBuilder().str("settings").bytes)},
        {"cut inside the user id", compress(ContentBuilder().str("settings").u32(36).str("2c4e").bytes)},
        {"cut inside the record", compress(settingsContent({3, 3, 0.5f, 0.5f, 0}).substr(0, 60))},
        {"empty user id", compress(settingsContent({3, 3, 0.5f, 0.5f, 0}, 20, ""))},
        {"user id no uuid", compress(settingsContent({3, 3, 0.5f, 0.5f, 0}, 20, "someone"))},
        {"huge tag length", compress(ContentBuilder().u32(0xFFFFFFF0u).bytes)},
        {"huge user id length", compress(ContentBuilder().str("settings").u32(1u << 30).bytes)},
        {"file cut short", whole.substr(0, whole.size() - 3)},
    };
    for (const Case& c : cases) {
        writeBytes(path(), c.file);
        fixtures::clearErrorLog();
        auto manager = makeManager();
        EXPECT_EQ(fixtures::countInErrorLog("Damaged settings file"), 1) << c.what;
        const AGameSettings& s = manager->settings();
        EXPECT_EQ(s.m_currentSlot, 1) << c.what;
        EXPECT_EQ(s.m_graphicsQuality, 2) << c.what;
        EXPECT_EQ(s.m_fullscreen, 1) << c.what;
        EXPECT_TRUE(isUuidString(manager->userId())) << c.what;
        // Even where the stored id was readable, a damaged file gets a new id.
        EXPECT_NE(manager->userId(), kStoredUserId) << c.what;
        // Rewritten at once: the next start reads it.
        const std::string id = manager->userId();
        manager.reset();
        fixtures::clearErrorLog();
        // The rewritten file loads with the same id and logs no damage, so the rewrite happened
        // during construction.
        EXPECT_EQ(makeManager()->userId(), id) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog("Damaged settings file"), 0) << c.what;
    }
}

TEST_F(SettingsFile, aFailedWriteKeepsTheOldFile)
{
    auto manager = makeManager();
    const std::string before = readBytes(path());
    manager->settings().m_graphicsQuality = 4;
    {
        // While the size limit is held the write must fail. After the scope ends the old bytes
        // remain and no other file is left in the folder.
        const fixtures::FileSizeLimit full(8);
        EXPECT_FALSE(manager->saveSettings());
    }
    EXPECT_EQ(readBytes(path()), before);
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"settings.dat"}));
}

TEST_F(SettingsFile, twoWritersNeverLeaveAMixedFile)
{
    auto manager = makeManager();
    const std::string id = manager->userId();
    // The quit on the main thread and the loader's save command, many times at
    // once, each after a change of its own; the file must end with the record
    // as it stands last, never an older copy written late.
    std::thread loader([&] {
        for (int i = 0; i < 200; ++i) {
            // The loader thread always writes quality 1 and the main thread quality 3, so a mixed
            // or stale record shows up in the bytes.
            manager->setSettings(AGameSettings{1 + i % 4, 1, 0.25f, 0.5f, 0});
            EXPECT_TRUE(manager->saveSettings());
        }
    });
    for (int i = 0; i < 200; ++i) {
        manager->setSettings(AGameSettings{1 + i % 4, 3, 0.75f, 0.125f, 1});
        EXPECT_TRUE(manager->saveSettings());
    }
    loader.join();
    // Read after join, this is the last record set by either thread.
    const AGameSettings last = manager->getSettings();
    manager.reset();
    fixtures::clearErrorLog();
    manager = makeManager();
    EXPECT_EQ(manager->userId(), id);
    // memcmp compares raw bytes, padding included, so the reloaded record must match the last one
    // byte for byte.
    EXPECT_EQ(std::memcmp(&manager->settings(), &last, sizeof(last)), 0);
    manager.reset();
    EXPECT_EQ(fixtures::countInErrorLog("Damaged settings file"), 0);
    // Concurrent saves must leave no temporary file behind.
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"settings.dat"}));
}

} // namespace
