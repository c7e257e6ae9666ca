// Action scripts: splitting a script and its arguments, parsing one piece, one
// command at a time with the parser's removal at the end, unknown and malformed
// commands (each logged), the two commands that act at once ("open", "gates"), the
// registry's factory, and a parser written to the scene cache mid-script and read
// back: it finds its objects by name ("avatar" included) and goes on from the
// command it was running, and a running spawn from the objects it had placed,
// instead of doing again what was done (an older record without that progress
// restarts the running command).
#include "objects/action_parser.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "objects/action_cmd.h"
#include "objects/action_cmd_clear.h"
#include "objects/action_cmd_clear_path.h"
#include "objects/action_cmd_path_obj.h"
#include "objects/action_cmd_registry.h"
#include "objects/action_cmd_spawn_obj.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One frame at 60 frames per second. Every update in these tests advances by this step.
constexpr float kStep = 1.0f / 60.0f;
// Scene creates this folder and removes it when destroyed, so the descriptors it writes stay
// within one test.
constexpr const char* kDescFolder = "action_parser_desc/";

// An object that records the messages it gets, with their senders.
class Listener : public AGameObject {
public:
    // Stores the segment's message sender at the moment of delivery, or nullptr outside a segment,
    // so tests can tell the context from other senders.
    void onMessage(int32_t code) override
    {
        codes.push_back(code);
        senders.push_back(m_segment != nullptr ? m_segment->getMessageSender() : nullptr);
    }
    // Accepts every request and keeps its sender and code.
    bool request(AGameObject* sender, int32_t code, int32_t /*argument*/) override
    {
        requests.emplace_back(sender, code);
        return true;
    }
    std::vector<int32_t> codes;
    std::vector<AGameObject*> senders;
    std::vector<std::pair<AGameObject*, int32_t>> requests;
};

// A scene with a registry, a descriptor folder of its own ("thing": a plain static
// object), a named context and a few named listeners.
struct Scene {
    // Declared before segment, so both services exist while the segment is built and are destroyed
    // only after it.
    XKServiceScope<AActionCmdRegistry> registry;
    XKServiceScope<AObjectDescManager> descriptors{kDescFolder};
    std::unique_ptr<AWorldSegment> segment = std::make_unique<AWorldSegment>(77);
    Listener* context = nullptr;

    Scene()
    {
        std::filesystem::create_directories(kDescFolder);
        // "thing" is the static object that spawn commands place. "gate" is a dynamic trigger with
        // no height.
        fixtures::writeText(std::string(kDescFolder) + "thing.ohh",
            "class=ASlopeBlocker\ntype=static\ncoll_type=kStatic\ncoll_radius=10\ncoll_height=10\naabb_radius=10\n");
        fixtures::writeText(std::string(kDescFolder) + "gate.ohh",
            "class=ATriggerPoint\ntype=dynamic\ncoll_type=kTrigger\ncoll_radius=10\naabb_radius=10\n");
        segment->setRect({-4096.0f, -4096.0f, 4096.0f, 4096.0f});
        // One area value is reused. Meadow keeps field's kind and its 200 by 100 half sizes, and
        // only its centre and name change. The gates test still finds field's gate at (500, 0).
        ANamedArea area;
        area.m_kind = kAreaEllipse;
        area.m_centre = {500.0f, 0.0f};
        area.m_halfWidth = 200.0f;
        area.m_halfHeight = 100.0f;
        area.m_name = "field";
        segment->addNamedArea(area);
        area.m_centre = {-500.0f, 300.0f};
        area.m_name = "meadow";
        segment->addNamedArea(area);
        context = addListener("context", {0.0f, 0.0f});
        // Cleared after setup, so each test counts only the log lines its own actions write.
        fixtures::clearErrorLog();
    }
    ~Scene() { std::filesystem::remove_all(kDescFolder); }

    // Listeners join as static objects under their names, which is how "open" finds them.
    Listener* addListener(const std::string& name, glm::vec2 at)
    {
        auto* listener = new Listener();
        listener->setName(name);
        listener->setPosition({at.x, at.y, 0.0f});
        segment->addStaticObject(listener, true);
        return listener;
    }
    // The segment owns the parser, which is queued here and joins only at the next update.
    AActionParser* run(const std::string& script, AGameObject* activator = nullptr)
    {
        auto* parser = new AActionParser(script, context, activator);
        segment->addLogicObject(parser);
        return parser;
    }
    size_t staticCount() const { return segment->getStaticObjects().size(); }
};

// Serializes a parser into compressed bytes. Tests read these back field by field or feed them to
// deserialize.
std::string serialized(const AActionParser& parser)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    EXPECT_TRUE(parser.serialize(writer));
    writer.finish();
    return out.str();
}

} // namespace

// [SECTION] Splitting and parsing

TEST(ActionParser, splitsAtSeparatorsDroppingEmptyPiecesAndKeepingBlanks)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // Empty pieces, including the whole empty text, are dropped. Blanks after a ';' stay part of
    // the next piece.
    const Case kCases[] = {
        {"", {}},
        {";;;", {}},
        {"open(a)", {"open(a)"}},
        {"open(a);;open(b);", {"open(a)", "open(b)"}},
        {";open(a); open(b)", {"open(a)", " open(b)"}},
        {"clear_path(a,b);spawn_obj(b,tree)", {"clear_path(a,b)", "spawn_obj(b,tree)"}},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> pieces;
        splitActionText(c.text, ';', pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    std::vector<std::string> args;
    // Arguments split at ',' by the same rules: empty arguments are dropped and " tree " keeps its
    // blanks.
    splitActionArguments(",area,, tree ,", args);
    EXPECT_EQ(args, (std::vector<std::string>{"area", " tree "}));
}

TEST(ActionParser, readsCountsFromLeadingNumbersAndLogsTextThatIsNone)
{
    struct Case {
        const char* text;
        int32_t integer;
        float real;
        bool logged;
    };
    // Both readers take a leading number and ignore the text after it. The integer reader
    // truncates 0.25 to 0 and saturates 99999999999 at INT32_MAX. Text with no leading number,
    // including "nan" and the empty text, gives 0 and logs once per reader, so two lines per case.
    const Case kCases[] = {
        {"12", 12, 12.0f, false},
        {" 7 trees", 7, 7.0f, false},
        {"0.25", 0, 0.25f, false},
        {"-3", -3, -3.0f, false},
        {"99999999999", INT32_MAX, 99999999999.0f, false},
        {"many", 0, 0.0f, true},
        {"", 0, 0.0f, true},
        {"nan", 0, 0.0f, true},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        EXPECT_EQ(readActionInt(c.text, "spawn_obj_nr"), c.integer) << c.text;
        EXPECT_FLOAT_EQ(readActionFloat(c.text, "spawn_obj"), c.real) << c.text;
        EXPECT_EQ(fixtures::countInErrorLog("is not a number, 0 used"), c.logged ? 2 : 0) << c.text;
    }
}

TEST(ActionParser, piecesGiveTheirArgumentsUpToTheLastParenthesis)
{
    Scene scene;
    Listener* plain = scene.addListener("door", {10.0f, 0.0f});
    Listener* nested = scene.addListener("door(2)", {20.0f, 0.0f});
    Listener* unclosed = scene.addListener("gap", {30.0f, 0.0f});
    Listener* withComma = scene.addListener("a,b", {40.0f, 0.0f});
    struct Case {
        const char* piece;
        Listener* opened;
        bool logsMissingParenthesis;
    };
    // The argument runs from the first "(" to the last ")", so "door(2)" stays whole. Without a
    // ")" the rest of the piece is used and one line is logged. For open, a comma stays in the
    // name.
    const Case kCases[] = {
        {"open(door)", plain, false},
        {"open(door(2))", nested, false},
        {"open(gap", unclosed, true},
        {"open(a,b)", withComma, false},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        c.opened->codes.clear();
        // Built directly from the piece, so no segment update is needed. The message's sender is
        // the context.
        std::unique_ptr<AActionCmd> command = AActionParser::createCommand(c.piece, scene.context, nullptr);
        ASSERT_NE(command, nullptr) << c.piece;
        EXPECT_EQ(command->m_code, kActionOpen);
        EXPECT_TRUE(command->update(kStep)) << "open finishes at once";
        EXPECT_EQ(c.opened->codes, std::vector<int32_t>{kActionMessageOpen}) << c.piece;
        EXPECT_EQ(c.opened->senders.back(), scene.context);
        EXPECT_EQ(fixtures::countInErrorLog("Action argument is missing closing ).\n"), c.logsMissingParenthesis ? 1 : 0)
            << c.piece;
    }
}

TEST(ActionParser, namesThatAreNoCommandGiveNoCommandAndAreLogged)
{
    Scene scene;
    // The name must match a command exactly. A leading blank, no "(" before the arguments, a
    // different case, an empty name, an unknown word and a trailing blank all give nullptr and log
    // once.
    for (const char* piece : {" open(door)", "opendoor", "Open(door)", "(door)", "bogus(1)", "open "}) {
        fixtures::clearErrorLog();
        EXPECT_EQ(AActionParser::createCommand(piece, scene.context, nullptr), nullptr) << piece;
        EXPECT_EQ(fixtures::countInErrorLog("Unknown action command"), 1) << piece;
    }
    // A bare command name is a command with empty arguments.
    std::unique_ptr<AActionCmd> bare = AActionParser::createCommand("clear", scene.context, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->m_code, kActionClear);
}

TEST(ActionParser, registryMakesTheClassOfEachCodeWithItsKind)
{
    Scene scene;
    struct Case {
        int32_t code;
        bool (*isClass)(const AActionCmd*);
    };
    // Codes that share a class: both clear codes use AActionCmdClear, both path-carving codes use
    // AActionCmdClearPath, and both spawn codes use AActionCmdSpawnObj.
    const Case kCases[] = {
        {kActionClear, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdClear*>(c) != nullptr; }},
        {kActionClearAll, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdClear*>(c) != nullptr; }},
        {kActionClearPath, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdClearPath*>(c) != nullptr; }},
        {kActionClearPathFind,
            [](const AActionCmd* c) { return dynamic_cast<const AActionCmdClearPath*>(c) != nullptr; }},
        {kActionOpen, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdOpen*>(c) != nullptr; }},
        {kActionGates, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdSpawnGate*>(c) != nullptr; }},
        {kActionSpawnObj, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdSpawnObj*>(c) != nullptr; }},
        {kActionSpawnObjNr,
            [](const AActionCmd* c) { return dynamic_cast<const AActionCmdSpawnObj*>(c) != nullptr; }},
        {kActionPathObj, [](const AActionCmd* c) { return dynamic_cast<const AActionCmdPathObj*>(c) != nullptr; }},
    };
    for (const Case& c : kCases) {
        std::unique_ptr<AActionCmd> command = AActionCmdRegistry::createCommand(c.code, "", scene.context, nullptr);
        ASSERT_NE(command, nullptr) << c.code;
        EXPECT_TRUE(c.isClass(command.get())) << c.code;
        EXPECT_EQ(command->m_code, c.code) << "initialised at once";
        EXPECT_EQ(command->m_context, scene.context);
    }
    // Codes between and around the listed ones, including 0 and negatives, give no command.
    for (int32_t code : {0, 5, 11, 23, 31, -1})
        EXPECT_EQ(AActionCmdRegistry::createCommand(code, "", scene.context, nullptr), nullptr) << code;
    // The kinds show in what the commands count: by area or by count.
    std::unique_ptr<AActionCmd> byArea = AActionCmdRegistry::createCommand(kActionSpawnObj, "field,thing", scene.context,
        nullptr);
    std::unique_ptr<AActionCmd> byCount = AActionCmdRegistry::createCommand(kActionSpawnObjNr, "field,thing",
        scene.context, nullptr);
    // By area: int(200 × π × 100 × 0.00015) = int(9.42) = 9. By count with no number argument
    // gives 1.
    EXPECT_EQ(static_cast<AActionCmdSpawnObj*>(byArea.get())->getTargetCount(), 9); // 200 x pi x 100 x 0.00015
    EXPECT_EQ(static_cast<AActionCmdSpawnObj*>(byCount.get())->getTargetCount(), 1);
}

// [SECTION] Running a script

TEST(ActionParser, runsOneCommandPerFrameAndRemovesItselfAfterTheLast)
{
    Scene scene;
    Listener* first = scene.addListener("first", {10.0f, 0.0f});
    Listener* second = scene.addListener("second", {20.0f, 0.0f});
    // The empty piece between the ";;" is dropped at splitting, so the two opens take two updates
    // with no idle frame between them.
    AActionParser* parser = scene.run("open(first);;open(second);");
    // Not yet part of the segment: addLogicObject only queues it.
    EXPECT_EQ(parser->m_segment, nullptr) << "queued until the next update";
    scene.segment->update(kStep);
    ASSERT_EQ(scene.segment->getLogicObjects().size(), 1u);
    EXPECT_EQ(parser->m_segment, scene.segment.get());
    EXPECT_EQ(first->codes, std::vector<int32_t>{kActionMessageOpen});
    EXPECT_TRUE(second->codes.empty());
    scene.segment->update(kStep);
    EXPECT_EQ(second->codes, std::vector<int32_t>{kActionMessageOpen});
    EXPECT_TRUE(parser->isFinished());
    // The parser is finished after the second update but stays listed until the third update
    // removes it.
    EXPECT_EQ(scene.segment->getLogicObjects().size(), 1u) << "removal is queued, not done in the frame";
    scene.segment->update(kStep);
    EXPECT_EQ(scene.segment->getLogicObjects().size(), 0u);
    // No message is sent twice, whether while finishing or during removal.
    EXPECT_EQ(first->codes.size(), 1u);
    EXPECT_EQ(second->codes.size(), 1u);
}

TEST(ActionParser, aSingleOpenActsAndQueuesTheRemovalInTheFirstFrame)
{
    Scene scene;
    Listener* door = scene.addListener("door", {10.0f, 0.0f});
    // A one-piece script acts in the first update and is gone after the second.
    scene.run("open(door)");
    scene.segment->update(kStep);
    EXPECT_EQ(door->codes, std::vector<int32_t>{kActionMessageOpen});
    scene.segment->update(kStep);
    EXPECT_EQ(scene.segment->getLogicObjects().size(), 0u);
}

TEST(ActionParser, skipsUnknownPiecesOnePerFrameAndLogsEach)
{
    Scene scene;
    Listener* a = scene.addListener("a", {10.0f, 0.0f});
    Listener* b = scene.addListener("b", {20.0f, 0.0f});
    Listener* c = scene.addListener("c", {30.0f, 0.0f});
    // The blank after the first ';' turns " open(b)" into an unknown name. Unknown pieces stay in
    // the command list and still use one frame each, so four updates finish the four pieces.
    AActionParser* parser = scene.run("open(a); open(b);bogus;open(c)");
    ASSERT_EQ(parser->getCommands().size(), 4u);
    for (int frame = 0; frame < 4; ++frame)
        scene.segment->update(kStep);
    EXPECT_EQ(a->codes.size(), 1u);
    EXPECT_TRUE(b->codes.empty()) << "the blank makes ' open' a name that is no command";
    EXPECT_EQ(c->codes.size(), 1u);
    EXPECT_EQ(fixtures::countInErrorLog("Unknown action command ' open'"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("Unknown action command 'bogus'"), 1);
    EXPECT_TRUE(parser->isFinished());
}

TEST(ActionParser, aCommandRunsUntilItIsFinished)
{
    Scene scene;
    Listener* after = scene.addListener("after", {10.0f, 0.0f});
    scene.run("spawn_obj_nr(field,thing,4);open(after)");
    // The spawn's own clock: progress 0.5 per second, in single precision.
    int spawnFrames = 0;
    for (float progress = 0.0f; progress < 1.0f; ++spawnFrames)
        progress = std::min(progress + kSpawnRate * kStep, 1.0f);
    int frames = 0;
    while (after->codes.empty() && frames < 1000) {
        scene.segment->update(kStep);
        ++frames;
    }
    // The spawn runs for spawnFrames updates. The open runs in the update after it ends, giving
    // spawnFrames + 1.
    EXPECT_EQ(frames, spawnFrames + 1) << "two seconds of spawning, then the open in the next frame";
    scene.segment->update(kStep);
    // Counted after one further update.
    EXPECT_EQ(scene.staticCount(), 2u + 4u) << "context, listener and four spawned objects";
}

TEST(ActionParser, gatesLinksTwoGatesOrLogsTooFewArguments)
{
    Scene scene;
    scene.run("gates(field,meadow)");
    // After two updates each area's centre holds one dynamic gate, field first and then meadow.
    scene.segment->update(kStep);
    scene.segment->update(kStep);
    const AGameObjectList& dynamic = scene.segment->getDynamicObjects();
    ASSERT_EQ(dynamic.size(), 2u);
    EXPECT_EQ(glm::vec2(dynamic[0]->m_position), glm::vec2(500.0f, 0.0f));
    EXPECT_EQ(glm::vec2(dynamic[1]->m_position), glm::vec2(-500.0f, 300.0f));

    // Fewer than two arguments logs one line in the first update.
    for (const char* script : {"gates(field)", "gates()"}) {
        fixtures::clearErrorLog();
        scene.run(script);
        scene.segment->update(kStep);
        EXPECT_EQ(fixtures::countInErrorLog("Wrong nr of arguments in AActionCmdSpawnGate\n"), 1) << script;
    }
    // One missing area means no gate at all, not even one at field.
    scene.run("gates(field,nowhere)");
    scene.segment->update(kStep);
    scene.segment->update(kStep);
    EXPECT_EQ(scene.segment->getDynamicObjects().size(), 2u) << "a missing area adds no gate";
}

// [SECTION] The scene cache

TEST(ActionParser, writesScriptNamesAndTheRunningCommand)
{
    Scene scene;
    AAvatar avatar;
    avatar.setName("avatar");
    // A fresh parser writes its first command, index 0, with progress 0.
    AActionParser parser("open(x);open(y)", scene.context, &avatar);
    const std::string bytes = serialized(parser);
    std::istringstream in(bytes);
    InflateReader reader(in);
    std::string actions, context, activator;
    // Set to 99 so that a value the read did not fill shows up.
    uint32_t index = 99;
    uint32_t progress = 99;
    ASSERT_TRUE(reader.readString(actions) && reader.readString(context) && reader.readString(activator) &&
        reader.readValue(index) && reader.readValue(progress));
    EXPECT_EQ(actions, "open(x);open(y)");
    EXPECT_EQ(context, "context");
    EXPECT_EQ(activator, "avatar");
    EXPECT_EQ(index, 0u | kActionProgressFollows) << "the first command, its progress following";
    EXPECT_EQ(progress, 0u);

    // Without objects the names are empty; an unnamed context gets its made-up name.
    AActionParser bare("open(x)", nullptr, nullptr);
    std::istringstream bareIn(serialized(bare));
    InflateReader bareReader(bareIn);
    ASSERT_TRUE(bareReader.readString(actions) && bareReader.readString(context) && bareReader.readString(activator));
    EXPECT_EQ(context, "");
    EXPECT_EQ(activator, "");
    Listener unnamed;
    unnamed.m_classId = 1003;
    unnamed.setPosition({-2048.7f, 517.2f, 0.0f});
    // Constructing the parser names an unnamed context. With class 1003 at (-2048.7, 517.2) the
    // name is "ou_1003_2048_517".
    AActionParser madeUp("open(x)", &unnamed, nullptr);
    EXPECT_STREQ(unnamed.getName(), "ou_1003_2048_517");
}

// Where the objects of class `classId` stand, in list order.
std::vector<glm::vec2> placesOf(const AWorldSegment& segment, int32_t classId)
{
    // Keeps the static list order, so comparing two results also compares the order of placement.
    std::vector<glm::vec2> places;
    for (const AGameObject* object : segment.getStaticObjects().objects()) {
        if (object->m_classId == classId)
            places.emplace_back(object->m_position.x, object->m_position.y);
    }
    return places;
}

// The bytes of a record made by hand: with a progress word, the index carries its
// flag; without one (as written before the progress was kept) it does not.
std::string recordOf(const std::string& actions, const std::string& context, const std::string& activator,
    uint32_t index, const uint32_t* progress)
{
    std::ostringstream out;
    DeflateWriter writer(out);
    writer.writeString(actions);
    writer.writeString(context);
    writer.writeString(activator);
    // The flag on the index tells the reader that a progress word follows. A record without
    // progress leaves the index bare.
    writer.writeValue(progress != nullptr ? index | kActionProgressFollows : index);
    if (progress != nullptr)
        writer.writeValue(*progress);
    writer.finish();
    return out.str();
}

TEST(ActionParser, aRestoredScriptGoesOnFromTheCommandItWasRunning)
{
    // Three spawned objects, an open and two more objects. Used both straight through and cut at
    // several frames.
    const std::string script = "spawn_obj_nr(field,thing,3);open(door);spawn_obj_nr(field,thing,2)";
    // The script run through without a break: where its five objects stand.
    std::vector<glm::vec2> uninterrupted;
    {
        Scene scene;
        scene.addListener("door", {10.0f, 0.0f});
        scene.run(script);
        // 400 updates are enough for both spawns to end, giving the reference five places.
        for (int frame = 0; frame < 400; ++frame)
            scene.segment->update(kStep);
        uninterrupted = placesOf(*scene.segment, kClassIdASlopeBlocker);
        ASSERT_EQ(uninterrupted.size(), 5u);
    }
    enum class Record { kWritten, kOlder, kProgressPastTheCount };
    struct Case {
        const char* what;
        int frames;           // before the scene is written
        size_t index;         // the command running then
        size_t spawnedBefore; // objects in the scene then
        Record record;
        size_t spawnedAfter;  // objects once the restored script has ended
        size_t opens;         // messages the door gets after the read
    };
    // After 60 frames the first spawn has placed 1 of 3, so resuming gives 5 in all and the door
    // still gets its open. After 200 frames, 3 + 1 are placed and the open is done. Resuming from
    // the record gives 5, an older record restarts the spawn (4 + 2 = 6), and a progress of 99
    // adds nothing (4).
    const Case cases[] = {
        // The first spawn (2 s) has placed one of its three objects.
        {"one of the first spawn's three placed", 60, 0, 1, Record::kWritten, 5, 1},
        // The first spawn and the open are done; the second has placed one of two.
        {"one of the second spawn's two placed", 200, 2, 4, Record::kWritten, 5, 0},
        // An older record keeps no progress: the running spawn starts afresh.
        {"an older record, one of two placed", 200, 2, 4, Record::kOlder, 6, 0},
        // A damaged progress counts as all of the spawn's objects placed.
        {"a progress beyond the spawn's count", 200, 2, 4, Record::kProgressPastTheCount, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the scene, so it is destroyed after the segment that points at it.
        AAvatar avatar; // outlives the scene, which points at it
        Scene scene;
        avatar.setName("avatar");
        // Lets the restored parser resolve the activator name "avatar". It is reset before the
        // scene ends.
        scene.segment->m_avatar = &avatar;
        Listener* door = scene.addListener("door", {10.0f, 0.0f});
        AActionParser* parser = scene.run(script, &avatar);
        for (int frame = 0; frame < c.frames; ++frame)
            scene.segment->update(kStep);
        ASSERT_EQ(parser->getCurrentIndex(), c.index);
        ASSERT_EQ(placesOf(*scene.segment, kClassIdASlopeBlocker).size(), c.spawnedBefore);
        // Above both spawn counts, 3 and 2.
        const uint32_t pastTheCount = 99;
        // Only a record the parser wrote itself is tested against the reference places. The
        // hand-made records take the running index from the case.
        const std::string bytes = c.record == Record::kWritten ? serialized(*parser)
            : recordOf(script, "context", "avatar", static_cast<uint32_t>(c.index),
                  c.record == Record::kOlder ? nullptr : &pastTheCount);

        // The scene is read back: the same objects, a new parser read from the bytes.
        std::istringstream in(bytes);
        InflateReader reader(in);
        auto* restored = new AActionParser();
        ASSERT_TRUE(restored->deserialize(reader));
        EXPECT_FALSE(reader.hasFailed());
        EXPECT_EQ(restored->m_logicClassId, kLogicClassActionParser);
        // The written parser is removed and the restored one added to the same segment. Its
        // objects stay, so the names in the record resolve against them.
        scene.segment->removeLogicObject(parser);
        scene.segment->addLogicObject(restored);
        door->codes.clear();
        // Looked at while it is alive: the segment deletes it after its last command.
        for (int frame = 0; frame < 400 && !restored->isFinished(); ++frame)
            scene.segment->update(kStep);
        ASSERT_TRUE(restored->isFinished());
        EXPECT_EQ(restored->m_context, scene.context);
        EXPECT_EQ(restored->m_activator, &avatar) << "\"avatar\" is the segment's avatar";
        // This update performs the queued removal, after which no logic object is left.
        scene.segment->update(kStep);
        EXPECT_EQ(door->codes.size(), c.opens) << "an open is sent once over the whole script";
        const std::vector<glm::vec2> places = placesOf(*scene.segment, kClassIdASlopeBlocker);
        EXPECT_EQ(places.size(), c.spawnedAfter);
        if (c.record == Record::kWritten) {
            EXPECT_EQ(places, uninterrupted) << "the objects stand where an uninterrupted run puts them";
        }
        EXPECT_EQ(scene.segment->getLogicObjects().size(), 0u);
        scene.segment->m_avatar = nullptr;
    }
}

TEST(ActionParser, aRestoredScriptWithoutItsContextLogsAndEnds)
{
    Scene scene;
    std::ostringstream out;
    {
        DeflateWriter writer(out);
        writer.writeString("open(context);open(context)");
        writer.writeString("gone");
        writer.writeString("nobody");
        // No progress flag on the index, so no progress word follows it.
        writer.writeValue<uint32_t>(7); // past the end: nothing is left to run
        writer.finish();
    }
    std::istringstream in(out.str());
    InflateReader reader(in);
    auto* restored = new AActionParser();
    ASSERT_TRUE(restored->deserialize(reader));
    scene.segment->setLevelDefinitionName("level_a");
    scene.segment->addLogicObject(restored);
    scene.segment->update(kStep);
    // The first update logs the context name from the record and the segment's level name. The
    // activator is left null and the parser finishes without sending anything.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to get context object in AActionParser::update(): gone, level_a\n"), 1);
    EXPECT_EQ(restored->m_activator, nullptr);
    EXPECT_TRUE(restored->isFinished());
    EXPECT_TRUE(scene.context->codes.empty());
    // The removal happens in the next update, as for a parser that ran to its end.
    scene.segment->update(kStep);
    EXPECT_EQ(scene.segment->getLogicObjects().size(), 0u);
}

TEST(ActionParser, aTruncatedRecordFailsToRead)
{
    Scene scene;
    // A complete record is written once. Only its three strings are reused to build the cut
    // records below.
    const std::string bytes = serialized(AActionParser("open(x)", scene.context, nullptr));
    std::istringstream whole(bytes);
    InflateReader full(whole);
    std::string actions, context, activator;
    ASSERT_TRUE(full.readString(actions) && full.readString(context) && full.readString(activator));
    // Re-compressed records cut short after the three strings.
    struct Case {
        const char* what;
        std::vector<uint16_t> tail; // what follows the strings, in 16-bit words
    };
    const Case cases[] = {
        {"half of the index", {0}},
        {"the index saying a progress word follows, without it", {0, 0x8000}},
        {"half of the progress word", {0, 0x8000, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        {
            DeflateWriter writer(out);
            writer.writeString(actions);
            writer.writeString(context);
            writer.writeString(activator);
            // Each tail word is written as 16 bits, so each case ends part-way through the index
            // or through the progress word after it.
            for (uint16_t word : c.tail)
                writer.writeValue<uint16_t>(word);
            writer.finish();
        }
        std::istringstream in(out.str());
        InflateReader reader(in);
        AActionParser restored;
        // Every cut record must fail: none is taken as complete with a default index or progress.
        EXPECT_FALSE(restored.deserialize(reader));
    }
}
