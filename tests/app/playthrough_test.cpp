// The whole game played end to end with its real data set, driven only by synthetic
// SDL input and stepped frames: intro, the title over the main-menu world, a new
// game in slot 1, out of the start room through an exit into a neighbouring room, a
// walk there and back into the start room; there the storyteller is walked into and
// tells its text, a resting rabbit is touched and follows as a pet, and the stones
// of the room's first figure are kicked off their disc until the figure is solved;
// then the map, the game menu, the save on quit; then a second run that loads slot 1
// and finds the avatar in the room it was saved in, the room's objects where they
// were left, the figure still solved and the text still told. The driver finds its
// way over the scene's ground cells and paths and reads what it aims at from the
// scene, but every change of the game comes from keys a player presses. The random
// seeds of the worlds are fixed, so that every run plays the same. Screenshots of
// the title, the start room (once the avatar has come out of its arrival portal),
// the neighbouring room, the avatar there seen from close by, the storyteller
// speaking, the pet among the room's animals, the solved figure and the map are
// written (into $VELDRUNE_SCREENSHOT_DIR, else a "screenshots" folder beside this
// binary) and checked not to be blank. A second case finishes the first world by
// playing it: carried into the room of its last sphere, the avatar walks into the
// sphere, which takes it to the hall of the world select; after the save on quit the
// slot file holds the world finished, and the continued game shows the hall's
// spheres opened by that one world (a screenshot of the hall). A third case plays
// the game to its end: from a slot saved in the hall of the world select with every
// world complete, through the open sphere of the fourth group into the vision, onto
// the hidden double and through the ending to the main menu and its credits, with
// screenshots of the hall, the vision and the ending. A disabled soak case
// (tools/soak.sh) plays at random for a long time.
#include "app/game_run_fixture.h"

#include "core/random.h"
#include "creatures/avatar_boss.h"
#include "creatures/rabbit.h"
#include "creatures/rhetor.h"
#include "creatures/rhetor_text_database.h"
#include "gameflow/achievements.h"
#include "gameflow/outro.h"
#include "patterns/pattern_stones.h"
#include "scenery/plant.h"
#include "scenery/sphere3d.h"
#include "scenery/static_object.h"
#include "scenery/water_lily.h"
#include "segment/camera_controller.h"
#include "streaming/save_slot.h"
#include "streaming/world_manager.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_zone.h"
#include "support/gl_driver_pin.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

using namespace gamedriver;
namespace fs = std::filesystem;

namespace {

constexpr int kTitleFrames = 40;        // frames (5.3 s) on the title: a key counts after 3 s
// The driver waits in long frames (kWaitingFrameStep) on the title, through the second
// run's intro and to the end of a telling. The first run's intro keeps the session's
// step: a long frame overshoots the intro's end by up to 31 updates of the title's
// world, and the updates run before the new game decide where the start room's
// animals and stones are when the driver reaches them.
constexpr int kMenuMoveFrames = 3;      // frames after a press that moves a menu's selection
constexpr int kMenuSettleFrames = 25;   // frames for a menu to open or take a press
constexpr int kWaitingMenuSettleFrames = 7; // long frames for a menu to open or take a press
constexpr int kWalkFrameLimit = 150;    // frames to reach one exit
constexpr int kQuitFrameLimit = 600;    // frames from the quit item to the end of the loop
constexpr int kMapFrames = 5;           // long frames (2.7 s) the map is left open
constexpr float kWalkDistance = 300.0f; // world units the avatar walks from its arrival point
constexpr int kSettleFrames = 10;       // frames for the avatar to come to rest
constexpr float kSavedPositionSlack = 150.0f; // world units the loaded avatar may stand off
constexpr float kObjectSlack = 1.0f;          // world units a loaded object may stand off
// Animals go on walking while the loaded game fades in: a grazing animal covers at most
// about 100 units a second.
constexpr float kCreatureSlack = 200.0f;
// World units about a stones node within which the scenery may differ after a load:
// its clearers are made again as the figure is read back and clear what they touch
// (the largest disc clearer, 170, and a bush's body).
constexpr float kNodeClearing = 170.0f + 60.0f;
constexpr float kBirdSlack = 1500.0f; // birds fly on at up to 675 units per second while the game loads
constexpr int kMenuItemsToQuit = 8;     // presses down that surely reach the last item (quit)
constexpr float kCloseUpDistance = 700.0f; // world units: the camera's height over the avatar for the close-up

constexpr int kTellerFrameLimit = 200;     // frames to reach the storyteller
constexpr int kFirstLineFrameLimit = 120;  // frames from the touch to its first line
constexpr int kTellingFrameLimit = 900;    // frames for the whole telling to end
constexpr float kPetReach = 90.0f;         // world units: beside a rabbit, well within its touch reach
constexpr int kPetWalkFrameLimit = 120;    // frames to walk up to one rabbit
// Frames walked toward where a rabbit was before aiming again: time enough to go round
// a rock on the way (the driver's detour starts after 12 frames without headway).
constexpr int kPetChaseFrames = 30;
constexpr int kPetTries = 6;               // rabbits tried in turn
constexpr int kPetAnswerFrames = 4;        // frames for a touched rabbit to join
constexpr float kNodeMiddleReach = 30.0f;  // world units: standing in the middle of a disc of stones
constexpr float kClearWayReach = 40.0f;    // world units: near enough to a turn of a way past the solid bodies
constexpr int kNodeWalkFrameLimit = 250;   // frames to reach the disc's middle
constexpr int kKickRounds = 4;             // rounds of kicks before giving up
constexpr int kKicksInTheMiddle = 8;       // action presses in the disc's middle per round
constexpr int kKickSpots = 4;              // spots about the middle kicked from per round
constexpr float kSpotDistance = 55.0f;     // world units from the middle to each spot
constexpr int kKicksPerSpot = 3;
constexpr int kSpotFrameLimit = 20;        // frames to reach one spot
constexpr float kCentreReach = 400.0f;     // world units: near the room's middle
constexpr float kPathReach = 80.0f;        // world units: near enough to a point of a path
constexpr int kGatherFrameLimit = 200;     // frames for a solved figure to gather and hand over its script

constexpr float kHallViewFactor = 3.0f;     // the camera's distance over the hall, of its own
constexpr float kHallShotDistance = 900.0f; // world units from the open sphere where the hall is shown
constexpr int kSphereWalkFrameLimit = 200; // frames to walk from the arrival in the hall into a sphere
constexpr int kTravelFrameLimit = 600;     // frames for a touched sphere to shrink and carry the avatar off
constexpr int kDoubleWalkFrameLimit = 200; // frames to walk onto the hidden double
constexpr int kLiftFrameLimit = 300;       // frames from the double's call to the ending's first frame
constexpr double kEndingShotSeconds = 45.0; // into the ending: the snake and the sheep among the mixed embers
constexpr double kEndingFrameStep = 2.0;   // seconds one frame simulates while the ending only runs on
constexpr int kEndingFrameLimit = 100;     // such frames for the ending to run out (about 95 s)
constexpr int kTimedEndingFrames = 30;     // frames of each stretch of the ending at the main loop's own rate
constexpr double kBusiestEndingSeconds = 62.0; // into the ending: two steps emit embers, the turtle swims off
constexpr int kMenuItemsToSettings = 3;    // the title's menu: resume, new game, load game, settings, quit
constexpr int kSettingsItemsToCredits = 4; // the settings page: graphics, fullscreen, music, sounds, credits
constexpr int kCreditsFrames = 5;          // long frames (2.7 s) the credits run before they are left

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reads the presented frame, writes it as <name>.png and checks it is not blank.
void takeScreenshot(GameSession& game, const std::string& name)
{
    const Screenshot shot = game.screenshot();
    ASSERT_GT(shot.width, 0) << name;
    const ColourSpread spread = measureColours(shot);
    EXPECT_FALSE(spread.isBlank()) << name << ": " << spread.distinctColours << " colours, the most common over "
                                   << spread.mostCommonShare * 100.0 << " % of the frame";
    saveScreenshot(shot, name);
}

// Every state name the flow passes through while the driver steps.
class StateTrail {
public:
    explicit StateTrail(const GameSession& game) : m_game(game) {}
    void note()
    {
        const std::string state = m_game.state();
        if (!state.empty() && (m_names.empty() || m_names.back() != state)) {
            m_names.push_back(state);
        }
    }
    bool saw(const std::string& name) const
    {
        return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
    }
    std::string text() const
    {
        std::string all;
        for (const std::string& name : m_names)
            all += name + " ";
        return all;
    }

private:
    const GameSession& m_game;
    std::vector<std::string> m_names;
};

// A saved object of the current scene: its class and where it stands.
struct ObjectState {
    std::string className;
    glm::vec2 position{0.0f};
    bool creature = false;
    // A plant, which a turtle grows as soon as the loaded game runs.
    bool plant = false;
    // A lily, which fish push about as soon as the loaded game runs.
    bool lily = false;
    // Fading out (a plant flattened or felled): the save ends the fade at once, and
    // what fades out for good is not written.
    bool endedBySave = false;
};

// The scene's objects that a save keeps (the avatar aside), in a fixed order.
std::vector<ObjectState> roomObjects(const GameSession& game)
{
    std::vector<ObjectState> states;
    if (const AWorldSegment* segment = game.segment()) {
        for (const AGameObjectList* list : {&segment->getStaticObjects(), &segment->getDynamicObjects()}) {
            for (const AGameObject* object : list->objects()) {
                // What is taken out of the room (faded by a stroke, say) is not saved.
                if ((object->m_flags & (kObjectFlagNotSaved | kObjectFlagRemoved)) != 0 || object == game.avatar())
                    continue;
                const bool lily = dynamic_cast<const AWaterLily*>(object) != nullptr;
                const auto* still = dynamic_cast<const AStaticObject*>(object);
                states.push_back({typeid(*object).name(), glm::vec2(object->m_position),
                    (object->m_flags & kObjectFlagCreature) != 0, dynamic_cast<const APlant*>(object) != nullptr,
                    lily, still != nullptr && still->isFadingOut()});
            }
        }
    }
    std::sort(states.begin(), states.end(), [](const ObjectState& a, const ObjectState& b) {
        if (a.className != b.className)
            return a.className < b.className;
        return a.position.x != b.position.x ? a.position.x < b.position.x : a.position.y < b.position.y;
    });
    return states;
}

// The classes whose counts differ between two lists of a room's objects, with both counts.
std::string classCountDifferences(const std::vector<ObjectState>& before, const std::vector<ObjectState>& after)
{
    std::map<std::string, std::pair<int, int>> counts;
    for (const ObjectState& object : before)
        ++counts[object.className].first;
    for (const ObjectState& object : after)
        ++counts[object.className].second;
    std::string text;
    for (const auto& [name, count] : counts) {
        if (count.first != count.second)
            text += name + ": " + std::to_string(count.first) + " saved, " + std::to_string(count.second) + " loaded; ";
    }
    return text;
}

// Steps frames while noting the state names, until the condition or the limit.
bool stepNoting(GameSession& game, StateTrail& trail, const GameDriver::Condition& done, int frameLimit)
{
    return game.driver().stepUntil(
        [&] {
            trail.note();
            return done();
        },
        frameLimit);
}

// A game started with a saved slot: frames until its title shows, and the title's
// first frames, in long steps.
void waitForTheTitle(GameSession& game, StateTrail& trail)
{
    const WaitingFrames waiting(game);
    ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isIn("mainmenu"); }, kScreenFrameLimit)) << trail.text();
    game.driver().step(kTitleWaitingFrames);
}

// Presses a key for one frame (a menu moves once per press; a direction held for
// half a second would repeat, and one frame is 8/60 s) and lets the frames after it run.
void press(GameSession& game, SDL_Keycode key, int settleFrames = kMenuSettleFrames)
{
    game.driver().tapKey(key, 1);
    game.driver().step(settleFrames);
}

// A key that opens a screen or a menu, or is taken by one, and the long frames for
// that screen to settle. Only for keys that do not repeat while held: a long frame
// holds the key for 32/60 s.
void pressWaiting(GameSession& game, SDL_Keycode key, int settleFrames = kWaitingMenuSettleFrames)
{
    const WaitingFrames waiting(game);
    press(game, key, settleFrames);
}

// The game menu opened in play, in long frames: the world stands still behind it.
void openTheGameMenu(GameSession& game)
{
    pressWaiting(game, SDLK_ESCAPE);
    ASSERT_EQ(game.state(), "gamemenu");
}

// The open game menu down to its last item (quit) and that item taken, in long
// frames; then the frames until the loop ends. The presses down are all made
// between two frames: the menu moves once for each and stops at its last item.
void quitFromTheGameMenu(GameSession& game, StateTrail& trail)
{
    const WaitingFrames waiting(game);
    for (int i = 0; i < kMenuItemsToQuit; ++i) {
        pushKey(SDLK_DOWN, true);
        pushKey(SDLK_DOWN, false);
    }
    game.driver().step();
    game.driver().tapKey(SDLK_RETURN);
    EXPECT_TRUE(stepNoting(game, trail, [&] { return game.driver().hasEnded(); }, kQuitFrameLimit))
        << "the quit item did not end the loop; states: " << trail.text();
    EXPECT_TRUE(trail.saw("save_game")) << trail.text();
}

// The game menu opened in play and its quit item taken; see quitFromTheGameMenu.
void quitThroughTheMenu(GameSession& game, StateTrail& trail)
{
    ASSERT_NO_FATAL_FAILURE(openTheGameMenu(game));
    quitFromTheGameMenu(game, trail);
}

// The scene's storyteller that has not yet ended its telling, or null.
ARhetor* storyteller(const GameSession& game)
{
    for (ARhetor* teller : game.objectsOf<ARhetor>()) {
        if ((teller->m_flags & (kObjectFlagHidden | kObjectFlagRemoved)) == 0)
            return teller;
    }
    return nullptr;
}

// The scene's stones pattern of the name, or null.
APatternStones* stonesPattern(const GameSession& game, const std::string& name)
{
    for (APatternStones* pattern : game.objectsOf<APatternStones>()) {
        if (pattern->hasName() && pattern->getName() == name)
            return pattern;
    }
    return nullptr;
}

// Each node of the figure that stones must be kicked off: done or not, and its reports.
std::string nodeText(const APatternStones& pattern)
{
    std::string text;
    for (const APatternNode& node : pattern.m_nodes) {
        if (node.kind != 0) {
            text += "node of kind " + std::to_string(node.kind) + (node.done ? " done" : " open") + " with " +
                std::to_string(static_cast<int>(node.hits)) + " reports of " +
                std::to_string(APatternStones::reportsNeeded(node.kind)) + "; ";
        }
    }
    return text;
}

class Playthrough : public GameRunFixture {
protected:
    Playthrough() : GameRunFixture("playthrough-xdg") {}
};

} // namespace

TEST_F(Playthrough, newGameSavesOnQuitAndLoadsTheRoomAgain)
{
    std::string savedZone;
    std::string savedLevel;
    glm::vec2 savedPosition{0.0f};
    std::vector<ObjectState> savedObjects;
    std::string toldText;
    std::string figureName;
    {
        SCOPED_TRACE("first run: a new game");
        GameSession game;
        ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
        pinLoadedGLDrivers();
        StateTrail trail(game);
        GameDriver& driver = game.driver();
        ASSERT_TRUE(driver.step());
        EXPECT_EQ(game.state(), "intro");

        ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isIn("mainmenu"); }, kScreenFrameLimit))
            << "the intro did not lead to the title; states: " << trail.text();
        EXPECT_EQ(game.zone(), kMainMenuZone);
        {
            const WaitingFrames waiting(game);
            driver.step(kTitleWaitingFrames);
        }
        takeScreenshot(game, "title");

        // No slot holds a game: a key on the title starts a new one in slot 1.
        press(game, SDLK_RETURN, 1);
        ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
            << "no play after the title; states: " << trail.text();
        EXPECT_TRUE(trail.saw("load")) << trail.text();
        EXPECT_NE(game.zone(), kMainMenuZone);
        EXPECT_FALSE(game.zone().empty());
        EXPECT_EQ(ASaveSlotManager::instance()->settings().m_currentSlot, 1);
        // A new game starts in the arrival portal: a key brings the avatar out, and the
        // arrival's colour grade ends soon after.
        game.driver().tapKey(SDLK_UP, 1);
        EXPECT_TRUE(driver.stepUntil(
            [&] { return !game.avatar()->m_seated && !XKEngine::instance()->m_hsvGradeOn; }, kEmergeFrameLimit))
            << "the avatar stayed in its arrival portal";
        takeScreenshot(game, "start_room");
        const std::string startScene = game.scene();
        const std::string startLevel = game.segment()->getLevelDefinitionName();
        ASSERT_FALSE(game.exits().empty()) << "the start room " << startScene << " has no exit";

        // Out through an exit into a neighbouring room.
        const glm::vec2 start = game.avatarPosition();
        ASSERT_TRUE(game.leaveRoom(kWalkFrameLimit))
            << "no way out of the start room " << startScene << ": the avatar went from " << start.x << ", "
            << start.y << " to " << game.avatarPosition().x << ", " << game.avatarPosition().y;
        ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
            << "no play in the neighbouring room; states: " << trail.text();
        EXPECT_NE(game.scene(), startScene);
        EXPECT_NE(game.zone(), kMainMenuZone);
        takeScreenshot(game, "next_room");

        // A stretch into the room: the avatar brushes past what grows and lies there.
        // How far it gets is not judged: under a loaded sanitizer build it was seen to
        // stop short, and what the save must keep is checked below.
        const glm::vec2 arrival = game.avatarPosition();
        game.walkTo(glm::vec2(0.0f), [&] { return glm::length(game.avatarPosition() - arrival) > kWalkDistance; },
            kWalkFrameLimit);
        driver.step(kSettleFrames);
        {
            // The avatar from close by: the camera comes down over it for one frame.
            XKCameraController& camera = *XKEngine::instance()->getCameraController();
            const float distance = camera.getDistance();
            camera.setDistance(kCloseUpDistance);
            camera.snapToTarget(false);
            takeScreenshot(game, "avatar_closeup");
            camera.setDistance(distance);
            camera.snapToTarget(false);
        }

        // Back into the start room, through the exit nearest to where the avatar came in.
        {
            std::vector<AEntrance*> ways = game.exits();
            std::sort(ways.begin(), ways.end(), [&](const AEntrance* a, const AEntrance* b) {
                return glm::length(glm::vec2(a->m_position) - arrival) < glm::length(glm::vec2(b->m_position) - arrival);
            });
            ASSERT_TRUE(game.leaveThrough(ways, kWalkFrameLimit)) << "no way back out of " << game.scene();
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
                << "no play back in the start room; states: " << trail.text();
            ASSERT_EQ(game.segment()->getLevelDefinitionName(), startLevel) << "the way back led elsewhere";
            // In from the exit along its trodden path, toward the room's middle.
            std::vector<AEntrance*> here = game.exits();
            const glm::vec2 at = game.avatarPosition();
            const auto entered = std::min_element(here.begin(), here.end(), [&](const AEntrance* a, const AEntrance* b) {
                return glm::length(glm::vec2(a->m_position) - at) < glm::length(glm::vec2(b->m_position) - at);
            });
            if (entered != here.end()) {
                game.walkAlong(game.wayBack(**entered),
                    [&] { return glm::length(game.avatarPosition()) < kCentreReach; }, kWalkFrameLimit, kPathReach);
            }
        }
        ASaveSlot* current = ASaveSlotManager::instance()->currentSlot();
        ASSERT_NE(current, nullptr);

        // The storyteller beside the arrival: walked into, it bursts and its lines rise;
        // its text is told from the touch on.
        {
            ARhetor* teller = storyteller(game);
            ASSERT_NE(teller, nullptr) << "no storyteller in " << startLevel;
            ASSERT_NE(teller->m_text, nullptr) << "the storyteller has nothing to tell";
            toldText = teller->m_text->id;
            const glm::vec2 tellerAt(teller->m_position);
            EXPECT_FALSE(current->isTextSolved(toldText));
            auto speaking = [&] {
                const ARhetor* t = storyteller(game);
                return t == nullptr || t->m_revealPhase != kRevealNone;
            };
            ASSERT_TRUE(game.walkTo(tellerAt, speaking, kTellerFrameLimit))
                << "the avatar did not reach the storyteller at " << tellerAt.x << ", " << tellerAt.y << " from "
                << game.avatarPosition().x << ", " << game.avatarPosition().y;
            EXPECT_TRUE(current->isTextSolved(toldText)) << toldText;
            EXPECT_TRUE(driver.stepUntil(
                [&] {
                    const ARhetor* t = storyteller(game);
                    return t == nullptr || (t->m_revealPhase == kRevealLine && t->m_lineVisible);
                },
                kFirstLineFrameLimit))
                << "no line rose";
            ASSERT_NE(storyteller(game), nullptr) << "the storyteller ended before its first line";
            EXPECT_GE(storyteller(game)->m_currentLine, 0);
            takeScreenshot(game, "storyteller");
        }

        // A resting rabbit, touched from beside it, asks to be a pet and follows. Resting
        // rabbits hop from cell to cell, at times faster than the avatar walks: the avatar
        // runs after one (Shift held), aiming again where it has hopped to, and touches it
        // once beside it; the rabbits are tried in turn.
        {
            AAvatar* player = game.avatar();
            const ARabbit* pet = nullptr;
            std::vector<const ARabbit*> tried;
            std::string tries; // what each try met, told when no rabbit joins
            auto beside = [&](const ARabbit& rabbit) {
                return glm::length(glm::vec2(rabbit.m_position) - game.avatarPosition()) < kPetReach;
            };
            for (int attempt = 0; attempt < kPetTries && pet == nullptr; ++attempt) {
                ARabbit* nearest = nullptr;
                float best = std::numeric_limits<float>::max();
                for (int pass = 0; pass < 2 && nearest == nullptr; ++pass) {
                    for (ARabbit* rabbit : game.objectsOf<ARabbit>()) {
                        const float distance = glm::length(glm::vec2(rabbit->m_position) - game.avatarPosition());
                        const bool resting = rabbit->m_states.hasCurrentState() &&
                            std::string(rabbit->m_states.getCurrentStateName()) == RabbitState::kRest;
                        const bool fresh = std::find(tried.begin(), tried.end(), rabbit) == tried.end();
                        if (resting && (fresh || pass == 1) && !player->isFollower(rabbit) && distance < best) {
                            best = distance;
                            nearest = rabbit;
                        }
                    }
                }
                if (nearest == nullptr) {
                    tries += "no rabbit resting; ";
                    driver.step(kSettleFrames);
                    continue;
                }
                tried.push_back(nearest);
                pushKey(SDLK_LSHIFT, true);
                const int walkStart = driver.frames();
                while (!beside(*nearest) && driver.frames() - walkStart < kPetWalkFrameLimit) {
                    const int leg = std::min(kPetChaseFrames, kPetWalkFrameLimit - (driver.frames() - walkStart));
                    const int legStart = driver.frames();
                    const glm::vec2 aim(nearest->m_position);
                    game.walkAlong(game.clearWayTo(aim),
                        [&] { return beside(*nearest) || glm::length(aim - game.avatarPosition()) < 0.5f * kPetReach; },
                        leg, kClearWayReach);
                    if (driver.frames() == legStart)
                        driver.step();
                }
                pushKey(SDLK_LSHIFT, false);
                const float distance = glm::length(glm::vec2(nearest->m_position) - game.avatarPosition());
                game.act();
                if (driver.stepUntil([&] { return player->isFollower(nearest); }, kPetAnswerFrames)) {
                    pet = nearest;
                } else {
                    tries += "a rabbit " + std::to_string(static_cast<int>(distance)) +
                        " units away did not join (the avatar in state " + std::to_string(player->m_state) + "); ";
                }
            }
            ASSERT_NE(pet, nullptr) << "no rabbit became a pet in " << startLevel << ": " << tries;
            ASSERT_EQ(game.scene(), startScene) << "the avatar ran after a rabbit out of the room";
            driver.step(kSettleFrames);
            takeScreenshot(game, "animals");
        }

        // The room's first figure: a disc of stones. Kicks from its middle drive the
        // stones out; walks out from the middle push the stones ahead of the avatar off
        // the marked ground. Each stone that leaves it reports, and enough reports
        // light the node and solve the figure.
        {
            APatternStones* figure = nullptr;
            for (APatternStones* pattern : game.objectsOf<APatternStones>()) {
                if (!pattern->m_solved && figure == nullptr)
                    figure = pattern;
            }
            ASSERT_NE(figure, nullptr) << "no stones pattern to solve in " << startLevel;
            figureName = figure->getName();
            const auto disc = std::find_if(figure->m_nodes.begin(), figure->m_nodes.end(),
                [](const APatternNode& node) { return node.kind != 0; });
            ASSERT_NE(disc, figure->m_nodes.end());
            const glm::vec2 middle(disc->x, disc->y);
            auto solved = [&] { return figure->m_solved; };
            // To the disc's middle past the room's solid bodies; where the walk stops short
            // of it, the straight walks to the kicking spots below go the rest of the way
            // (how the figure ends is what is judged).
            game.walkAlong(game.clearWayTo(middle),
                [&] { return glm::length(game.avatarPosition() - middle) < kNodeMiddleReach; }, kNodeWalkFrameLimit,
                kClearWayReach);
            // Kicks from the middle, then from spots about it: each kick drives the stones
            // within reach away from the avatar, the stones round the middle outward.
            auto kickFrom = [&](glm::vec2 spot, int kicks) {
                game.walkStraight(spot,
                    [&] { return solved() || glm::length(game.avatarPosition() - spot) < kNodeMiddleReach; },
                    kSpotFrameLimit);
                for (int kick = 0; kick < kicks && !solved(); ++kick)
                    game.act();
            };
            for (int round = 0; round < kKickRounds && !solved(); ++round) {
                kickFrom(middle, kKicksInTheMiddle);
                for (int spot = 0; spot < kKickSpots && !solved(); ++spot) {
                    const float angle = 6.2831853f * (static_cast<float>(spot) + 0.5f * static_cast<float>(round)) /
                        static_cast<float>(kKickSpots);
                    kickFrom(middle + kSpotDistance * glm::vec2(std::cos(angle), std::sin(angle)), kKicksPerSpot);
                }
            }
            ASSERT_TRUE(solved()) << nodeText(*figure) << "the avatar ended "
                                  << glm::length(game.avatarPosition() - middle) << " units from the middle, in state "
                                  << game.avatar()->m_state;
            EXPECT_TRUE(current->isSceneSolved(startLevel));
            // The gathering runs while the avatar stays near, then the figure hands its
            // script to the room; the driver only waits, in long frames.
            const WaitingFrames waiting(game);
            EXPECT_TRUE(driver.stepUntil([&] { return figure->m_finished && figure->m_strokes.empty(); },
                kGatherFrameLimit));
            takeScreenshot(game, "pattern_solved");
        }
        {
            const WaitingFrames waiting(game);
            EXPECT_TRUE(driver.stepUntil([&] { return storyteller(game) == nullptr; }, kTellingFrameLimit))
                << "the storyteller did not end its telling";
        }

        // The map and the game menu in long frames: the driver only waits on them.
        pressWaiting(game, SDLK_TAB, kMapFrames);
        EXPECT_TRUE(game.flow()->isWorldMapShown());
        takeScreenshot(game, "map");
        {
            const WaitingFrames waiting(game);
            press(game, SDLK_TAB, kWaitingMenuSettleFrames);
            EXPECT_TRUE(driver.stepUntil([&] { return !game.flow()->isWorldMapShown(); }, kScreenFrameLimit));
        }

        ASSERT_NO_FATAL_FAILURE(openTheGameMenu(game));
        // The world stands still behind the menu: what is saved now is what the
        // second run must find.
        savedZone = game.zone();
        savedLevel = game.segment() != nullptr ? game.segment()->getLevelDefinitionName() : std::string();
        // A loaded game puts the avatar on the scene's respawn point (its arrival
        // place), not where it stood.
        if (const AWorldSegment* segment = game.segment()) {
            const ASpawnPoint respawn = segment->getRespawnPoint();
            savedPosition = glm::vec2(respawn.x, respawn.y);
        }
        savedObjects = roomObjects(game);
        ASSERT_FALSE(savedObjects.empty()) << "the room holds no saved objects";
        quitFromTheGameMenu(game, trail);
        EXPECT_TRUE(game.application().isQuitRequested());
        game.finish();

        const fs::path folder = preferenceFolder();
        EXPECT_TRUE(fs::is_regular_file(folder / kSettingsFileName)) << folder;
        EXPECT_TRUE(fs::is_regular_file(folder / (std::string(kSaveSlotPrefix) + "1") / kSaveFileName)) << folder;
        EXPECT_FALSE(fs::exists(folder / kTempFolderName)) << "the temporary folder outlived the shut-down";
        for (int slot = 2; slot <= 4; ++slot)
            EXPECT_FALSE(fs::exists(folder / (std::string(kSaveSlotPrefix) + std::to_string(slot)) / kSaveFileName));
    }
    EXPECT_EQ(fixtures::errorLog(), "");
    {
        SCOPED_TRACE("second run: loading slot 1");
        GameSession game;
        ASSERT_TRUE(game.hasStarted());
        pinLoadedGLDrivers();
        StateTrail trail(game);
        ASSERT_NO_FATAL_FAILURE(waitForTheTitle(game, trail));
        // A slot holds a game: the key opens the menu over the title; its "load game"
        // item opens the slot list on the current slot, 1. The menus open in long
        // frames; the moves are made in the session's step.
        pressWaiting(game, SDLK_RETURN);
        press(game, SDLK_DOWN, kMenuMoveFrames);
        press(game, SDLK_DOWN, kMenuMoveFrames);
        pressWaiting(game, SDLK_RETURN);
        press(game, SDLK_RETURN, 1);
        // The room as it was read back, before its creatures have moved anything.
        ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isIn("play") && game.segment() != nullptr; },
            kLoadFrameLimit))
            << "the saved game did not come back; states: " << trail.text();
        const std::vector<ObjectState> objects = roomObjects(game);
        ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
            << "the saved game did not come back; states: " << trail.text();
        EXPECT_EQ(game.zone(), savedZone);
        ASSERT_NE(game.segment(), nullptr);
        EXPECT_EQ(game.segment()->getLevelDefinitionName(), savedLevel);
        EXPECT_LT(glm::length(game.avatarPosition() - savedPosition), kSavedPositionSlack)
            << "saved at " << savedPosition.x << ", " << savedPosition.y << ", loaded at " << game.avatarPosition().x
            << ", " << game.avatarPosition().y;
        // The loaded room has run a few updates: animals have walked, fish have pushed
        // lilies, a turtle may have grown a plant. Each object that the save keeps
        // comes back where it was (animals near where they were, lilies anywhere), and
        // every class but the plants comes back with its count.
        std::vector<glm::vec2> nodes;
        for (const APatternStones* pattern : game.objectsOf<APatternStones>()) {
            for (const APatternNode& node : pattern->m_nodes) {
                if (node.kind != 0)
                    nodes.emplace_back(node.x, node.y);
            }
        }
        auto clearedByNode = [&](const ObjectState& saved) {
            return !saved.creature && std::any_of(nodes.begin(), nodes.end(),
                [&](glm::vec2 at) { return glm::length(saved.position - at) < kNodeClearing; });
        };
        std::map<std::string, int> missing;
        for (const ObjectState& saved : savedObjects) {
            if (saved.endedBySave || clearedByNode(saved))
                continue;
            float nearest = std::numeric_limits<float>::max();
            for (const ObjectState& loaded : objects) {
                if (loaded.className == saved.className)
                    nearest = std::min(nearest, glm::length(loaded.position - saved.position));
            }
            if (saved.creature) {
                const float slack = saved.className.find("ABird") != std::string::npos ? kBirdSlack : kCreatureSlack;
                EXPECT_LT(nearest, slack) << saved.className << " saved at " << saved.position.x << ", "
                                          << saved.position.y;
            } else if (!saved.lily && nearest >= kObjectSlack) {
                ++missing[saved.className];
            }
        }
        EXPECT_TRUE(missing.empty()) << classCountDifferences(savedObjects, objects) << "in " << savedLevel;
        std::vector<ObjectState> kept;
        std::vector<ObjectState> back;
        for (const ObjectState& saved : savedObjects) {
            if (!saved.plant && !saved.creature && !saved.endedBySave && !clearedByNode(saved))
                kept.push_back(saved);
        }
        for (const ObjectState& loaded : objects) {
            if (!loaded.plant && !loaded.creature && !clearedByNode(loaded))
                back.push_back(loaded);
        }
        EXPECT_EQ(classCountDifferences(kept, back), "") << "in " << savedLevel;
        // The figure is still solved, its script handed over once; the text is still
        // told and its storyteller gone.
        const APatternStones* figure = stonesPattern(game, figureName);
        ASSERT_NE(figure, nullptr) << figureName << " in " << savedLevel;
        EXPECT_TRUE(figure->m_solved) << nodeText(*figure);
        EXPECT_TRUE(figure->m_finished);
        for (const APatternNode& node : figure->m_nodes)
            EXPECT_TRUE(node.kind == 0 || node.done) << nodeText(*figure);
        const ASaveSlot* slot = ASaveSlotManager::instance()->currentSlot();
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->isTextSolved(toldText)) << toldText;
        EXPECT_TRUE(slot->isSceneSolved(savedLevel)) << savedLevel;
        EXPECT_EQ(storyteller(game), nullptr) << "the storyteller came back after telling";
        game.finish();
    }
    EXPECT_EQ(fixtures::errorLog(), "");
}

// A world finished by playing it: a new game; the avatar is carried into the major
// room of the first world (the room of its last sphere) by the game's own scene
// change, without the walk through the world's rooms; it walks past the room's
// solid bodies into the sphere, the sphere carries it to the hall of the world
// select, and the game is saved on quit there. Read back from disk, the slot holds
// the world finished; continued, the hall shows the world complete, the next world
// of its country open, the first worlds of the other countries open and every other
// sphere locked, the ending's among them. The test writes nothing of the world's
// progress: the sphere's travel reports it, as it does for a player. Where nothing
// is judged (loads, the arrival's fade, the sphere's activation, the menus) the
// frames are long.
TEST_F(Playthrough, aWorldPlayedToItsSphereIsCompleteInTheHall)
{
    const std::string world = kFallbackStartZone; // the first world of the first country
    {
        SCOPED_TRACE("first run: a new game, the first world's sphere, the hall");
        GameSession game;
        ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
        pinLoadedGLDrivers();
        StateTrail trail(game);
        ASSERT_NO_FATAL_FAILURE(waitForTheTitle(game, trail));
        AGameFlow* flow = game.flow();
        ASSERT_NE(flow, nullptr);
        {
            const WaitingFrames waiting(game);
            press(game, SDLK_RETURN, 1);
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
                << "no play after the title; states: " << trail.text();
        }
        // Into a scene of the world as an exit takes the avatar there.
        auto arriveIn = [&](const std::string& scene) {
            const WaitingFrames waiting(game);
            flow->beginSceneChange(true);
            flow->m_zoneName = world;
            flow->m_sceneName = scene;
            return stepNoting(game, trail, [&] { return game.isPlaying() && game.zone() == world; },
                kLoadFrameLimit);
        };
        if (game.zone() != world) {
            ASSERT_TRUE(arriveIn(kStartSceneName)) << "no play in " << world << "; states: " << trail.text();
        }
        // The world counts as finished once the player has left it through as many
        // spheres as its set-up names targets: one, so its last sphere is its only one.
        std::string majorScene;
        {
            AWorldZone* zone = AWorldManager::instance()->getWorldZone(world);
            ASSERT_NE(zone, nullptr) << world;
            const AWorldGenerator& grid = zone->getGenerator();
            ASSERT_EQ(grid.m_sphereZones.size(), 1u) << world << " is finished after this many sphere exits";
            for (const AWorldGridNode& node : grid.m_nodes) {
                if (node.getType() == kNodeMajor)
                    majorScene = node.getSceneName();
            }
        }
        ASSERT_FALSE(majorScene.empty()) << world << " has no major room";
        ASSERT_TRUE(arriveIn(majorScene)) << "no play in " << majorScene << "; states: " << trail.text();
        const ASaveSlot* slot = ASaveSlotManager::instance()->currentSlot();
        ASSERT_NE(slot, nullptr);
        EXPECT_FALSE(slot->m_worldSelect.isEntryComplete(1, 1)) << world << " is finished before its sphere";

        // The world's last sphere, walked into.
        ASphere3d* sphere = nullptr;
        for (ASphere3d* candidate : game.objectsOf<ASphere3d>()) {
            if (candidate->m_kind == SphereState::kIdle)
                sphere = candidate;
        }
        ASSERT_NE(sphere, nullptr) << "no sphere in " << game.scene();
        const glm::vec2 sphereAt(sphere->m_position);
        game.walkAlong(game.clearWayTo(sphereAt),
            [&] {
                trail.note();
                return !game.isIn("play") || sphere->m_kind != SphereState::kIdle;
            },
            kSphereWalkFrameLimit, kClearWayReach);
        ASSERT_EQ(sphere->m_kind, SphereState::kActivating)
            << "the avatar did not set off the sphere at " << sphereAt.x << ", " << sphereAt.y << " from "
            << game.avatarPosition().x << ", " << game.avatarPosition().y << "; states: " << trail.text();
        {
            // The sphere shrinks, then carries the avatar off; a death on the way ends the wait.
            const WaitingFrames waiting(game);
            auto inTheHall = [&] { return game.zone() == kWorldSelectZone && game.isPlaying(); };
            stepNoting(game, trail, [&] { return inTheHall() || game.isIn("died"); },
                kTravelFrameLimit + kLoadFrameLimit);
            ASSERT_TRUE(inTheHall()) << "the sphere did not carry the avatar into the hall; zone " << game.zone()
                                     << ", states: " << trail.text();
        }
        EXPECT_FALSE(trail.saw("died")) << trail.text();
        ASSERT_NO_FATAL_FAILURE(quitThroughTheMenu(game, trail));
        game.finish();
    }
    EXPECT_EQ(fixtures::errorLog(), "");
    {
        // The slot file as the game wrote it, read back by the save code.
        ASaveSlot saved(std::string(kSaveSlotPrefix) + "1");
        ASSERT_TRUE(saved.loadFromDisk(nullptr)) << saved.getSaveFilePath();
        const AWorldSelectState* entry = saved.m_worldSelect.findWorldSelectState(world);
        ASSERT_NE(entry, nullptr) << world;
        EXPECT_EQ(entry->m_finished, 1) << world << " is not finished in " << saved.getSaveFilePath();
        EXPECT_EQ(saved.m_zoneName, kWorldSelectZone);
    }
    {
        SCOPED_TRACE("second run: the slot continued in the hall");
        GameSession game;
        ASSERT_TRUE(game.hasStarted());
        pinLoadedGLDrivers();
        StateTrail trail(game);
        ASSERT_NO_FATAL_FAILURE(waitForTheTitle(game, trail));
        {
            // The slot holds a game: the key opens the menu over the title, whose
            // first item continues the slot.
            const WaitingFrames waiting(game);
            press(game, SDLK_RETURN, kWaitingMenuSettleFrames);
            press(game, SDLK_RETURN, 1);
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
                << "the saved game did not come back; states: " << trail.text();
        }
        ASSERT_EQ(game.zone(), kWorldSelectZone);
        // The first world complete and the next one of its country open; the first
        // worlds of the other countries open; the rest locked, the ending's too.
        struct HallSphere {
            int32_t group;
            int32_t index;
            int32_t kind;
        };
        const HallSphere kHall[] = {
            {1, 1, SphereState::kWorldComplete}, {1, 2, SphereState::kWorldOpen}, {1, 3, SphereState::kWorldLocked},
            {2, 1, SphereState::kWorldOpen}, {2, 2, SphereState::kWorldLocked}, {2, 3, SphereState::kWorldLocked},
            {3, 1, SphereState::kWorldOpen}, {3, 2, SphereState::kWorldLocked}, {3, 3, SphereState::kWorldLocked},
            {4, 1, SphereState::kWorldLocked},
        };
        const std::vector<ASphere3d*> spheres = game.objectsOf<ASphere3d>();
        EXPECT_EQ(spheres.size(), std::size(kHall));
        for (const HallSphere& expected : kHall) {
            const auto found = std::find_if(spheres.begin(), spheres.end(), [&](const ASphere3d* sphere) {
                return sphere->m_clusterIndex == expected.group && sphere->m_worldIndex == expected.index;
            });
            ASSERT_NE(found, spheres.end())
                << "no sphere of world (" << expected.group << ", " << expected.index << ")";
            EXPECT_EQ((*found)->m_kind, expected.kind)
                << "the sphere of world (" << expected.group << ", " << expected.index << ")";
        }
        {
            // From high above: the complete sphere beside the avatar among the others.
            XKCameraController& camera = *XKEngine::instance()->getCameraController();
            const float distance = camera.getDistance();
            camera.setDistance(distance * kHallViewFactor);
            camera.snapToTarget(false);
            takeScreenshot(game, "hall_after_one_world");
            camera.setDistance(distance);
            camera.snapToTarget(false);
        }
        game.finish();
    }
    EXPECT_EQ(fixtures::errorLog(), "");
}

// The game played to its end from a slot whose world-select table has every world
// complete. The first run makes that slot as a player's game would leave it: a new
// game, every world of the table reported finished with every room visited (the
// world select's own progress report), the avatar carried into the hall of the world
// select as a world's last sphere carries it, and the game saved on quit there. The
// second run continues the slot in the hall, walks into the sphere of the fourth
// group, which the complete third worlds have opened, arrives in the vision, walks
// onto the hidden double, is called and lifted, and sees the ending through to the
// main-menu world; from the title's menu it opens the credits and leaves them, and
// after the quit the achievements file holds the last two achievements. Screenshots
// of the hall, the vision and a frame of the ending are written and checked.
TEST_F(Playthrough, fromTheHallThroughTheVisionAndTheEndingToTheCredits)
{
    {
        SCOPED_TRACE("first run: a slot saved in the hall with every world complete");
        GameSession game;
        ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
        pinLoadedGLDrivers();
        StateTrail trail(game);
        ASSERT_NO_FATAL_FAILURE(waitForTheTitle(game, trail));
        {
            const WaitingFrames waiting(game);
            press(game, SDLK_RETURN, 1);
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
                << "no play after the title; states: " << trail.text();
        }
        ASaveSlot* slot = ASaveSlotManager::instance()->currentSlot();
        ASSERT_NE(slot, nullptr);
        AWorldSelect& table = slot->m_worldSelect;
        int worlds = 0;
        for (const AWorldSelectGroup& group : table.m_groups) {
            for (const AWorldSelectState& world : group.m_states) {
                if (!world.m_name.empty() && !isSpecialWorld(world.m_name)) {
                    table.reportWorldProgressCounts(world.m_name, 1, 1, true);
                    ++worlds;
                }
            }
        }
        EXPECT_EQ(worlds, 9) << "three worlds in each of three groups";
        ASSERT_TRUE(table.allWorldsComplete());
        // The last world played is the third of the third group: the hall puts the
        // avatar beside its sphere.
        const std::string lastWorld = table.getEntryName(3, 3);
        ASSERT_FALSE(lastWorld.empty());
        table.onWorldEntered(lastWorld);
        // Into the hall as a world's last sphere takes the avatar there: the scene
        // change a sphere begins, without the walk through that world.
        AGameFlow* flow = game.flow();
        ASSERT_NE(flow, nullptr);
        {
            const WaitingFrames waiting(game);
            flow->beginSceneChange(true);
            flow->m_zoneName = kWorldSelectZone;
            flow->m_sceneName = ".start";
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying() && game.zone() == kWorldSelectZone; },
                kLoadFrameLimit))
                << "no play in the hall; states: " << trail.text();
        }
        ASSERT_NO_FATAL_FAILURE(quitThroughTheMenu(game, trail));
        game.finish();
        EXPECT_TRUE(fs::is_regular_file(preferenceFolder() / (std::string(kSaveSlotPrefix) + "1") / kSaveFileName));
    }
    EXPECT_EQ(fixtures::errorLog(), "");
    double endingFrameCpu = 0.0;
    {
        SCOPED_TRACE("second run: the slot continued in the hall, the vision, the ending, the credits");
        GameSession game;
        ASSERT_TRUE(game.hasStarted());
        pinLoadedGLDrivers();
        StateTrail trail(game);
        GameDriver& driver = game.driver();
        ASSERT_NO_FATAL_FAILURE(waitForTheTitle(game, trail));
        {
            // The slot holds a game: the key opens the menu over the title, whose
            // first item continues the slot.
            const WaitingFrames waiting(game);
            press(game, SDLK_RETURN, kWaitingMenuSettleFrames);
            press(game, SDLK_RETURN, 1);
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit))
                << "the saved game did not come back; states: " << trail.text();
        }
        ASSERT_EQ(game.zone(), kWorldSelectZone);

        // The hall: the nine worlds complete, the fourth group's sphere open.
        ASphere3d* vision = nullptr;
        int complete = 0;
        for (ASphere3d* sphere : game.objectsOf<ASphere3d>()) {
            if (sphere->m_clusterIndex == 4 && sphere->m_worldIndex == 1)
                vision = sphere;
            else if (sphere->m_kind == SphereState::kWorldComplete)
                ++complete;
        }
        ASSERT_NE(vision, nullptr) << "no sphere of the fourth group in the hall";
        EXPECT_EQ(vision->m_kind, SphereState::kWorldOpen);
        EXPECT_EQ(complete, 9);
        // Toward the open sphere; on the way, near the hall's middle, the hall from
        // high above: the ring of the nine worlds round the open sphere.
        const glm::vec2 sphereAt(vision->m_position);
        EXPECT_TRUE(game.walkTo(sphereAt, [&] { return glm::length(game.avatarPosition() - sphereAt) < kHallShotDistance; },
            kSphereWalkFrameLimit));
        {
            XKCameraController& camera = *XKEngine::instance()->getCameraController();
            const float distance = camera.getDistance();
            camera.setDistance(distance * kHallViewFactor);
            camera.snapToTarget(false);
            takeScreenshot(game, "hall");
            camera.setDistance(distance);
            camera.snapToTarget(false);
        }
        EXPECT_TRUE(game.walkTo(sphereAt, [&] { return !game.isIn("play") || vision->m_kind != SphereState::kWorldOpen; },
            kSphereWalkFrameLimit))
            << "the avatar did not reach the sphere at " << sphereAt.x << ", " << sphereAt.y << " from "
            << game.avatarPosition().x << ", " << game.avatarPosition().y;
        {
            // The sphere shrinks, carries the avatar off and the vision loads: long frames.
            const WaitingFrames waiting(game);
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.zone() == kVisionOutroZone && game.isPlaying(); },
                kTravelFrameLimit + kLoadFrameLimit))
                << "the sphere did not lead into the vision; zone " << game.zone() << ", states: " << trail.text();
        }
        takeScreenshot(game, "vision");

        // The double waits unseen; walked onto, it calls the avatar up.
        std::vector<AAvatarBoss*> doubles = game.objectsOf<AAvatarBoss>();
        ASSERT_EQ(doubles.size(), 1u) << "the vision holds one double";
        AAvatarBoss* figure = doubles.front();
        EXPECT_NE(figure->m_flags & kObjectFlagHidden, 0u) << "the double is hidden until it calls";
        const glm::vec2 doubleAt(figure->m_position);
        EXPECT_TRUE(game.walkTo(doubleAt, [&] { return game.avatar()->m_state == kAvatarLifted; }, kDoubleWalkFrameLimit))
            << "the double did not call the avatar at " << doubleAt.x << ", " << doubleAt.y << " from "
            << game.avatarPosition().x << ", " << game.avatarPosition().y;
        ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isIn("outro"); }, kLiftFrameLimit))
            << "the lifted avatar did not reach the ending; states: " << trail.text();
        EXPECT_TRUE(trail.saw("pre_outro")) << trail.text();
        EXPECT_EQ(figure->m_flags & kObjectFlagHidden, 0u) << "the double sits where it called from";

        // The ending in long frames, except for a stretch at the main loop's own rate
        // at its start, at the frame shown below and where most embers fly, each of
        // whose frames is timed on the main thread; then back to the main-menu world.
        auto timedStretch = [&] {
            game.application().setFixedFrameStep(1.0 / 60.0);
            for (int frame = 0; frame < kTimedEndingFrames && game.isIn("outro"); ++frame) {
                const double before = threadCpuSeconds();
                driver.step();
                endingFrameCpu = std::max(endingFrameCpu, threadCpuSeconds() - before);
            }
            game.application().setFixedFrameStep(GameSessionOptions().frameStep);
        };
        const AOutro* ending = AOutro::instance();
        ASSERT_NE(ending, nullptr);
        timedStretch();
        {
            const WaitingFrames waiting(game, kEndingFrameStep);
            ASSERT_TRUE(driver.stepUntil([&] { return !game.isIn("outro") || ending->getClock() >= kEndingShotSeconds; },
                kEndingFrameLimit));
            ASSERT_TRUE(game.isIn("outro")) << trail.text();
        }
        timedStretch();
        takeScreenshot(game, "ending");
        {
            const WaitingFrames waiting(game, kEndingFrameStep);
            ASSERT_TRUE(driver.stepUntil([&] { return !game.isIn("outro") || ending->getClock() >= kBusiestEndingSeconds; },
                kEndingFrameLimit));
        }
        timedStretch();
        {
            // The ending runs out in game time; the main menu's world then loads on
            // the loader thread, at the machine's pace.
            const WaitingFrames waiting(game, kEndingFrameStep);
            ASSERT_TRUE(stepNoting(game, trail, [&] { return !game.isIn("outro"); }, kEndingFrameLimit))
                << "the ending did not run out; states: " << trail.text();
            ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isIn("mainmenu"); }, kLoadFrameLimit))
                << "the ending did not lead back to the main menu; states: " << trail.text();
            EXPECT_EQ(game.zone(), kMainMenuZone);
        }
        const AAchievements& store = ASaveSlotManager::instance()->achievements();
        EXPECT_TRUE(store.isUnlocked(kAchievementTheOnlyWayOut));
        EXPECT_TRUE(store.isUnlocked(kAchievementTheCartographer));

        // The credits from the title's menu, and back. The title closed towards the
        // menu when the slot was continued: back in the main-menu world the menu
        // opens over the title by itself.
        // The menus open and the credits run in long frames; the moves are made in
        // the session's step.
        ASSERT_TRUE(driver.stepUntil([&] { return game.flow()->m_menuOverTitle; }, kScreenFrameLimit));
        {
            const WaitingFrames waiting(game);
            driver.step(kWaitingMenuSettleFrames);
        }
        for (int i = 0; i < kMenuItemsToSettings; ++i)
            press(game, SDLK_DOWN, kMenuMoveFrames);
        pressWaiting(game, SDLK_RETURN);
        for (int i = 0; i < kSettingsItemsToCredits; ++i)
            press(game, SDLK_DOWN, kMenuMoveFrames);
        pressWaiting(game, SDLK_RETURN, kCreditsFrames);
        EXPECT_EQ(game.state(), "credits");
        pressWaiting(game, SDLK_ESCAPE);
        EXPECT_EQ(game.state(), "mainmenu");
        game.driver().tapKey(SDLK_q, 2, KMOD_CTRL);
        EXPECT_TRUE(stepNoting(game, trail, [&] { return driver.hasEnded(); }, kQuitFrameLimit))
            << "Ctrl+Q did not end the loop; states: " << trail.text();
        game.finish();
    }
    std::printf("the ending's longest frame at the main loop's rate: %.1f ms of the main thread's CPU\n",
        endingFrameCpu * 1000.0);
    AAchievements stored((preferenceFolder() / kAchievementsFileName).string());
    ASSERT_TRUE(stored.load()) << "no achievements file";
    EXPECT_TRUE(stored.isUnlocked(kAchievementTheOnlyWayOut));
    EXPECT_TRUE(stored.isUnlocked(kAchievementTheCartographer));
    EXPECT_EQ(fixtures::errorLog(), "");
}

namespace {

constexpr double kSoakDefaultSeconds = 600.0;  // simulated play of a soak run (wall clock)
constexpr double kSoakWarmUpSeconds = 30.0;    // frames of this first stretch are not judged
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr double kSoakReportSeconds = 30.0;    // how often the peak RSS is printed
constexpr int kSoakWalkFrameLimit = 600;       // frames toward one exit

// A line of this process's status, kilobytes: "VmHWM" (the peak resident set size so
// far) or "VmRSS" (the resident set size now).
long residentKb(const char* key)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return 0;
    const std::string prefix = std::string(key) + ":";
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0 && std::sscanf(line + prefix.size(), "%ld", &kb) == 1)
            break;
    }
    std::fclose(file);
    return kb;
}

} // namespace

// A long stretch of random play for tools/soak.sh (not run by the test command):
// walks toward random exits (through them where the way is open), opens and closes
// the map and the game menu, and reports the peak RSS over time and the frames over
// the 16.7 ms budget after a warm-up. VELDRUNE_SOAK_SECONDS sets the length.
TEST_F(Playthrough, DISABLED_soak)
{
    const char* length = std::getenv("VELDRUNE_SOAK_SECONDS");
    const double seconds = length != nullptr ? std::atof(length) : kSoakDefaultSeconds;
    GameSessionOptions options;
    options.frameStep = 0.0; // the measured step, as the game runs
    GameSession game(options);
    ASSERT_TRUE(game.hasStarted());
    pinLoadedGLDrivers();
    StateTrail trail(game);
    GameDriver& driver = game.driver();
    ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isIn("mainmenu"); }, kScreenFrameLimit)) << trail.text();
    game.driver().stepUntil([] { return false; }, 200); // the title takes a key after 3 s
    press(game, SDLK_RETURN, 1);
    ASSERT_TRUE(stepNoting(game, trail, [&] { return game.isPlaying(); }, kLoadFrameLimit)) << trail.text();

    std::srand(12345);
    const auto begin = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
    double nextReport = 0.0;
    int framesJudged = 0;
    int framesOver = 0;
    int roomsEntered = 0;
    double worstFrame = 0.0;
    const GameDriver::Condition judge = [&] {
        trail.note();
        if (elapsed() > kSoakWarmUpSeconds && game.isIn("play")) {
            ++framesJudged;
            worstFrame = std::max(worstFrame, driver.lastFrameSeconds());
            if (driver.lastFrameSeconds() > kFrameBudgetSeconds)
                ++framesOver;
        }
        if (elapsed() >= nextReport) {
            std::printf("soak %6.0f s: RSS %ld kB, peak RSS %ld kB, frames %d, over budget %d of %d judged, rooms %d\n",
                elapsed(), residentKb("VmRSS"), residentKb("VmHWM"), driver.frames(), framesOver, framesJudged,
                roomsEntered);
            std::fflush(stdout);
            nextReport += kSoakReportSeconds;
        }
        return driver.hasEnded();
    };
    std::string lastScene = game.scene();
    while (elapsed() < seconds && !driver.hasEnded()) {
        const int choice = std::rand() % 6;
        if (game.isPlaying() && choice < 4) {
            std::vector<AEntrance*> exits = game.exits();
            for (size_t i = exits.size(); i > 1; --i)
                std::swap(exits[i - 1], exits[static_cast<size_t>(std::rand()) % i]);
            // Ends where an exit fires: the scene changes once the next room has loaded.
            game.leaveThrough(exits, kSoakWalkFrameLimit, [&] { return judge() || !game.isIn("play"); });
        } else if (game.isPlaying() && choice == 4) {
            game.driver().tapKey(SDLK_TAB);
            driver.stepUntil([&] { return judge(); }, 60);
            game.driver().tapKey(SDLK_TAB);
        } else if (game.isPlaying()) {
            game.driver().tapKey(SDLK_ESCAPE);
            driver.stepUntil([&] { return judge(); }, 60);
            game.driver().tapKey(SDLK_ESCAPE);
        }
        driver.stepUntil([&] { return judge() || game.isPlaying(); }, kLoadFrameLimit);
        if (game.isPlaying() && game.scene() != lastScene) {
            ++roomsEntered;
            lastScene = game.scene();
        }
    }
    std::printf("soak done after %.0f s: RSS %ld kB, peak RSS %ld kB, %d frames, %d of %d judged frames over %.1f ms (worst %.1f ms), "
                "%d rooms entered, states: %s\n",
        elapsed(), residentKb("VmRSS"), residentKb("VmHWM"), driver.frames(), framesOver, framesJudged, kFrameBudgetSeconds * 1000.0,
        worstFrame * 1000.0, roomsEntered, trail.text().c_str());
    EXPECT_FALSE(driver.hasEnded()) << "the game ended during the soak";
    EXPECT_EQ(fixtures::errorLog(), "");
}

// One start and one new (or continued) game for tools/damage-data.sh (not run by
// the test command), which runs it once per damaged file. VELDRUNE_DAMAGE_FOLDER
// names the folder the run works in: it holds the (damaged) data set, takes the
// logs and crash reports, and its "xdg" folder is the preference folder, as the
// script prepared it. VELDRUNE_DAMAGE_ZONE, when set, is the world the new game
// starts in (the one whose file is damaged) in place of the one the game draws.
// The game must reach play, or show a message on its way back to the title, within
// the frame limits; a game that cannot start at all ends the process itself (exit
// status 2, after its message). The last line printed says how the run ended.
TEST(DamagedData, DISABLED_startsAndLoads)
{
    if (const char* folder = std::getenv("VELDRUNE_DAMAGE_FOLDER"); folder != nullptr && folder[0] != '\0') {
        fs::current_path(folder);
        setenv("XDG_DATA_HOME", (fs::path(folder) / "xdg").c_str(), 1);
    }
    const char* zone = std::getenv("VELDRUNE_DAMAGE_ZONE");
    if (zone != nullptr && zone[0] == '\0')
        zone = nullptr;
    forgetResolvedFolders();
    const GameSessionOptions options;
    GameSession game(options);
    ASSERT_TRUE(game.hasStarted());
    StateTrail trail(game);
    auto ended = [&](const char* how) {
        std::printf("damaged data run: %s; states: %s; zone %s, scene %s\n", how, trail.text().c_str(),
            game.zone().c_str(), game.scene().c_str());
        std::fflush(stdout);
    };
    const bool title = stepNoting(game, trail, [&] { return game.isIn("mainmenu"); }, kScreenFrameLimit);
    if (!title)
        ended("no title");
    ASSERT_TRUE(title) << trail.text();
    game.driver().step(kTitleFrames);
    // One update per frame from here to the new game's first loading step, so that
    // its world can be chosen before the loader is asked for it.
    if (zone != nullptr)
        game.application().setFixedFrameStep(1.0 / 60.0);
    // No saved game: the key starts a new one. A saved game: it opens the menu over
    // the title, whose first item continues the current slot.
    press(game, SDLK_RETURN, 1);
    const auto menuOrGame = [&] {
        const AGameFlow* flow = game.flow();
        return !game.isIn("mainmenu") || (flow != nullptr && flow->m_menuOverTitle);
    };
    stepNoting(game, trail, menuOrGame, kMenuSettleFrames * 8);
    if (game.isIn("mainmenu")) {
        game.driver().step(kMenuSettleFrames);
        press(game, SDLK_RETURN, 1);
    }
    if (zone != nullptr) {
        stepNoting(game, trail, [&] { return game.isIn("load"); }, kMenuSettleFrames * 8);
        AGameFlow* flow = game.flow();
        if (flow != nullptr && game.isIn("load") && flow->m_reloadFromSlot && !flow->m_loadRequested)
            flow->m_zoneName = zone;
        game.application().setFixedFrameStep(options.frameStep);
    }
    const bool settled = stepNoting(game, trail, [&] { return game.isPlaying() || game.isIn("message"); },
        kLoadFrameLimit);
    ended(!settled ? "stuck" : game.isPlaying() ? "played" : "message");
    EXPECT_TRUE(settled) << trail.text();
}
