// The ford room of the data set (a pond with fish and water lilies, and a turtle)
// with its creatures running about the avatar, written to its scene cache and read
// back as the loader does it: every object that the save keeps comes back of its
// class where it stood, the plants the turtle grew and the lilies the fish pushed
// included. Only what the save ends by design is missing: a plant still fading out
// (the save finishes the fade, and a plant the turtle flattened is gone) and an
// object already taken out of the scene.
#include "core/random.h"
#include "creatures/support/turtle_room.h"
#include "creatures/turtle.h"
#include "objects/avatar.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using turtletest::FreeAttack;
using turtletest::findTurtle;

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kPostLoadStep = 1.0f / 60.0f; // the loader's one post-load step
constexpr const char* kFord = "data/world/master/m_cross_ford.lvl";
// Near enough for the turtle to follow the avatar and grow plants about it, too far
// for it to attack in the frames the cases run.
constexpr float kAvatarOffset = 1800.0f;

// A scene object as a save sees it (the creatures, which walk on, aside).
struct Seen {
    std::string className;
    glm::vec2 position{0.0f};
    bool endedBySave = false; // taken out already, or a fade out the save finishes
    bool fadingIn = false;
};

std::vector<Seen> sceneObjects(const AWorldSegment& segment)
{
    std::vector<Seen> seen;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (const AGameObject* object : list->objects()) {
            if ((object->m_flags & (kObjectFlagNotSaved | kObjectFlagCreature)) != 0)
                continue;
            const auto* still = dynamic_cast<const AStaticObject*>(object);
            const bool fadingOut = still != nullptr && still->isFadingOut();
            seen.push_back({typeid(*object).name(), glm::vec2(object->m_position),
                (object->m_flags & kObjectFlagRemoved) != 0 || fadingOut, still != nullptr && still->isFadingIn()});
        }
    }
    return seen;
}

bool standsIn(const Seen& object, const std::vector<Seen>& scene)
{
    for (const Seen& other : scene) {
        if (other.className == object.className && glm::length(other.position - object.position) < 1e-3f)
            return true;
    }
    return false;
}

} // namespace

TEST(TurtleRoomSave, everyObjectTheSaveKeepsComesBackOfItsClassWhereItStood)
{
    turtletest::Services services;
    struct Case {
        int32_t seed;
        int32_t frames;
    };
    const Case cases[] = {{2, 60}, {2, 300}, {6, 60}, {9, 60}, {10, 60}, {10, 300}};
    bool sawGrown = false;
    bool sawEnded = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.frames << " frames");
        FreeAttack attack;
        seedRandom(static_cast<uint32_t>(c.seed));
        AAvatar avatar; // outlives the scenes, as in the game
        avatar.retain();
        avatar.setup();
        avatar.respawn(true);
        std::unique_ptr<AWorldSegment> room(createWorldSegment("ford", kFord, c.seed, 0, false, 0, nullptr));
        ASSERT_NE(room, nullptr);
        room->m_zoneName = "zone";
        room->placeAvatar(&avatar);
        const ATurtle* turtle = findTurtle(*room);
        ASSERT_NE(turtle, nullptr) << "the ford has lost its turtle";
        const glm::vec2 at = glm::vec2(turtle->m_position) + glm::vec2(kAvatarOffset, 0.0f);
        avatar.setPosition({at.x, at.y, room->getGroundHeight(at)});
        room->m_quadTree.updateObject(&avatar);
        room->update(0.0f);
        room->runPostLoadUpdate();
        const std::vector<Seen> built = sceneObjects(*room);
        for (int32_t i = 0; i < c.frames; ++i)
            room->update(kStep);
        ASSERT_FALSE(turtle->holdsAttack()) << "an open hole moves the whole room: not this case";

        // The scene as the save finds it: the world stands still from here on.
        const std::vector<Seen> saved = sceneObjects(*room);
        for (const Seen& object : saved) {
            sawEnded = sawEnded || object.endedBySave;
            sawGrown = sawGrown || (object.fadingIn && !standsIn(object, built));
        }
        room->prepareForSave();
        std::string bytes;
        ASSERT_TRUE(serializeWSToBytes(*room, bytes));
        std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", "ford", kFord, "ford.srz"));
        ASSERT_NE(back, nullptr);
        back->update(0.0f);
        back->updatePostLoadObjects(kPostLoadStep);
        back->runPostLoadUpdate();
        back->update(0.0f);
        const std::vector<Seen> loaded = sceneObjects(*back);

        std::map<std::string, int> kept;
        std::map<std::string, int> mayGo;
        std::map<std::string, int> found;
        for (const Seen& object : saved) {
            ++(object.endedBySave ? mayGo : kept)[object.className];
            if (!object.endedBySave) {
                EXPECT_TRUE(standsIn(object, loaded))
                    << object.className << " saved at " << object.position.x << ", " << object.position.y;
            }
        }
        for (const Seen& object : loaded)
            ++found[object.className];
        for (const auto& [name, count] : found) {
            EXPECT_GE(count, kept[name]) << name;
            EXPECT_LE(count, kept[name] + mayGo[name]) << name << ": read back as another class?";
        }
        for (const auto& [name, count] : kept)
            EXPECT_EQ(found.count(name), 1u) << name << " did not come back";
        back.reset();
        room.reset();
        avatar.release();
    }
    EXPECT_TRUE(sawGrown) << "the turtle grew no plant: the cases no longer show it";
    EXPECT_TRUE(sawEnded) << "no plant was fading out at a save: the cases no longer show it";
}
