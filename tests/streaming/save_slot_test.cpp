// Save slots: the save file's layout and round trips, damaged and hostile files,
// saving with the cache copies and the folder swap, loading with the world (and
// the errors about its caches, which name the slot's files), start-up after an
// interrupted swap or deletion, and the solved scenes and texts.
#include "streaming/save_slot.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/file_system.h"
#include "core/math_util.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/uuid.h"
#include "patterns/pattern_set.h"
#include "platform/analytics.h"
#include "streaming/save_slot_io.h"
#include "streaming/scene_cache.h"
#include "support/fake_analytics_transport.h"
#include "support/file_call_faults.h"
#include "support/test_files.h"
#include "tests/streaming/save_slot_fixtures.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace savefixtures;

// A fixed game id in UUID form. validContent writes it and fillLikeValidContent sets it, so the
// bytes that encodeSaveFile writes and the hand-built bytes agree. The damaged-file headers below
// also use it, so that each case is wrong only in the field it is about.
constexpr const char* kGameId = "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b";

// A play state whose every field differs from a fresh slot's. validContent writes it raw into the
// "play_state" entry, and the read test compares it whole. So a field that is read into the wrong
// place shows up as a mismatch.
APlayState samplePlayState()
{
    APlayState play;
    play.m_avatarVariant = 2;
    play.m_pyramidCount = 3;
    play.m_positionX = 300.0f;
    play.m_positionY = 410.0f;
    play.m_sunAngle = 1.25f;
    play.m_tutorialRunning = 1;
    play.m_tutorialStage = 4;
    play.m_chargeLimit = 2.2f;
    return play;
}

// Writes a "world_select" body: the group count, then two groups, then two trailing words. Each
// group is a group number, a state count of 1, the state's name and eight i32 values. The read
// test expects the first group's state to read back as {"meadow", 1, 1, 1, 0, 1, {0, 0, 0}}. The
// default groupCount of 2 matches the groups written. The damaged-file cases pass 3 (more groups
// than the data holds), 0x7FFFFFFF, or a name such as "../x".
void appendWorldSelect(ContentBuilder& b, const std::string& firstName = "meadow", uint32_t groupCount = 2)
{
    b.u32(groupCount);
    b.i32(1).u32(1).str(firstName).i32(1).i32(1).i32(1).i32(0).i32(1).i32(0).i32(0).i32(0);
    b.i32(2).u32(1).str("forest").i32(2).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    // The current group and current index. fillLikeValidContent sets these as m_currentGroup 2 and
    // m_currentIndex 1.
    b.i32(2).i32(1);
}

// A whole save file's content as the game writes it, entry by entry.
ContentBuilder validContent()
{
    // Each mark() records the offset just after a whole entry.
    // aFileCutAnywhereReadsOnlyAtEntryEnds accepts a cut exactly there and refuses it anywhere
    // else.
    ContentBuilder b;
    // The version entry has to come first, with version 1. Its end is the first mark: 4 + 9 bytes
    // for the key and 4 for the version, so 17. A file cut at 17 bytes still reads as a valid,
    // almost empty save.
    b.str("save_game").u32(1).mark();
    // Header layout: an i64 time, then the stored slot name, which a read drops in favour of the
    // slot's own name. Then come the second header, the game id, the zone and the scene. Each is a
    // u32-length-prefixed string.
    b.str("header").i64(1700000000).str("slot1").str("extra").str(kGameId).str("meadow").str(".1.2").mark();
    b.str("name_seed").u32(77).mark();
    b.str("quick_save").u32(0).mark();
    const APlayState play = samplePlayState();
    // The length word is the literal 84, while sizeof(play) bytes follow. The entries after it
    // only line up when the two agree. A length of 85 is one of the refused cases.
    b.str("play_state").u32(84).raw(&play, sizeof(play)).mark();
    b.str("last_exit").str("north").str("cave").mark();
    b.str("gate_info").str("gate_a").str(".4.5").str("gate_b").f32(120.5f).f32(-40.0f).mark();
    b.str("world_select");
    appendWorldSelect(b);
    b.mark();
    // Sixteen analytics bytes valued 1 to 16, so the read test can check the last one (16). A
    // length of 17 is refused.
    uint8_t analytics[16];
    for (uint8_t i = 0; i < 16; ++i)
        analytics[i] = static_cast<uint8_t>(i + 1);
    b.str("analytics").u32(16).raw(analytics, 16).mark();
    // The solved times 100, 200 and 300 are placeholders. writesTheFileLayoutEntryByEntry copies
    // them over the clock times the slot recorded before it compares.
    b.str("solved_scenes").u32(2).str("room_a").i64(100).str("room_b").i64(200).mark();
    b.str("solved_texts").u32(1).str("text_1").i64(300).mark();
    return b;
}

// The slot that validContent describes.
void fillLikeValidContent(ASaveSlot& slot)
{
    // Sets exactly the fields validContent writes. The world-select groups come from the
    // environment's world list. Only the flags and the current group and index that validContent
    // puts in are changed, and the other state values stay at their defaults. Solved scenes and
    // texts are left to the caller.
    slot.m_time = 1700000000;
    slot.m_secondHeader = "extra";
    slot.m_gameId = kGameId;
    slot.m_zoneName = "meadow";
    slot.m_sceneName = ".1.2";
    slot.m_nameSeed = 77;
    slot.m_quickSave = 0;
    slot.m_playState = samplePlayState();
    slot.m_entranceName = "north";
    slot.m_subEntranceDestination = "cave";
    slot.m_gateName = "gate_a";
    slot.m_gateDestinationScene = ".4.5";
    slot.m_gateDestinationGate = "gate_b";
    slot.m_gateX = 120.5f;
    slot.m_gateY = -40.0f;
    slot.m_worldSelect.m_groups[0].m_states[0].m_finished = 1;
    slot.m_worldSelect.m_groups[0].m_states[0].m_explored = 1;
    slot.m_worldSelect.m_currentGroup = 2;
    slot.m_worldSelect.m_currentIndex = 1;
    for (uint8_t i = 0; i < 16; ++i)
        slot.m_analytics[i] = static_cast<uint8_t>(i + 1);
}

// readSaveFile takes the file as stored, so the plain content is compressed first. "test save" is
// the name its error lines use.
bool readContent(ASaveSlot& slot, const std::string& content)
{
    return slot.readSaveFile(compress(content), "test save");
}

// An analytics client with a session, so that design events are queued.
class AnalyticsScope {
public:
    // The client gets an empty queue path and a clock fixed at 1700000000. m_transport is declared
    // before m_client, so it is built before create() takes a reference to it. startSession is
    // needed, because design events are only queued within a session.
    AnalyticsScope() : m_client(XKAnalytics::create(m_transport, std::string(), [] { return int64_t(1700000000); }))
    {
        m_client.startSession();
    }
    // Destroys the process-wide client, so the next scope creates a fresh one with an empty queue.
    ~AnalyticsScope() { XKAnalytics::destroy(); }
    // Counts queued design events whose value equals id exactly. For example, after one marked
    // scene "room_a" and a repeat, count("solved:room_a") is 1.
    int count(const std::string& id) const
    {
        int n = 0;
        for (const XKAnalyticsEvent& event : m_client.copyQueue())
            n += event.category == "design" && event.value == id ? 1 : 0;
        return n;
    }

private:
    FakeAnalyticsTransport m_transport;
    XKAnalytics& m_client;
};

// Members are built in declaration order: folder, then environment from it, then world. So each
// test gets a fresh preference folder, a live cache folder, a two-group world list and a fresh
// FakeWorld.
class SaveSlotTest : public testing::Test {
protected:
    std::unique_ptr<ASaveSlot> makeSlot(int number = 1) { return createSaveSlot(number, environment); }
    std::string cache(const std::string& name) const { return environment.m_liveCacheFolder + name; }
    std::string prefs(const std::string& name) const { return environment.m_preferenceFolder + name; }

    TempFolder folder;
    ASaveSlotEnvironment environment = makeEnvironment(folder);
    FakeWorld world;
};

// [SECTION] The file

TEST_F(SaveSlotTest, writesTheFileLayoutEntryByEntry)
{
    // Marks a path, a text and a bare name. The path is stored as its base name "room_a", so the
    // entries come out as validContent's two scenes and one text.
    auto slot = makeSlot();
    fillLikeValidContent(*slot);
    slot->markSceneSolved("data/world/meadow/room_a.lvl");
    slot->markTextSolved("text_1");
    slot->markSceneSolved("room_b");
    std::string bytes;
    ASSERT_TRUE(slot->encodeSaveFile(bytes));
    // Solved times are the clock's: compare the layout with the times put in.
    std::string content = decompress(bytes);
    ContentBuilder expected = validContent();
    // The sizes are checked first, so the replace offsets below lie inside content.
    ASSERT_EQ(content.size(), expected.bytes.size());
    // find returns the offset of the key text itself, after its length word. The first time is
    // past 13 key bytes, a 4-byte count, a 4-byte length and 6 bytes of "room_a". The second is a
    // further 8 time bytes, 4 length bytes and 6 of "room_b". The text's time is the last 8 bytes
    // of the file.
    const size_t solvedAt = expected.bytes.find("solved_scenes");
    for (const size_t timeAt : {solvedAt + 13 + 4 + 4 + 6, solvedAt + 13 + 4 + 4 + 6 + 8 + 4 + 6,
             expected.bytes.size() - 8})
        content.replace(timeAt, 8, expected.bytes.substr(timeAt, 8));
    EXPECT_EQ(content, expected.bytes);
}

TEST_F(SaveSlotTest, readsEveryEntryOfTheFile)
{
    auto slot = makeSlot(2);
    slot->markTextSolved("told_before"); // texts are kept across a read, scenes are not
    slot->markSceneSolved("old_room");
    ASSERT_TRUE(readContent(*slot, validContent().bytes));
    EXPECT_EQ(slot->getSlotName(), "slot2"); // the stored name is dropped
    EXPECT_EQ(slot->m_version, 1);
    EXPECT_EQ(slot->m_time, 1700000000);
    EXPECT_EQ(slot->m_secondHeader, "extra");
    EXPECT_EQ(slot->m_gameId, kGameId);
    EXPECT_EQ(slot->m_zoneName, "meadow");
    EXPECT_EQ(slot->m_sceneName, ".1.2");
    EXPECT_EQ(slot->m_nameSeed, 77);
    EXPECT_EQ(slot->m_quickSave, 0);
    EXPECT_EQ(slot->m_playState, samplePlayState());
    EXPECT_EQ(slot->m_entranceName, "north");
    EXPECT_EQ(slot->m_subEntranceDestination, "cave");
    EXPECT_EQ(slot->m_gateName, "gate_a");
    EXPECT_EQ(slot->m_gateDestinationScene, ".4.5");
    EXPECT_EQ(slot->m_gateDestinationGate, "gate_b");
    EXPECT_EQ(slot->m_gateX, 120.5f);
    EXPECT_EQ(slot->m_gateY, -40.0f);
    // Both groups of the environment's world list come back, and the first one's state carries the
    // values appendWorldSelect wrote.
    ASSERT_EQ(slot->m_worldSelect.m_groups.size(), 2u);
    EXPECT_EQ(slot->m_worldSelect.m_groups[0].m_states[0],
        (AWorldSelectState{"meadow", 1, 1, 1, 0, 1, {0, 0, 0}}));
    EXPECT_EQ(slot->m_worldSelect.m_currentGroup, 2);
    EXPECT_EQ(slot->m_analytics[15], 16);
    const auto scenes = slot->copySolvedScenes();
    EXPECT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes.at("room_b"), (ASolvedEntry{"room_b", 200}));
    EXPECT_FALSE(slot->hasSolvedScene("old_room"));
    EXPECT_TRUE(slot->isTextSolved("told_before"));
    EXPECT_EQ(slot->copySolvedTexts().at("text_1").m_time, 300);
}

TEST_F(SaveSlotTest, acceptsEntriesInAnyOrderAndAgain)
{
    ContentBuilder b;
    b.str("save_game").u32(1);
    b.str("solved_scenes").u32(1).str("room_a").i64(1);
    b.str("quick_save").u32(1);
    // A scene beginning with an underscore and an empty second header are both accepted. A later
    // header would replace this one.
    b.str("header").i64(5).str("x").str("").str(kGameId).str("forest").str("_secret");
    // A second solved_scenes entry adds room_c but leaves room_a at time 1, so the slot ends with
    // two scenes.
    b.str("solved_scenes").u32(2).str("room_a").i64(99).str("room_c").i64(3);
    // The same key twice: the later value wins, so the seed is 2.
    b.str("name_seed").u32(1).str("name_seed").u32(2);
    const APlayState play = samplePlayState();
    b.str("play_state").u32(8).raw(&play, 8); // fills only the beginning
    auto slot = makeSlot();
    // Taken before the read, to show that the bytes past the eight written keep the slot's own
    // values. The test expects those eight bytes to hold the avatar variant and the pyramid count.
    const APlayState before = slot->m_playState;
    ASSERT_TRUE(readContent(*slot, b.bytes));
    EXPECT_EQ(slot->m_zoneName, "forest");
    EXPECT_EQ(slot->m_sceneName, "_secret");
    EXPECT_EQ(slot->m_nameSeed, 2);
    EXPECT_EQ(slot->m_quickSave, 1);
    const auto scenes = slot->copySolvedScenes();
    EXPECT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes.at("room_a").m_time, 1); // a name present keeps its entry
    EXPECT_EQ(slot->m_playState.m_avatarVariant, 2);
    EXPECT_EQ(slot->m_playState.m_pyramidCount, 3);
    EXPECT_EQ(slot->m_playState.m_sunAngle, before.m_sunAngle);
}

TEST_F(SaveSlotTest, aFileCutAnywhereReadsOnlyAtEntryEnds)
{
    const ContentBuilder content = validContent();
    // Tries every prefix of the content, from empty up to one byte short. A length of 0 is not
    // among entryEnds, so an empty file is refused.
    for (size_t cut = 0; cut < content.bytes.size(); ++cut) {
        auto slot = makeSlot();
        // For example, a cut at 17 ends the version entry and reads, while a cut at 16 falls
        // inside it and is refused.
        const bool atEntryEnd =
            std::find(content.entryEnds.begin(), content.entryEnds.end(), cut) != content.entryEnds.end();
        EXPECT_EQ(readContent(*slot, content.bytes.substr(0, cut)), atEntryEnd) << "cut at " << cut;
    }
}

TEST_F(SaveSlotTest, refusesDamagedAndHostileFiles)
{
    // Every case but the first three starts with a valid version entry, so that it is refused for
    // its own reason and not for a missing or wrong first key.
    const std::string start = ContentBuilder().str("save_game").u32(1).bytes;
    auto header = [&](const std::string& zone, const std::string& scene) {
        return start + ContentBuilder().str("header").i64(1).str("slot1").str("").str(kGameId).str(zone).str(scene).bytes;
    };
    auto worldSelect = [&](const std::string& name, uint32_t groups) {
        ContentBuilder b;
        b.str("world_select");
        appendWorldSelect(b, name, groups);
        return start + b.bytes;
    };
    struct Case {
        const char* what;
        std::string content;
    };
    // 300 characters, beyond the 255 that isSafeZoneName accepts at most, as SaveNames checks
    // below.
    const std::string longName(300, 'a');
    const Case cases[] = {
        {"empty", ""},
        {"other first key", ContentBuilder().str("header").u32(1).bytes},
        {"other version", ContentBuilder().str("save_game").u32(2).bytes},
        {"unknown key", start + ContentBuilder().str("bogus").u32(0).bytes},
        {"huge key", start + ContentBuilder().u32(1u << 30).bytes},
        {"play state too long", start + ContentBuilder().str("play_state").u32(85).raw(std::string(85, 'x').data(), 85).bytes},
        {"analytics too long", start + ContentBuilder().str("analytics").u32(17).raw(std::string(17, 'x').data(), 17).bytes},
        {"huge solved count", start + ContentBuilder().str("solved_scenes").u32(0xFFFFFFFFu).bytes},
        {"solved count over the bound", start + ContentBuilder().str("solved_texts").u32(65537).bytes},
        {"solved count beyond the data", start + ContentBuilder().str("solved_scenes").u32(3).str("a").i64(1).bytes},
        {"solved name too long", start + ContentBuilder().str("solved_scenes").u32(1).str(longName).i64(1).bytes},
        {"huge string", start + ContentBuilder().str("header").i64(1).u32(0xFFFFFFF0u).bytes},
        {"second header beyond its bound", start + ContentBuilder().str("header").i64(1).str("s").str(std::string(5000, 'x')).bytes},
        {"zone up a folder", header("../../etc", ".1.2")},
        {"zone with a folder", header("a/b", ".1.2")},
        {"zone dot dot", header("..", ".1.2")},
        {"zone with a backslash", header("a\\b", ".1.2")},
        {"zone with a zero byte", header(std::string("a\0b", 3), ".1.2")},
        {"zone too long", header(longName, ".1.2")},
        {"absolute scene", header("meadow", "/etc/passwd")},
        {"scene up a folder", header("meadow", "a/../../b")},
        {"scene with an empty part", header("meadow", "a//b")},
        {"scene with spaces", header("meadow", "a b")},
        {"gate destination up a folder", start + ContentBuilder().str("gate_info").str("g").str("../x").str("h").f32(0).f32(0).bytes},
        {"world-select name up a folder", worldSelect("../x", 2)},
        {"world-select huge group count", worldSelect("meadow", 0x7FFFFFFF)},
        {"world-select group count beyond the data", worldSelect("meadow", 3)},
        {"world-select huge state count", start + ContentBuilder().str("world_select").u32(1).i32(1).u32(100000).bytes},
    };
    // Each case gets a fresh slot, so fields a refused read may have left are not inherited from
    // the case before.
    for (const Case& c : cases) {
        auto slot = makeSlot();
        EXPECT_FALSE(readContent(*slot, c.content)) << c.what;
        // No refused name is kept for the slot menu or a later save to use.
        EXPECT_EQ(slot->m_zoneName, "") << c.what;
        EXPECT_EQ(slot->m_sceneName, "") << c.what;
        EXPECT_EQ(slot->m_gateDestinationScene, "") << c.what;
        // The same on disk: reported as a damaged slot, never as an empty one.
        writeBytes(slot->getSaveFilePath(), compress(c.content));
        EXPECT_FALSE(slot->loadFromDisk(nullptr)) << c.what;
        // m_incomplete set with m_hasData clear is how a damaged slot differs from one with no
        // save file, as loadingWithoutASave shows.
        EXPECT_TRUE(slot->m_incomplete) << c.what;
        EXPECT_FALSE(slot->m_hasData) << c.what;
    }
    // Bytes that are no zlib stream at all, and a whole file cut short.
    auto slot = makeSlot();
    writeBytes(slot->getSaveFilePath(), "not a compressed file");
    EXPECT_FALSE(slot->loadFromDisk(nullptr));
    EXPECT_TRUE(slot->m_incomplete);
    const std::string whole = compress(validContent().bytes);
    // Half of a valid compressed file: the zlib stream ends early, so even the valid entries at
    // its start do not make a read.
    writeBytes(slot->getSaveFilePath(), whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(slot->loadFromDisk(nullptr));
    EXPECT_TRUE(slot->m_incomplete);
}

namespace {

// What a read of a save file left: its result, the slot as it would be written
// again (with the fields the file writes no entry for) and the error lines.
struct SaveRead {
    // read is readSaveFile's result, slot the re-encoded slot plus extra fields, and log the error
    // lines. The defaulted == lets the two ways be compared whole.
    bool read = false;
    std::string slot;
    std::string log;
    bool operator==(const SaveRead&) const = default;
};

// makeReader builds the reader inside the block, so the reader is destroyed before the error log
// is collected and before the slot is encoded again. The error log is cleared first, so each
// result holds only its own lines.
template <typename MakeReader>
SaveRead readSaveOneWay(ASaveSlot& slot, MakeReader&& makeReader)
{
    fixtures::clearErrorLog();
    SaveRead result;
    {
        auto reader = makeReader();
        result.read = slot.readSaveFile(*reader);
    }
    result.log = fixtures::errorLogMessages();
    EXPECT_TRUE(slot.encodeSaveFile(result.slot));
    // Appends the version and two fields, joined with "|", to the encoded bytes, so that a
    // difference in them makes the two results differ.
    result.slot += std::to_string(slot.m_version) + "|" + slot.m_subEntranceDestination + "|"
        + slot.m_gateDestinationScene;
    return result;
}

} // namespace

// The game reads a save file whole and inflates it in one call out of memory; the
// streaming reader over the same bytes must come to the same slot, the same result
// and the same error lines, whether the file is good, cut short or damaged.
TEST_F(SaveSlotTest, aFileReadsTheSameFromMemoryAsFromAStream)
{
    // Long enough that the read crosses the streaming reader's 32 KB blocks.
    ContentBuilder big = validContent();
    // A second solved_scenes entry is accepted, as acceptsEntriesInAnyOrderAndAgain shows. 3000
    // names of up to 13 characters, each with a length word and an 8-byte time, give some tens of
    // kilobytes of content.
    big.str("solved_scenes").u32(3000);
    for (int i = 0; i < 3000; ++i)
        big.str("room_" + std::to_string(i * 7919)).i64(i);
    big.mark();
    struct Case {
        std::string what;
        std::string file;
    };
    std::vector<Case> cases;
    for (const auto& [name, content] : {std::pair<const char*, ContentBuilder>{"valid", validContent()}, {"big", big}}) {
        const std::string whole = compress(content.bytes);
        cases.push_back({std::string(name), whole});
        // Cuts of the compressed file: nothing, only part of the zlib header, part-way, and one or
        // four bytes short of its end.
        for (const size_t cut : {size_t{0}, size_t{2}, whole.size() / 3, whole.size() / 2, whole.size() - 4, whole.size() - 1})
            cases.push_back({std::string(name) + " cut at " + std::to_string(cut), whole.substr(0, cut)});
        for (const size_t at : {size_t{1}, whole.size() / 5, whole.size() / 2, whole.size() - 2}) {
            std::string damaged = whole;
            // XOR with 0x21 flips two bits of one byte. Byte 1 lies in the two-byte zlib header;
            // the other positions fall in the compressed data or near the end of the stream.
            damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
            cases.push_back({std::string(name) + " damaged at " + std::to_string(at), damaged});
        }
        // Unlike the cuts above, these are whole zlib streams whose content stops at an entry end,
        // so both ways should read them.
        for (const size_t cut : content.entryEnds)
            cases.push_back({std::string(name) + " content ending at " + std::to_string(cut), compress(content.bytes.substr(0, cut))});
    }
    cases.push_back({"no zlib stream", "not a compressed file"});
    cases.push_back({"refused zone", compress(ContentBuilder().str("save_game").u32(1).str("header").i64(1).str("slot1")
        .str("").str(kGameId).str("../x").str(".1.2").bytes)});
    for (const Case& c : cases) {
        auto inMemory = makeSlot();
        auto streamed = makeSlot();
        // Each slot draws its own game id, name seed, avatar and sun.
        streamed->m_gameId = inMemory->m_gameId;
        streamed->m_nameSeed = inMemory->m_nameSeed;
        streamed->m_playState = inMemory->m_playState;
        // One reader inflates the whole buffer given as a string_view, the other pulls from an
        // istream. Both are given the same file name for their error lines.
        const SaveRead fromMemory = readSaveOneWay(*inMemory, [&] {
            return std::make_unique<InflateReader>(std::string_view(c.file), "slot1/savedata.sav");
        });
        std::istringstream in(c.file, std::ios::binary);
        const SaveRead fromStream = readSaveOneWay(*streamed, [&] {
            return std::make_unique<InflateReader>(in, "slot1/savedata.sav");
        });
        EXPECT_EQ(fromMemory.read, fromStream.read) << c.what;
        EXPECT_EQ(fromMemory.slot, fromStream.slot) << c.what;
        EXPECT_EQ(fromMemory.log, fromStream.log) << c.what;
        // The game's own entry reads from memory.
        auto viaBytes = makeSlot();
        // The overload taking the file's bytes and a name, which the game itself calls, has to
        // agree with the streaming result too.
        EXPECT_EQ(viaBytes->readSaveFile(c.file, "slot1/savedata.sav"), fromStream.read) << c.what;
    }
}

TEST(SaveNames, zoneAndSceneNamesThatMayReachAPath)
{
    struct Case {
        const char* name;
        bool zone;
        bool scene;
    };
    // Zone names take no '/', while scene names may hold '/'-separated parts. Both refuse empty,
    // "." and ".." parts, a leading or trailing '/', a backslash, a colon and non-ASCII bytes.
    const Case cases[] = {
        {"meadow", true, true},
        {"world_select", true, true},
        {"vision-2", true, true},
        {".1.2", true, true},
        {".start", true, true},
        {"_secret_sub", true, true},
        {"meadow/hub", false, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"../x", false, false},
        {"a/..", false, false},
        {"/abs", false, false},
        {"a/", false, false},
        {"a\\b", false, false},
        {"caf\xc3\xa9", false, false},
        {"a:b", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSafeZoneName(c.name), c.zone) << c.name;
        EXPECT_EQ(isSafeSceneName(c.name), c.scene) << c.name;
    }
    // 255 characters is the longest zone name accepted, and 256 is refused.
    EXPECT_TRUE(isSafeZoneName(std::string(255, 'z')));
    EXPECT_FALSE(isSafeZoneName(std::string(256, 'z')));
}

// [SECTION] A new slot

TEST_F(SaveSlotTest, aNewSlotDrawsThreeWordsAndAGameId)
{
    // Draws the three words a new slot will draw, in the same order, then reseeds so the slot gets
    // the same words.
    seedRandom(1234);
    const uint32_t seedWord = randomUInt32();
    const uint32_t variantWord = randomUInt32();
    const uint32_t sunWord = randomUInt32();
    seedRandom(1234);
    auto slot = makeSlot(3);
    EXPECT_EQ(slot->getSlotName(), "slot3");
    EXPECT_EQ(slot->getSlotFolder(), environment.m_preferenceFolder + "slot3");
    EXPECT_EQ(slot->m_nameSeed, static_cast<int32_t>(seedWord));
    // The low bit picks variant 1 or 2.
    EXPECT_EQ(slot->m_playState.m_avatarVariant, static_cast<int32_t>(variantWord & 1u) + 1);
    // The low two bits pick one of four angles. For example, a word ending in binary 10 gives 2 ×
    // π/2 + π/4 = 5π/4.
    EXPECT_FLOAT_EQ(slot->m_playState.m_sunAngle, static_cast<float>(sunWord & 3u) * kPi / 2.0f + kPi / 4.0f);
    EXPECT_EQ(slot->m_playState.m_chargeLimit, 1.0f);
    EXPECT_TRUE(isUuidString(slot->m_gameId));
    EXPECT_EQ(slot->m_worldSelect.m_groups.size(), 2u);
    EXPECT_FALSE(slot->m_hasData);
    EXPECT_FALSE(slot->m_incomplete);
    EXPECT_EQ(slot->toggleAvatarVariant(), slot->m_playState.m_avatarVariant);
    const int32_t toggled = slot->m_playState.m_avatarVariant;
    // A second toggle returns to the other variant: from 1 to 2 or from 2 to 1.
    EXPECT_EQ(slot->toggleAvatarVariant(), toggled == 1 ? 2 : 1);
}

// [SECTION] Saving

TEST_F(SaveSlotTest, savesAndLoadsTheRunningGame)
{
    writeBytes(cache("meadow_.1.2.srz"), "scene 1.2");
    writeBytes(cache("meadow.gen"), "meadow grid");
    writeBytes(cache("meadow.map"), "meadow map");
    // These forest files are another zone's. The expected copy list below keeps forest.gen but not
    // forest_.0.0.srz.
    writeBytes(cache("forest_.0.0.srz"), "other zone's scene");
    writeBytes(cache("forest.gen"), "forest grid");
    writeBytes(cache("simple.pat"), "pattern cache");
    auto slot = makeSlot();
    slot->m_playState.m_pyramidCount = 2;
    slot->markSceneSolved("room_x");
    // false here yields m_quickSave 1 on load, while true in
    // aSecondSaveReplacesTheFirstAndLeavesNothingBehind yields 0.
    ASSERT_TRUE(slot->saveToDisk(false, world));
    EXPECT_TRUE(slot->m_hasData);
    EXPECT_FALSE(slot->m_incomplete);
    // The pattern caches are written into the live cache folder before it is copied, so simple.pat
    // is among the copies.
    EXPECT_EQ(world.patternSaves, 1);
    EXPECT_EQ(world.patternFolder, environment.m_liveCacheFolder);
    EXPECT_EQ(listNames(slot->getSlotFolder() + "/scenes"),
        (std::vector<std::string>{"forest.gen", "meadow.gen", "meadow.map", "meadow_.1.2.srz", "simple.pat"}));
    // The first save leaves nothing beside the slot.
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));

    // The live caches change; a load puts back the saved ones.
    writeBytes(cache("meadow_.1.2.srz"), "changed");
    // A file the save does not hold. Its removal below shows a load replaces the live cache
    // folder's contents instead of only overwriting the saved files.
    writeBytes(cache("meadow_.9.9.srz"), "visited after the save");
    auto loaded = makeSlot();
    ASSERT_TRUE(loaded->loadFromDisk(&world));
    EXPECT_TRUE(loaded->m_hasData);
    EXPECT_FALSE(loaded->m_incomplete);
    EXPECT_EQ(readBytes(cache("meadow_.1.2.srz")), "scene 1.2");
    EXPECT_FALSE(exists(cache("meadow_.9.9.srz")));
    EXPECT_EQ(world.patternLoads, 1);
    EXPECT_EQ(world.patternFolder, environment.m_liveCacheFolder);
    EXPECT_EQ(world.restoredZone, "meadow");
    // The sun comes from the saved play state, which the save took from the world's 1.25.
    EXPECT_EQ(world.sunAngle, 1.25f);

    EXPECT_EQ(loaded->m_zoneName, "meadow");
    EXPECT_EQ(loaded->m_sceneName, ".1.2");
    EXPECT_EQ(loaded->m_quickSave, 1);
    EXPECT_EQ(loaded->m_gameId, slot->m_gameId);
    EXPECT_EQ(loaded->m_time, slot->m_time);
    // The charge limit, tutorial stage and position come from the world captured at save time (its
    // respawn point). The pyramid count is the slot's own 2.
    EXPECT_EQ(loaded->m_playState.m_chargeLimit, 2.4f);
    EXPECT_EQ(loaded->m_playState.m_sunAngle, 1.25f);
    EXPECT_EQ(loaded->m_playState.m_tutorialRunning, 1);
    EXPECT_EQ(loaded->m_playState.m_tutorialStage, 3);
    EXPECT_EQ(loaded->m_playState.m_pyramidCount, 2);
    EXPECT_EQ(loaded->m_playState.m_positionX, 300.0f);
    EXPECT_EQ(loaded->m_playState.m_positionY, 410.0f);
    EXPECT_EQ(loaded->m_gateName, "gate_a");
    EXPECT_EQ(loaded->m_gateDestinationScene, ".4.5");
    EXPECT_EQ(loaded->m_gateDestinationGate, "gate_b");
    EXPECT_EQ(loaded->m_gateX, 120.5f);
    EXPECT_EQ(loaded->m_entranceName, "north");
    EXPECT_EQ(loaded->m_subEntranceDestination, "cave");
    EXPECT_TRUE(loaded->hasSolvedScene("room_x"));
}

TEST_F(SaveSlotTest, aSecondSaveReplacesTheFirstAndLeavesNothingBehind)
{
    writeBytes(cache("meadow.gen"), "first");
    auto slot = makeSlot();
    ASSERT_TRUE(slot->saveToDisk(true, world));
    writeBytes(cache("meadow.gen"), "second");
    // Without an arrival gate the second save writes no gate, and the loaded slot shows an empty
    // gate name and x of 0.
    world.state.m_hasArrivalGate = false;
    ASSERT_TRUE(slot->saveToDisk(true, world));
    // Only slot1 remains: the temporary folder and the previous save are gone after the swap.
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));
    EXPECT_EQ(readBytes(slot->getSlotFolder() + "/scenes/meadow.gen"), "second");
    auto loaded = makeSlot();
    ASSERT_TRUE(loaded->loadFromDisk(nullptr));
    EXPECT_EQ(loaded->m_quickSave, 0);
    EXPECT_EQ(loaded->m_gateName, "");
    EXPECT_EQ(loaded->m_gateX, 0.0f);
}

TEST_F(SaveSlotTest, savingWithoutAWorld)
{
    struct Case {
        const char* what;
        bool hasZone;
        bool neverSaved;
        bool hasScene;
        bool patternsSaved;
        bool result;
        const char* message;
    };
    // The never-saved zone writes nothing and still succeeds, with m_incomplete clear and no slot
    // folder. The failing cases set m_incomplete.
    const Case cases[] = {
        {"no zone", false, false, true, true, false, "Active world zone is NULL in ASaveSlot::saveToDisk()"},
        {"no scene", true, false, false, true, false, "Active world segment is NULL in ASaveSlot::saveToDisk()"},
        {"a zone that is never saved", true, true, false, true, true, nullptr},
        // A pattern cache that could not be written fails the save instead of
        // copying a cache that no load could read.
        {"a pattern cache not written", true, false, true, false, false, nullptr},
    };
    for (const Case& c : cases) {
        fixtures::clearErrorLog();
        world.state.m_hasZone = c.hasZone;
        world.state.m_zoneNeverSaved = c.neverSaved;
        world.state.m_hasScene = c.hasScene;
        world.patternSaveSucceeds = c.patternsSaved;
        auto slot = makeSlot();
        EXPECT_EQ(slot->saveToDisk(true, world), c.result) << c.what;
        EXPECT_EQ(slot->m_incomplete, !c.result) << c.what;
        EXPECT_FALSE(slot->m_hasData) << c.what;
        EXPECT_TRUE(listNames(environment.m_preferenceFolder).empty()) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(fixtures::countInErrorLog(c.message), 1) << c.what;
        }
    }
}

// Puts a folder where the save file is to go.
std::string g_blockedSaveFile;

// A plain function reads its path from a global. Once the cache copies are made, it puts a folder
// where the temporary save file is to be written, so that write fails with EISDIR.
void blockSaveFile(ASaveStep step)
{
    if (step == ASaveStep::cacheCopied)
        std::filesystem::create_directories(g_blockedSaveFile);
}

TEST_F(SaveSlotTest, aFailedSaveLeavesThePreviousSave)
{
    auto slot = makeSlot();
    ASSERT_TRUE(slot->saveToDisk(true, world));
    const std::string previous = readBytes(slot->getSaveFilePath());
    g_blockedSaveFile = prefs("slot1_tmp/savedata.sav");

    // A cache copy that the disk cannot take.
    writeBytes(cache("meadow.gen"), std::string(64 * 1024, 'g'));
    fixtures::clearErrorLog();
    {
        // A 16 KB limit on file size against a 64 KB cache file, so the copy fails part-way. The
        // limit ends with the scope.
        const fixtures::FileSizeLimit full(16 * 1024);
        EXPECT_FALSE(slot->saveToDisk(true, world));
    }
    EXPECT_TRUE(slot->m_incomplete);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to copy files for save-game!"), 1);
    // The failed save left the previous save file's bytes as they were.
    EXPECT_EQ(readBytes(slot->getSaveFilePath()), previous);
    // The partial copies do not stay on the full disk.
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));

    // A save file that cannot be put in place (a folder is in its way).
    writeBytes(cache("meadow.gen"), "grid");
    fixtures::clearErrorLog();
    slot->setStepHook(blockSaveFile);
    EXPECT_FALSE(slot->saveToDisk(true, world));
    slot->setStepHook(nullptr);
    // Named as the player's file, with what happened instead of a guess.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to save game to disk: " + slot->getSaveFilePath() + " ("
                  + std::strerror(EISDIR) + ")"), 1)
        << fixtures::errorLog();
    EXPECT_EQ(fixtures::countInErrorLog("disk full?"), 0);
    EXPECT_EQ(readBytes(slot->getSaveFilePath()), previous);
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));

    // A scene name that the reader would refuse is never written.
    world.state.m_sceneName = "../x";
    EXPECT_FALSE(slot->saveToDisk(true, world));
    EXPECT_EQ(readBytes(slot->getSaveFilePath()), previous);
    auto loaded = makeSlot();
    EXPECT_TRUE(loaded->loadFromDisk(nullptr));
}

TEST_F(SaveSlotTest, aSaveWhoseFilesCannotBeSyncedSaysWhatHappened)
{
    // A file, or a name in a folder, is on disk only once it is synced. A save that
    // cannot sync what it wrote before the swap fails and keeps the previous save; one
    // whose swap is made but not confirmed is in place, which the next start finds,
    // and says so; the previous save stays beside it until then. Every line names
    // the player's file and what happened.
    const std::string saveFile = prefs("slot1/savedata.sav");
    struct Case {
        const char* what;
        fixtures::FileCallFaultPlan faults;
        bool saved;
        std::string logged;
    };
    const Case kCases[] = {
        {"the cache copies' folder", {.failingFolderSyncs = {prefs("slot1_tmp/scenes")}}, false,
            "Failed to copy files for save-game!"},
        {"the save file", {.failingFileSyncsIn = {prefs("slot1_tmp")}}, false,
            "Failed to save game to disk: " + saveFile + " (" + std::strerror(EIO) + ")"},
        {"the save file's folder", {.failingFolderSyncs = {prefs("slot1_tmp")}}, false,
            "Failed to save game to disk: " + saveFile + " (" + std::strerror(EIO) + ")"},
        {"the preference folder after the swap", {.failingFolderSyncs = {environment.m_preferenceFolder}}, true,
            "Saved game to " + saveFile + ", but the disk did not confirm it"},
    };
    writeBytes(cache("meadow.gen"), "grid");
    for (const Case& c : kCases) {
        for (const std::string& name : listNames(environment.m_preferenceFolder))
            std::filesystem::remove_all(prefs(name));
        world.state.m_sceneName = ".1.1";
        // A fresh save of scene .1.1 before each case, so a failing case can show that .1.1 is
        // still what loads.
        ASSERT_TRUE(makeSlot()->saveToDisk(true, world)) << c.what;
        world.state.m_sceneName = ".2.2";
        auto slot = makeSlot();
        fixtures::clearErrorLog();
        {
            const fixtures::FileCallFaults faults(c.faults);
            EXPECT_EQ(slot->saveToDisk(true, world), c.saved) << c.what;
        }
        EXPECT_EQ(slot->m_incomplete, !c.saved) << c.what;
        EXPECT_EQ(slot->m_hasData, c.saved) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog(c.logged), 1) << c.what << ": " << fixtures::errorLog();
        EXPECT_EQ(fixtures::countInErrorLog("disk full?"), 0) << c.what;
        // Two names after a confirmed-but-unsynced swap: slot1 and the previous save beside it.
        // Only slot1 after a failure.
        EXPECT_EQ(listNames(environment.m_preferenceFolder).size(), c.saved ? 2u : 1u) << c.what;
        auto started = makeSlot();
        // Start-up finds slot1 in place, so it puts nothing back (false), but it removes the
        // leftover beside the slot.
        EXPECT_FALSE(started->recoverInterruptedSave()) << c.what;
        EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"})) << c.what;
        ASSERT_TRUE(started->loadFromDisk(nullptr)) << c.what;
        EXPECT_EQ(started->m_sceneName, c.saved ? ".2.2" : ".1.1") << c.what;
    }
}

TEST_F(SaveSlotTest, savesAndRecoveryWorkWhereRenamesCannotRefuseToReplace)
{
    // On a file system that answers RENAME_NOREPLACE with EINVAL the slot folders
    // are moved by the checked rename: saves swap in, and start-up puts back a
    // slot whose swap was cut short.
    const fixtures::FileCallFaults faults({.renameNoReplaceError = EINVAL});
    fixtures::clearErrorLog();
    world.state.m_sceneName = ".1.1";
    ASSERT_TRUE(makeSlot()->saveToDisk(true, world));
    world.state.m_sceneName = ".2.2";
    ASSERT_TRUE(makeSlot()->saveToDisk(true, world));
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));
    EXPECT_EQ(fixtures::errorLog(), "");

    // Renaming the saved slot to its temporary name stands for a swap cut short between its two
    // moves.
    std::filesystem::rename(prefs("slot1"), prefs("slot1_tmp"));
    auto started = makeSlot();
    EXPECT_TRUE(started->recoverInterruptedSave());
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));
    ASSERT_TRUE(started->loadFromDisk(nullptr));
    EXPECT_EQ(started->m_sceneName, ".2.2");
}

// The final move of a swap fails while the temporary folder is gone; a test
// puts it back after a while or never.
std::string g_hiddenFrom;
std::string g_hiddenAt;

// Runs once the old slot is moved aside. It takes the new temporary folder away, so the final move
// finds nothing to move until a test renames it back.
void hideTempFolder(ASaveStep step)
{
    if (step == ASaveStep::slotMovedAway)
        std::filesystem::rename(g_hiddenFrom, g_hiddenAt);
}

TEST_F(SaveSlotTest, theFinalMoveIsRetriedThenThePreviousSaveComesBack)
{
    auto slot = makeSlot();
    ASSERT_TRUE(slot->saveToDisk(true, world));
    const std::string previous = readBytes(slot->getSaveFilePath());
    g_hiddenFrom = prefs("slot1_tmp");
    g_hiddenAt = folder.path() + "hidden";
    slot->setStepHook(hideTempFolder);

    fixtures::clearErrorLog();
    world.state.m_sceneName = ".7.7";
    // With the folder never coming back, every retry fails. The previous save is put back as slot1
    // and the new scene .7.7 is lost.
    EXPECT_FALSE(slot->saveToDisk(true, world));
    EXPECT_TRUE(slot->m_incomplete);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to move save game into final file path."), 1);
    EXPECT_EQ(readBytes(slot->getSaveFilePath()), previous);
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));

    // Back within the retries: the save completes.
    std::filesystem::remove_all(g_hiddenAt);
    // A longer pause between retries for the slot made next. The putBack thread restores the
    // folder 20 ms after it is hidden, well within one 200 ms pause, so a retry finds it.
    environment.m_moveRetryPause = std::chrono::milliseconds(200);
    auto patient = makeSlot();
    patient->setStepHook(hideTempFolder);
    std::thread putBack([&] {
        // Waits for the hook's rename, so the folder is only put back after it was taken away.
        while (!exists(g_hiddenAt))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::filesystem::rename(g_hiddenAt, g_hiddenFrom);
    });
    EXPECT_TRUE(patient->saveToDisk(true, world));
    putBack.join();
    auto loaded = makeSlot();
    ASSERT_TRUE(loaded->loadFromDisk(nullptr));
    EXPECT_EQ(loaded->m_sceneName, ".7.7");
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot1"}));
}

// [SECTION] Loading

TEST_F(SaveSlotTest, loadingWithoutASave)
{
    auto slot = makeSlot();
    // A stale flag: a load that finds no save file clears it, reports no damage and touches no
    // world.
    slot->m_hasData = true;
    EXPECT_FALSE(slot->loadFromDisk(&world));
    EXPECT_FALSE(slot->m_hasData);
    EXPECT_FALSE(slot->m_incomplete);
    EXPECT_EQ(world.restoredZone, "");
}

TEST_F(SaveSlotTest, aLoadThatCannotRestoreTheWorldReportsADamagedSlot)
{
    writeBytes(cache("meadow.gen"), std::string(64 * 1024, 'g'));
    auto saved = makeSlot();
    ASSERT_TRUE(saved->saveToDisk(true, world));

    // The save is whole, but the world cannot be restored. This alone makes the load fail as a
    // damaged slot.
    world.restoreSucceeds = false;
    auto slot = makeSlot();
    EXPECT_FALSE(slot->loadFromDisk(&world));
    EXPECT_TRUE(slot->m_incomplete);
    EXPECT_FALSE(slot->m_hasData);

    // A cache copy that fails is a lost scene: the load fails and names the file.
    world.restoreSucceeds = true;
    fixtures::clearErrorLog();
    {
        // Same 16 KB limit as in the failed save: copying the 64 KB meadow.gen back into the live
        // cache fails. The message names the slot's copy, not the live file.
        const fixtures::FileSizeLimit full(16 * 1024);
        EXPECT_FALSE(slot->loadFromDisk(&world));
    }
    EXPECT_TRUE(slot->m_incomplete);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to copy file: " + saved->getSlotFolder() + "/scenes/meadow.gen"), 1);

    // A copy larger than any cache the game reads is no copy the game made: refused
    // before a byte is copied, naming the file.
    const std::string huge = saved->getSlotFolder() + "/scenes/meadow.map";
    writeBytes(huge, "");
    // One byte over kMaxSceneCacheFileBytes, so it is refused on its size. The check below that no
    // live meadow.map exists shows nothing was copied.
    std::filesystem::resize_file(huge, kMaxSceneCacheFileBytes + 1); // sparse: takes no disk
    fixtures::clearErrorLog();
    EXPECT_FALSE(slot->loadFromDisk(&world));
    EXPECT_TRUE(slot->m_incomplete);
    EXPECT_EQ(fixtures::countInErrorLog("Cache copy of the save game refused: " + huge + " ("), 1)
        << fixtures::errorLog();
    EXPECT_FALSE(std::filesystem::exists(cache("meadow.map")));
    std::filesystem::remove(huge);
    // A named pipe among them is never opened: it is skipped, named.
    ASSERT_EQ(::mkfifo(huge.c_str(), 0600), 0);
    fixtures::clearErrorLog();
    slot->loadFromDisk(&world); // its outcome rests on the copies that are there
    EXPECT_EQ(fixtures::countInErrorLog("Cache copy of the save game is not a regular file, skipped: " + huge), 1)
        << fixtures::errorLog();
    std::filesystem::remove(huge);

    // So is a slot whose cache copies are gone.
    std::filesystem::remove_all(saved->getSlotFolder() + "/scenes");
    EXPECT_FALSE(slot->loadFromDisk(&world));
    EXPECT_TRUE(slot->m_incomplete);
    // The header pass does not need them.
    EXPECT_TRUE(slot->loadFromDisk(nullptr));
    EXPECT_FALSE(slot->m_incomplete);
}

TEST_F(SaveSlotTest, aDamagedCacheCopyIsNamedAsTheSlotsFile)
{
    // A loaded slot's caches are read in the live cache folder, but an error about a
    // damaged one names the slot's file, the one a player or maintainer looks for;
    // once the game has written a live file anew, an error about it names that file.
    environment.m_liveCacheFolder = getTempPath() + kLiveCacheFolder + "/"; // where the readers look
    std::filesystem::create_directories(environment.m_liveCacheFolder);
    const char* kNames[] = {"meadow_.1.2.srz", "simple.pat", "meadow.gen", "meadow.map"};
    for (const char* name : kNames)
        writeBytes(cache(name), "damaged");
    ASSERT_TRUE(makeSlot()->saveToDisk(true, world));
    ASSERT_TRUE(makeSlot()->loadFromDisk(&world));
    AWorldZone zone;
    zone.setName("meadow");
    auto readCache = [&](const std::string& name) {
        fixtures::clearErrorLog();
        if (name == "meadow_.1.2.srz")
            EXPECT_EQ(deserializeWS("meadow", ".1.2", "room.lvl"), nullptr);
        else if (name == "simple.pat")
            EXPECT_FALSE(APatternSet("simple").readCache(environment.m_liveCacheFolder));
        else if (name == "meadow.gen")
            EXPECT_FALSE(zone.getGenerator().deserialize());
        else
            EXPECT_FALSE(zone.m_map->deserializeMap());
        return fixtures::errorLog();
    };
    for (const char* name : kNames) {
        const std::string slotFile = prefs("slot1/scenes/") + name;
        std::string log = readCache(name);
        EXPECT_NE(log.find(slotFile), std::string::npos) << name << ": " << log;
        EXPECT_EQ(log.find(cache(name)), std::string::npos) << name << ": " << log;
        // Once the game has written the live file anew, an error about it names the live path
        // instead of the slot's copy.
        ASSERT_TRUE(writeFileAtomically(cache(name), "damaged")) << name;
        log = readCache(name);
        EXPECT_NE(log.find(cache(name)), std::string::npos) << name << ": " << log;
        EXPECT_EQ(log.find(slotFile), std::string::npos) << name << ": " << log;
    }
    std::filesystem::remove_all(environment.m_liveCacheFolder);
}

TEST_F(SaveSlotTest, aQuickSaveIsReportedOnEveryRead)
{
    const AnalyticsScope analytics;
    auto slot = makeSlot();
    ASSERT_TRUE(slot->saveToDisk(false, world));
    // Both the header-only read and the full load send a quick_save:1 event, so two reads make a
    // count of 2.
    ASSERT_TRUE(makeSlot()->loadFromDisk(nullptr));
    ASSERT_TRUE(makeSlot()->loadFromDisk(&world));
    EXPECT_EQ(analytics.count("quick_save:1"), 2);
    // A save made with true is not a quick save, so reading it adds no event and the count stays
    // 2.
    ASSERT_TRUE(slot->saveToDisk(true, world));
    ASSERT_TRUE(makeSlot()->loadFromDisk(nullptr));
    EXPECT_EQ(analytics.count("quick_save:1"), 2);
}

// [SECTION] Deleting and recovery

TEST_F(SaveSlotTest, deletingRemovesTheSlotAndWhatASwapLeft)
{
    auto slot = makeSlot();
    ASSERT_TRUE(slot->saveToDisk(true, world));
    // Copies named as a swap's temporary folder and as a previous save. A deletion has to remove
    // them along with the slot, and it leaves slot2 alone.
    std::filesystem::copy(slot->getSlotFolder(), prefs("slot1_tmp"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(slot->getSlotFolder(), prefs("slot1_old_20240101_120000"),
        std::filesystem::copy_options::recursive);
    auto other = makeSlot(2);
    ASSERT_TRUE(other->saveToDisk(true, world));
    EXPECT_TRUE(slot->deleteFromDisk());
    EXPECT_FALSE(slot->m_hasData);
    EXPECT_EQ(listNames(environment.m_preferenceFolder), (std::vector<std::string>{"slot2"}));
    EXPECT_FALSE(slot->recoverInterruptedSave());
    EXPECT_TRUE(makeSlot(2)->loadFromDisk(nullptr));
    // Deleting when nothing is on disk still returns true.
    EXPECT_TRUE(slot->deleteFromDisk()); // nothing left: still fine
}

TEST_F(SaveSlotTest, aDeletedSlotIsSyncedAway)
{
    // Until the preference folder is synced a power cut may bring a deleted slot
    // back; a sync that fails is logged, and the slot is gone all the same.
    struct Case { const char* what; bool syncFails; };
    for (const Case& c : {Case{"synced", false}, Case{"the sync fails", true}}) {
        auto slot = makeSlot();
        ASSERT_TRUE(slot->saveToDisk(true, world)) << c.what;
        fixtures::clearErrorLog();
        fixtures::FileCallFaultPlan plan;
        if (c.syncFails)
            plan.failingFolderSyncs = {environment.m_preferenceFolder};
        const fixtures::FileCallFaults faults(plan);
        EXPECT_TRUE(slot->deleteFromDisk()) << c.what;
        // The preference folder is synced even when that sync is told to fail. The slot is gone
        // either way, and only the failed sync is logged.
        EXPECT_TRUE(faults.wasSynced(environment.m_preferenceFolder)) << c.what;
        EXPECT_EQ(listNames(environment.m_preferenceFolder), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog("Failed to sync the deletion of save slot slot1"), c.syncFails ? 1 : 0)
            << c.what;
    }
}

// Every entry under a folder, with the bytes of each file, in a fixed order.
std::vector<std::string> folderContents(const std::string& folder)
{
    std::vector<std::string> contents;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const std::string path = entry.path().string().substr(folder.size());
        // Links are checked first, because is_regular_file follows a link. A linked folder is
        // listed as a link, since the recursive iterator does not enter it by default, so a link
        // and its target's bytes are told apart.
        contents.push_back(entry.is_symlink() ? path + " -> link"
                : entry.is_regular_file()     ? path + " = " + readBytes(entry.path().string())
                                              : path + "/");
    }
    // Sorted, because the directory iterator gives no fixed order.
    std::sort(contents.begin(), contents.end());
    return contents;
}

TEST_F(SaveSlotTest, startUpRemovesWhatADeletionCutShortLeft)
{
    // A deletion removes the save file first and then the folder; cut short by a
    // power loss it leaves the folder with some of the cache copies. Start-up
    // removes such a folder (and never puts back a save beside it: the player
    // deleted the slot), but only when nothing but the game's files are in it.
    for (const char* name : {"meadow.gen", "meadow.map", "meadow_.1.2.srz", "simple.pat"})
        writeBytes(cache(name), name);
    ASSERT_TRUE(makeSlot()->saveToDisk(true, world));
    const std::string saved = folder.path() + "saved";
    // A whole saved slot is kept aside; each case copies it back as slot1 and then removes its
    // save file, as a deletion does first.
    std::filesystem::rename(prefs("slot1"), saved);
    const std::string scenes = prefs("slot1/scenes/");
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void()> cut; // what the deletion removed, or what else is in the folder
        bool removed;
    };
    const Case kCases[] = {
        {"only the file gone", [] {}, true},
        {"some copies gone", [&] {
             fs::remove(scenes + "meadow.gen");
             fs::remove(scenes + "simple.pat");
         }, true},
        {"every copy gone", [&] { fs::remove_all(scenes); fs::create_directory(scenes); }, true},
        {"only the slot folder left", [&] { fs::remove_all(scenes); }, true},
        {"a copy's temporary among the copies", [&] { writeBytes(scenes + "meadow.gen.Ab3dE9", "part"); }, true},
        {"a whole previous save beside it", [&] {
             // Even a whole previous save is removed along with the folder, because a deleted slot
             // is never put back.
             fs::copy(saved, prefs("slot1_old_20240101_120000"), fs::copy_options::recursive);
         }, true},
        {"a file of the player's own", [&] { writeBytes(prefs("slot1/notes.txt"), "mine"); }, false},
        {"a hidden file", [&] { writeBytes(prefs("slot1/.keep"), ""); }, false},
        {"another kind of file among the copies", [&] { writeBytes(scenes + "meadow.txt", "mine"); }, false},
        {"a folder among the copies", [&] { fs::create_directory(scenes + "more"); }, false},
        {"a link among the copies", [&] {
             fs::remove(scenes + "meadow.gen");
             fs::create_symlink(saved + "/scenes/meadow.gen", scenes + "meadow.gen");
         }, false},
        {"the copies' folder a link", [&] {
             fs::remove_all(scenes);
             fs::create_directory_symlink(saved + "/scenes", prefs("slot1/scenes"));
         }, false},
        {"a folder where the file was", [&] { fs::create_directory(prefs("slot1/savedata.sav")); }, false},
    };
    for (const Case& c : kCases) {
        for (const std::string& name : listNames(environment.m_preferenceFolder))
            fs::remove_all(prefs(name));
        fs::copy(saved, prefs("slot1"), fs::copy_options::recursive);
        // The deletion's first step: the save file is gone, while the folder and its copies are
        // still there.
        ASSERT_TRUE(fs::remove(prefs("slot1/savedata.sav"))) << c.what;
        c.cut();
        // Taken before start-up, so a kept folder can be compared byte for byte with what it was.
        const std::vector<std::string> before = folderContents(environment.m_preferenceFolder);
        fixtures::clearErrorLog();
        auto slot = makeSlot();
        EXPECT_FALSE(slot->recoverInterruptedSave()) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog("Removed what was left of save slot slot1"), c.removed ? 1 : 0)
            << c.what << ": " << fixtures::errorLog();
        if (c.removed)
            EXPECT_EQ(listNames(environment.m_preferenceFolder), std::vector<std::string>{}) << c.what;
        else
            EXPECT_EQ(folderContents(environment.m_preferenceFolder), before) << c.what;
        // Whether removed or kept, the slot loads as having no save.
        EXPECT_FALSE(slot->loadFromDisk(nullptr)) << c.what;
        EXPECT_FALSE(slot->m_hasData) << c.what;
    }
}

TEST_F(SaveSlotTest, startUpRemovesWhatAMoveKilledOnItsWayLeftBesideTheSlot)
{
    auto slot = makeSlot();
    ASSERT_TRUE(slot->saveToDisk(true, world));
    // A move of a file to the slot's name across file systems, killed while its
    // copy is synced, leaves a temporary beside the slot.
    writeBytes(folder.path() + "moved", "file");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // EXDEV makes the move copy across file systems, and the kill during the file sync leaves
        // that copy's temporary beside slot1.
        const fixtures::FileCallFaults faults({.renameNoReplaceError = EXDEV, .killAtFileSync = true});
        moveFile(folder.path() + "moved", prefs("slot1"));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    // Two names: slot1 and the killed move's temporary.
    ASSERT_EQ(listNames(environment.m_preferenceFolder).size(), 2u);
    // The same beside the previous-save names, and names that only look alike.
    for (const char* name : {"slot1_old_20240101_120000.x1Y2z3", "slot1_old_20240101_120000_2.Q9w8E7", "slot1.txt",
             "slot1.Ab3dE9x", "slot2.Ab3dE9", "slot1_tmp.Ab3dE9"})
        writeBytes(prefs(name), "x");

    EXPECT_FALSE(makeSlot()->recoverInterruptedSave());
    // The killed move's temporary and the two previous-save temporaries are gone. Names with a
    // different stem, a non-matching suffix or another slot's prefix stay.
    EXPECT_EQ(listNames(environment.m_preferenceFolder),
        (std::vector<std::string>{"slot1", "slot1.Ab3dE9x", "slot1.txt", "slot1_tmp.Ab3dE9", "slot2.Ab3dE9"}));
    auto loaded = makeSlot();
    EXPECT_TRUE(loaded->loadFromDisk(nullptr));
}

TEST_F(SaveSlotTest, startUpPutsBackASlotWhoseSwapWasCutShort)
{
    // Three saves whose scene names tell them apart.
    std::map<std::string, std::string> saved;
    // Three saves, each copied aside as a template, so the cases can place any of them under a
    // swap's names.
    for (const char* scene : {".1.1", ".2.2", ".3.3"}) {
        world.state.m_sceneName = scene;
        auto slot = makeSlot();
        ASSERT_TRUE(slot->saveToDisk(true, world));
        const std::string copy = folder.path() + "copy" + scene;
        std::filesystem::copy(slot->getSlotFolder(), copy, std::filesystem::copy_options::recursive);
        saved[scene] = copy;
    }
    std::filesystem::remove_all(prefs("slot1"));
    // Copies a saved slot under the given name. With whole false its save file is removed, so that
    // name counts as not whole.
    auto place = [&](const char* scene, const std::string& as, bool whole = true) {
        std::filesystem::copy(saved.at(scene), prefs(as), std::filesystem::copy_options::recursive);
        if (!whole)
            std::filesystem::remove(prefs(as) + "/savedata.sav");
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool recovers;
        const char* expected; // the scene of the slot after start-up; null for none
    };
    const Case cases[] = {
        {"between the two moves", [&] { place(".1.1", "slot1_old_20240101_120000"); place(".2.2", "slot1_tmp"); }, true, ".2.2"},
        {"first save before its move", [&] { place(".2.2", "slot1_tmp"); }, true, ".2.2"},
        {"temporary folder not whole", [&] { place(".1.1", "slot1_old_20240101_120000"); place(".2.2", "slot1_tmp", false); }, true, ".1.1"},
        {"newest previous save", [&] {
             place(".1.1", "slot1_old_20240101_120000");
             place(".3.3", "slot1_old_20240101_120000_2");
             place(".2.2", "slot1_old_20231231_235959");
         }, true, ".3.3"},
        {"newest previous save not whole", [&] {
             place(".1.1", "slot1_old_20240101_120000");
             place(".3.3", "slot1_old_20240102_120000", false);
         }, true, ".1.1"},
        {"slot in place", [&] { place(".1.1", "slot1"); place(".2.2", "slot1_tmp"); }, false, ".1.1"},
        {"first save cut short", [&] { place(".2.2", "slot1_tmp", false); }, false, nullptr},
        {"only a previous save, not whole", [&] { place(".1.1", "slot1_old_20240101_120000", false); }, false, nullptr},
        {"nothing", [] {}, false, nullptr},
    };
    for (const Case& c : cases) {
        for (const std::string& name : listNames(environment.m_preferenceFolder))
            std::filesystem::remove_all(prefs(name));
        c.arrange();
        fixtures::clearErrorLog();
        auto slot = makeSlot();
        const bool recovered = slot->recoverInterruptedSave();
        EXPECT_EQ(recovered, c.recovers) << c.what;
        EXPECT_EQ(fixtures::countInErrorLog("Recovered save slot slot1"), recovered ? 1 : 0) << c.what;
        // A recovered or kept save loads with the world. Where nothing was whole, the load finds
        // no save and reports no damage.
        EXPECT_EQ(slot->loadFromDisk(&world), c.expected != nullptr) << c.what;
        EXPECT_FALSE(slot->m_incomplete) << c.what;
        if (c.expected != nullptr) {
            EXPECT_EQ(slot->m_sceneName, c.expected) << c.what;
        }
        // Whatever the swap left beside the slot is gone, also when nothing in it
        // was whole enough to put back.
        EXPECT_EQ(listNames(environment.m_preferenceFolder),
            c.expected != nullptr ? std::vector<std::string>{"slot1"} : std::vector<std::string>{})
            << c.what;
    }
}

// [SECTION] Solved scenes and texts

TEST_F(SaveSlotTest, solvedScenesAreKeptByBaseName)
{
    const AnalyticsScope analytics;
    auto slot = makeSlot();
    // An empty name is ignored. The two paths reduce to the same base name "room_a", with either
    // separator and the extension dropped, so one event is sent and two scenes are held.
    slot->markSceneSolved("");
    slot->markSceneSolved("data/world/meadow/rooms/room_a.lvl");
    slot->markSceneSolved("data\\world\\meadow\\room_a.lvl");
    slot->markSceneSolved("room_b");
    EXPECT_EQ(analytics.count("solved:room_a"), 1);
    EXPECT_EQ(analytics.count("solved:room_b"), 1);
    EXPECT_EQ(slot->copySolvedScenes().size(), 2u);
    EXPECT_TRUE(slot->isSceneSolved("x/y/room_a.lvl"));
    EXPECT_TRUE(slot->isSceneSolved("x\\y\\room_b.lvl"));
    EXPECT_FALSE(slot->isSceneSolved("room_c.lvl"));
    // hasSolvedScene takes the stored base name, so "room_a.lvl" is not found, while isSceneSolved
    // reduces its path first.
    EXPECT_TRUE(slot->hasSolvedScene("room_a"));
    EXPECT_FALSE(slot->hasSolvedScene("room_a.lvl"));

    slot->markTextSolved("");
    slot->markTextSolved("story_1");
    // Marking the same text twice keeps one entry, and texts send no solved event.
    slot->markTextSolved("story_1");
    EXPECT_TRUE(slot->isTextSolved("story_1"));
    EXPECT_FALSE(slot->isTextSolved(""));
    EXPECT_EQ(slot->copySolvedTexts().size(), 1u);
    EXPECT_EQ(analytics.count("solved:story_1"), 0);
    const int64_t now = getCalendarTime();
    // The text's time comes from the calendar clock, not from the analytics clock fixed at
    // 1700000000.
    EXPECT_LE(std::abs(slot->copySolvedTexts().at("story_1").m_time - now), 5);
}

} // namespace
