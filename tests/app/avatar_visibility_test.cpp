// Whether a new player can find the avatar: for every colour scheme the data set's
// zones use, a room of the data set is built in that scheme and drawn through the
// whole engine (shadow pass, world passes, post chain) at 1280 x 720 from the game
// camera, once with the avatar in each of its looks (standing, walking, running,
// riding, swimming) in both of its variants and once without it, on open ground near the room's entrance.
// On the side of the avatar that faces the sun (its own shadow falls on the other
// side) a few hundred pixels must differ clearly from the ground they cover.
#include "app/game_session.h"

#include "render/camera.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "segment/camera_controller.h"
#include "segment/level_file.h"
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
constexpr int kSettleFrames = 4;         // frames for the window size and the avatar's effects
constexpr int32_t kRoomSeed = 1;
constexpr size_t kCustomColorSlots = 8;  // custom colour indices a level may name
constexpr float kClearance = 90.0f;      // world units around the avatar free of other objects
constexpr float kOpenRingStep = 120.0f;  // world units between the rings searched for open ground
constexpr int kOpenRings = 12;
constexpr float kRoomMargin = 300.0f;    // world units from the room's edge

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
// cave scheme its first cave, always with the same seed. Every colour list of the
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
            room.getObjectsInRect(ABox{p.x - kClearance, p.y - kClearance, p.x + kClearance, p.y + kClearance}, near);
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

class AvatarVisibility : public testing::Test {
protected:
    void SetUp() override
    {
        const char* root = std::getenv("VELDRUNE_TEST_ROOT");
        m_preferences = fs::path(root != nullptr ? root : fs::temp_directory_path().c_str()) / "visibility-xdg";
        usePreferenceFolder(m_preferences);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_preferences, ignored);
        forgetResolvedFolders();
    }

    fs::path m_preferences;
};

} // namespace

TEST_F(AvatarVisibility, theAvatarStandsOutFromTheGroundInEverySchemeOfTheDataSet)
{
    const std::vector<SchemeCase> cases = schemesOfTheDataSet();
    ASSERT_FALSE(cases.empty()) << "the data set names no colour scheme";

    GameSessionOptions options;
    options.windowWidth = kWidth;
    options.windowHeight = kHeight;
    GameSession game(options);
    ASSERT_TRUE(game.hasStarted()) << "no window: is there a display?";
    pinLoadedGLDrivers();
    XKEngine& engine = *XKEngine::instance();
    AWorldManager& world = *AWorldManager::instance();
    // The intro's load gives the avatar its animations; the next update takes them.
    ASSERT_TRUE(game.driver().stepUntil(
        [&] { return world.getLoadDuringIntroRuns() > 0 && world.isLoaderIdle(); }, kLoadFrameLimit));
    game.driver().step(kSettleFrames);
    AAvatar* avatar = game.avatar();
    ASSERT_NE(avatar, nullptr);
    ASSERT_NE(avatar->m_anims.entries[kAvatarAnimIdleBreathing].group, nullptr) << "the avatar has no animations";
    ASSERT_EQ(g_windowWidth, kWidth);
    ASSERT_EQ(g_windowHeight, kHeight);
    engine.setSunAngle(kSunAngle);
    const glm::vec2 sunward{std::cos(kSunAngle), -std::sin(kSunAngle)}; // screen y points down
    XKCameraController& camera = *engine.getCameraController();
    AGameFlow& flow = *game.flow();

    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(c.scheme + (c.cave ? " in a cave of " : " in the start room of ") + c.zone);
        AWorldZone zone;
        zone.setName(c.zone);
        std::unique_ptr<AWorldSegment> room = buildRoom(zone, c);
        ASSERT_NE(room, nullptr);
        ASSERT_NE(room->m_colorScheme.image, nullptr);
        EXPECT_NE(room->m_colorScheme.image->m_name.find(c.scheme), std::string::npos)
            << room->m_colorScheme.image->m_name;
        world.setCurrentZone(&zone);
        world.setCurrentSegment(room.get());
        room->enterByEntrance(avatar, std::string());
        const glm::vec2 spot = openGroundNear(*room, glm::vec2(avatar->m_position), avatar);
        avatar->setPosition({spot.x, spot.y, room->getGroundHeight(spot)});
        room->m_quadTree.updateObject(avatar);
        avatar->m_flags &= ~kObjectFlagHidden;
        camera.setSegment(room.get());
        camera.reset();
        camera.setTarget(avatar);
        camera.snapToTarget(true);
        XKResourceMgr::instance()->packAndUploadLayers();
        flow.enterState("play");
        flow.m_stateTime = 1.0f; // the arrival fade is over

        avatar->m_flags |= kObjectFlagHidden;
        game.screenshot(); // the first frame fits the shadow map to the ground it has drawn
        const Screenshot without = game.screenshot();
        avatar->m_flags &= ~kObjectFlagHidden;
        const glm::vec2 centre = toScreen(*engine.m_camera, avatar->m_position);
        for (const int32_t variant : {1, 2}) {
            avatar->loadEffects(variant); // respawns the avatar at the origin
            avatar->setPosition({spot.x, spot.y, room->getGroundHeight(spot)});
            room->m_quadTree.updateObject(avatar);
            XKResourceMgr::instance()->packAndUploadLayers();
            for (const Look& look : kLooks) {
                avatar->m_state = look.state;
                avatar->m_currentAnim = look.animation;
                avatar->m_cursor.frame = look.frame;
                avatar->m_heading = kHeading;
                avatar->m_swimLean = 0.0f;
                const Screenshot with = game.screenshot();
                const FigureContrast figure = measureFigure(with, without, centre, sunward);
                EXPECT_GE(figure.clearPixels, kMinFigurePixels)
                    << "variant " << variant << " " << look.name << ": " << figure.changedPixels
                    << " pixels changed on the sunward side, " << figure.meanDistance << " from the ground on average";
            }
        }
        avatar->setState(kAvatarIdle, true);

        camera.setTarget(nullptr);
        camera.setSegment(nullptr);
        room->m_avatar = nullptr;
        avatar->m_segment = nullptr;
        world.setCurrentSegment(nullptr);
        world.setCurrentZone(nullptr);
        flow.enterState(kFirstGameState);
    }
    game.finish();
}
