// Whether a new player finds the avatar, and what leads them on: for every colour
// scheme the data set's zones use, a room of the data set is built in that scheme
// and drawn through the whole engine (shadow pass, world passes, post chain) at
// 1280 x 720 from the game camera, with and without what is looked at: the avatar in
// each of its looks (standing, walking, running, riding, swimming) and both of its
// variants on open ground near the room's entrance; a gate, a collectable and a
// sphere put there; one of the room's water lilies. On the side of each that faces
// the sun (its own shadow falls on the other side) a few hundred pixels must differ
// clearly from the ground they cover.
#include "app/game_session.h"

#include "objects/game_object_list.h"
#include "objects/object_desc_manager.h"
#include "render/camera.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "segment/camera_controller.h"
#include "segment/level_file.h"
#include "scenery/gate.h"
#include "scenery/water_lily.h"
#include "support/data_set_files.h"
#include "support/gl_driver_pin.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace gamedriver;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;  // pixels: the window and, at the lowest quality, the render size
constexpr int kHeight = 720;
constexpr float kSunAngle = 0.785398f;   // radians: the sun in the north-east
constexpr float kHeading = 0.5f;         // radians: the avatar faces a little left of east
constexpr float kSearchRadius = 120.0f;  // pixels around the avatar's screen position
constexpr float kShadowMargin = 4.0f;    // pixels: the sunward side starts this far from the centre
constexpr double kClearContrast = 60.0;  // RGB distance (0..441) from the ground that stands out
constexpr int kMinFigurePixels = 120;    // such pixels on the sunward side (the whole figure: about twice as many)
constexpr int kMinLargePixels = 1000;    // the same for a gate's ring of rocks or a sphere, some 200 units across
constexpr int kSettleFrames = 4;         // frames for the window size and the avatar's effects
constexpr int32_t kRoomSeed = 1;
constexpr size_t kCustomColorSlots = 8;  // custom colour indices a level may name
constexpr float kClearance = 90.0f;      // world units around the avatar free of other objects
constexpr float kOpenRingStep = 120.0f;  // world units between the rings searched for open ground
constexpr int kOpenRings = 12;
constexpr float kRoomMargin = 300.0f;    // world units from the room's edge
constexpr int kRingGrowthUpdates = 90;   // updates for a new gate's ring to grow to its size
constexpr float kUpdateStep = 1.0f / 60.0f; // seconds

// A colour scheme and the data-set room it is tested in.
struct SchemeCase {
    std::string scheme;
    std::string zone;
    bool cave = false; // the scheme colours the zone's sub-scenes (caves)
};

// One look of the avatar: its state, animation and frame.
struct Look {
    const char* name;
    int32_t state;
    int32_t animation;
    int32_t frame;
};

const Look kLooks[] = {
    {"standing", kAvatarIdle, kAvatarAnimIdleBreathing, 0},
    {"walking", kAvatarWalk, kAvatarAnimSlowRun, 3},
    {"running", kAvatarRun, kAvatarAnimRun, 9},
    {"riding", kAvatarRiding, kAvatarAnimMount, 7},
    {"swimming", kAvatarSwim, kAvatarAnimSwim, 4},
};

bool schemeExists(const std::string& scheme)
{
    return fs::is_regular_file("data/colors/00_schemes/" + scheme + ".png");
}

// Every scheme named by a zone's colour lists, once, with the first zone that names
// it; a scheme of a cave list is tested in a cave.
std::vector<SchemeCase> schemesOfTheDataSet()
{
    std::vector<std::string> zones;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("data/world", error)) {
        if (fs::is_regular_file(entry.path() / "setup.wrl"))
            zones.push_back(entry.path().filename().string());
    }
    std::sort(zones.begin(), zones.end());
    std::vector<SchemeCase> cases;
    std::set<std::string> seen;
    for (const std::string& zone : zones) {
        AWorldGenerator generator;
        generator.configure(zone);
        auto add = [&](const std::vector<std::string>& list, bool cave) {
            for (const std::string& scheme : list) {
                if (schemeExists(scheme) && seen.insert(scheme).second)
                    cases.push_back({scheme, zone, cave});
            }
        };
        add(generator.m_worldColors, false);
        add(generator.m_customColors, false);
        add(generator.m_caveColors, true);
    }
    return cases;
}

// A room of the zone built in the scheme: the zone's first start room, or for a
// cave scheme its first cave (in its own folders, else the first of its room
// list), always with the same seed. Every colour list of the
// zone names only that scheme, so the room takes it whatever list it reads.
std::unique_ptr<AWorldSegment> buildRoom(AWorldZone& zone, const SchemeCase& c)
{
    AWorldGenerator& generator = zone.getGenerator();
    generator.configure(c.zone);
    generator.m_worldColors = {c.scheme};
    generator.m_caveColors = {c.scheme};
    generator.m_customColors.assign(kCustomColorSlots, c.scheme);
    std::string level;
    for (const std::string& file : fixtures::dataSetLevelFiles()) {
        const bool start = file.rfind("data/world/" + c.zone + "/00_start/", 0) == 0;
        const bool inZone = file.rfind("data/world/" + c.zone + "/", 0) == 0;
        AWorldSegmentData data;
        if (!inZone || !data.load(file) || data.getScene() == nullptr)
            continue;
        if (c.cave ? data.getScene()->m_subScene : start) {
            level = file;
            break;
        }
    }
    const std::vector<ARoomDef>& listed = c.cave ? generator.m_subRooms : generator.m_startRooms;
    if (level.empty() && !listed.empty())
        level = listed.front().m_levelFile;
    if (level.empty())
        return nullptr;
    return std::unique_ptr<AWorldSegment>(createWorldSegment("visibility", level, kRoomSeed, 0, false, 0, &zone));
}

// A point near the room's default entrance, well inside the room, where nothing
// visible but the ground lies within the figure's reach (a tree over the avatar
// hides it by right); the entrance itself when no point is.
glm::vec2 openGroundNear(const AWorldSegment& room, glm::vec2 entrance, const AAvatar* avatar)
{
    const glm::vec4 rect = room.m_rect;
    for (int ring = 0; ring <= kOpenRings; ++ring) {
        const int steps = ring == 0 ? 1 : 8 * ring;
        for (int i = 0; i < steps; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
            const glm::vec2 p =
                entrance + kOpenRingStep * static_cast<float>(ring) * glm::vec2(std::cos(angle), std::sin(angle));
            if (p.x < rect.x + kRoomMargin || p.x > rect.z - kRoomMargin || p.y < rect.y + kRoomMargin ||
                p.y > rect.w - kRoomMargin)
                continue;
            std::vector<AGameObject*> near;
            // Every object within reach, whatever it is filed as: a tree standing a
            // little away spreads its crown over the spot.
            room.getObjectsInRadiusList(p, kClearance, 0u, near);
            const bool open = std::none_of(near.begin(), near.end(), [&](const AGameObject* object) {
                return object != avatar && (object->m_flags & kObjectFlagHidden) == 0;
            });
            if (open)
                return p;
        }
    }
    return entrance;
}

// Where a world point lands in the picture, pixels from the top left.
glm::vec2 toScreen(XKCamera& camera, const glm::vec3& world)
{
    const glm::vec4 clip = camera.getViewProjection() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc{clip.x / clip.w, clip.y / clip.w};
    return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(kWidth), (0.5f - ndc.y * 0.5f) * static_cast<float>(kHeight)};
}

// The pixels on the avatar's sunward side whose colour lies clearly off the ground's
// there, and the mean RGB distance of all pixels the avatar changed (for the message).
struct FigureContrast {
    int clearPixels = 0;
    int changedPixels = 0;
    double meanDistance = 0.0;
};

FigureContrast measureFigure(const Screenshot& with, const Screenshot& without, glm::vec2 centre, glm::vec2 sunward)
{
    FigureContrast result;
    double total = 0.0;
    const int x0 = std::max(0, static_cast<int>(centre.x - kSearchRadius));
    const int x1 = std::min(kWidth - 1, static_cast<int>(centre.x + kSearchRadius));
    const int y0 = std::max(0, static_cast<int>(centre.y - kSearchRadius));
    const int y1 = std::min(kHeight - 1, static_cast<int>(centre.y + kSearchRadius));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const glm::vec2 offset = glm::vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre;
            if (glm::length(offset) > kSearchRadius || glm::dot(offset, sunward) < kShadowMargin)
                continue;
            const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
            double squared = 0.0;
            for (size_t c = 0; c < 3; ++c) {
                const int d = static_cast<int>(with.rgba[at + c]) - static_cast<int>(without.rgba[at + c]);
                squared += static_cast<double>(d) * d;
            }
            const double distance = std::sqrt(squared);
            if (distance > 0.0) {
                ++result.changedPixels;
                total += distance;
            }
            if (distance >= kClearContrast)
                ++result.clearPixels;
        }
    }
    result.meanDistance = result.changedPixels > 0 ? total / result.changedPixels : 0.0;
    return result;
}

// A room of the case's scheme shown through the game: the world's current zone and
// scene, the avatar placed on open ground near the entrance and the camera on it,
// the flow in play with its arrival fade over. Undone by the destructor.
class ShownRoom {
public:
    ShownRoom(GameSession& game, const SchemeCase& c) : m_game(game)
    {
        m_zone.setName(c.zone);
        m_room = buildRoom(m_zone, c);
        if (m_room == nullptr)
            return;
        // As the loader hands a built room on: the objects its set-up queued join
        // the lists, so that the open spot is sought among them too.
        m_room->flushObjectQueues();
        AAvatar& avatar = *game.avatar();
        AWorldManager::instance()->setCurrentZone(&m_zone);
        AWorldManager::instance()->setCurrentSegment(m_room.get());
        m_room->enterByEntrance(&avatar, std::string());
        spot = openGroundNear(*m_room, glm::vec2(avatar.m_position), &avatar);
        placeAvatar();
        avatar.m_flags &= ~kObjectFlagHidden;
        lookAt(&avatar);
        game.flow()->enterState("play");
        game.flow()->m_stateTime = 1.0f; // the arrival fade is over
    }
    ~ShownRoom()
    {
        if (m_room == nullptr)
            return;
        XKCameraController& camera = *XKEngine::instance()->getCameraController();
        camera.setTarget(nullptr);
        camera.setSegment(nullptr);
        m_room->m_avatar = nullptr;
        m_game.avatar()->m_segment = nullptr;
        m_game.avatar()->m_flags &= ~kObjectFlagHidden;
        AWorldManager::instance()->setCurrentSegment(nullptr);
        AWorldManager::instance()->setCurrentZone(nullptr);
        m_game.flow()->enterState(kFirstGameState);
    }
    ShownRoom(const ShownRoom&) = delete;
    ShownRoom& operator=(const ShownRoom&) = delete;

    AWorldSegment* room() const { return m_room.get(); }

    // The avatar on the open spot.
    void placeAvatar()
    {
        AAvatar& avatar = *m_game.avatar();
        avatar.setPosition({spot.x, spot.y, m_room->getGroundHeight(spot)});
        m_room->m_quadTree.updateObject(&avatar);
    }
    // The camera over the object, the layers holding every image the room has loaded.
    void lookAt(AGameObject* object)
    {
        XKCameraController& camera = *XKEngine::instance()->getCameraController();
        camera.setSegment(m_room.get());
        camera.reset();
        camera.setTarget(object);
        camera.snapToTarget(true);
        XKResourceMgr::instance()->packAndUploadLayers();
    }
    // The frame drawn through the whole engine and read back; the first frame of a
    // view fits the shadow map to the ground it has drawn, so it is drawn twice.
    Screenshot frame() const
    {
        m_game.screenshot();
        return m_game.screenshot();
    }

    glm::vec2 spot{0.0f};

private:
    GameSession& m_game;
    AWorldZone m_zone;
    std::unique_ptr<AWorldSegment> m_room;
};

class AvatarVisibility : public testing::Test {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("VELDRUNE_TEST_ROOT");
        m_preferences = fs::path(root != nullptr ? root : fs::temp_directory_path().c_str()) / "visibility-xdg";
        usePreferenceFolder(m_preferences);
        m_cases = schemesOfTheDataSet();
        ASSERT_FALSE(m_cases.empty()) << "the data set names no colour scheme";
        GameSessionOptions options;
        options.windowWidth = kWidth;
        options.windowHeight = kHeight;
        m_game = std::make_unique<GameSession>(options);
        ASSERT_TRUE(m_game->hasStarted()) << "no window: is there a display?";
        pinLoadedGLDrivers();
        AWorldManager& world = *AWorldManager::instance();
        // The intro's load gives the avatar its animations; the next update takes them.
        ASSERT_TRUE(m_game->driver().stepUntil(
            [&] { return world.getLoadDuringIntroRuns() > 0 && world.isLoaderIdle(); }, kLoadFrameLimit));
        m_game->driver().step(kSettleFrames);
        ASSERT_NE(m_game->avatar(), nullptr);
        ASSERT_NE(m_game->avatar()->m_anims.entries[kAvatarAnimIdleBreathing].group, nullptr)
            << "the avatar has no animations";
        ASSERT_EQ(g_windowWidth, kWidth);
        ASSERT_EQ(g_windowHeight, kHeight);
        XKEngine::instance()->setSunAngle(kSunAngle);
    }
    void TearDown() override
    {
        m_game.reset();
        std::error_code ignored;
        fs::remove_all(m_preferences, ignored);
        forgetResolvedFolders();
    }

    // Where the object lands in the picture.
    static glm::vec2 onScreen(const AGameObject& object)
    {
        return toScreen(*XKEngine::instance()->m_camera, object.m_position);
    }

    const glm::vec2 m_sunward{std::cos(kSunAngle), -std::sin(kSunAngle)}; // screen y points down
    fs::path m_preferences;
    std::vector<SchemeCase> m_cases;
    std::unique_ptr<GameSession> m_game;
};

} // namespace

TEST_F(AvatarVisibility, theAvatarStandsOutFromTheGroundInEverySchemeOfTheDataSet)
{
    AAvatar& avatar = *m_game->avatar();
    for (const SchemeCase& c : m_cases) {
        SCOPED_TRACE(c.scheme + (c.cave ? " in a cave of " : " in the start room of ") + c.zone);
        ShownRoom shown(*m_game, c);
        AWorldSegment* room = shown.room();
        ASSERT_NE(room, nullptr);
        ASSERT_NE(room->m_colorScheme.image, nullptr);
        EXPECT_NE(room->m_colorScheme.image->m_name.find(c.scheme), std::string::npos)
            << room->m_colorScheme.image->m_name;

        avatar.m_flags |= kObjectFlagHidden;
        const Screenshot without = shown.frame();
        avatar.m_flags &= ~kObjectFlagHidden;
        const glm::vec2 centre = onScreen(avatar);
        for (const int32_t variant : {1, 2}) {
            avatar.loadEffects(variant); // respawns the avatar at the origin
            shown.placeAvatar();
            XKResourceMgr::instance()->packAndUploadLayers();
            for (const Look& look : kLooks) {
                avatar.m_state = look.state;
                avatar.m_currentAnim = look.animation;
                avatar.m_cursor.frame = look.frame;
                avatar.m_heading = kHeading;
                avatar.m_swimLean = 0.0f;
                const Screenshot with = m_game->screenshot();
                const FigureContrast figure = measureFigure(with, without, centre, m_sunward);
                EXPECT_GE(figure.clearPixels, kMinFigurePixels)
                    << "variant " << variant << " " << look.name << ": " << figure.changedPixels
                    << " pixels changed on the sunward side, " << figure.meanDistance << " from the ground on average";
            }
        }
        avatar.setState(kAvatarIdle, true);
    }
}

// What leads the player on stands out as well: a gate's ring of rocks, a collectable
// pod and a sphere put on open ground, and the room's own water lilies where it has
// some, each drawn with and without it (the avatar away) in every scheme.
TEST_F(AvatarVisibility, gatesCollectablesSpheresAndLiliesStandOutInEveryScheme)
{
    AAvatar& avatar = *m_game->avatar();
    AObjectDescManager& descs = *AObjectDescManager::instance();
    for (const SchemeCase& c : m_cases) {
        SCOPED_TRACE(c.scheme + (c.cave ? " in a cave of " : " in the start room of ") + c.zone);
        ShownRoom shown(*m_game, c);
        AWorldSegment* room = shown.room();
        ASSERT_NE(room, nullptr);
        avatar.m_flags |= kObjectFlagHidden;

        // What to look at, what to hide for the picture without it, and how many
        // clearly different pixels its size asks for.
        struct Thing {
            const char* name;
            AGameObject* object;
            std::vector<AGameObject*> parts;
            int minPixels;
        };
        struct Placed {
            const char* descriptor;
            int minPixels;
        };
        const Placed kPlaced[] = {
            {"gate", kMinLargePixels}, {"collectable", kMinFigurePixels}, {"sphere1", kMinLargePixels}};
        std::vector<Thing> things;
        // Their looks are drawn from the room's generator: seeded afresh, they are the
        // same whatever the room's set-up drew before.
        room->m_random.seed(kRoomSeed);
        for (const Placed& placed : kPlaced) {
            AGameObject* object = descs.createGameObjectByName(placed.descriptor, shown.spot, room, "");
            ASSERT_NE(object, nullptr) << placed.descriptor;
            room->addDynamicObject(object, true);
            things.push_back({placed.descriptor, object, {object}, placed.minPixels});
        }
        // The gate's ring opens as for a gate a storyteller leaves; it has grown after
        // a second.
        things[0].object->onMessage(kMessageRewardGate);
        for (int i = 0; i < kRingGrowthUpdates; ++i)
            room->update(kUpdateStep);
        if (auto* gate = dynamic_cast<AGate*>(things[0].object))
            things[0].parts.insert(things[0].parts.end(), gate->m_ringRocks.begin(), gate->m_ringRocks.end());
        AGameObject* lily = nullptr;
        for (const AGameObjectList* list : {&room->getStaticObjects(), &room->getDynamicObjects()}) {
            for (AGameObject* object : list->objects()) {
                if (lily == nullptr && dynamic_cast<AWaterLily*>(object) != nullptr)
                    lily = object;
            }
        }
        if (lily != nullptr)
            things.push_back({"water lily", lily, {lily}, kMinFigurePixels});
        EXPECT_TRUE(lily != nullptr || c.cave) << "the start room of " << c.zone << " has no water lily";

        for (Thing& thing : things) {
            // One at a time: the others are hidden.
            for (Thing& other : things)
                for (AGameObject* part : other.parts)
                    part->m_flags |= kObjectFlagHidden;
            for (AGameObject* part : thing.parts)
                part->m_flags &= ~kObjectFlagHidden;
            shown.lookAt(thing.object);
            const Screenshot with = shown.frame();
            for (AGameObject* part : thing.parts)
                part->m_flags |= kObjectFlagHidden;
            // The same view: the shadow map is already fitted to its ground, and one
            // frame shows what a second would.
            const Screenshot without = m_game->screenshot();
            const FigureContrast figure = measureFigure(with, without, onScreen(*thing.object), m_sunward);
            EXPECT_GE(figure.clearPixels, thing.minPixels)
                << thing.name << ": " << figure.changedPixels << " pixels changed on the sunward side, "
                << figure.meanDistance << " from the ground on average";
        }
    }
}
