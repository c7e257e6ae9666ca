// The pond room of the data set with its turtle: the turtle strikes the avatar, the
// game puts the avatar back at the room's respawn point within the turtle's reach,
// and the player gets a fair moment there before anything hunts the avatar again.
#include "core/random.h"
#include "creatures/support/turtle_room.h"
#include "creatures/turtle.h"
#include "objects/avatar.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <memory>

using turtletest::FreeAttack;
using turtletest::findTurtle;

namespace {
constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kPond = "data/world/master/m_bend_pond.lvl";
} // namespace

TEST(TurtleRespawn, anAvatarPutBackWithinTheTurtlesReachIsNotHuntedBeforeItCanAct)
{
    turtletest::Services services;
    struct Case {
        const char* what;
        bool walksAway; // from the turtle, once back
    };
    const Case cases[] = {{"stands still", false}, {"walks away", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeAttack attack;
        seedRandom(3);
        AAvatar avatar; // outlives the room, as in the game
        avatar.retain();
        avatar.setup();
        avatar.respawn(true);
        std::unique_ptr<AWorldSegment> room(createWorldSegment("pond", kPond, 3, 0, false, 0, nullptr));
        ASSERT_NE(room, nullptr);
        room->placeAvatar(&avatar);
        ATurtle* turtle = findTurtle(*room);
        ASSERT_NE(turtle, nullptr) << "the pond has lost its turtle";
        const ASpawnPoint point = room->getRespawnPoint();
        const glm::vec2 respawn{point.x, point.y};
        // The room places its turtle beyond its reach of the respawn point; it stands
        // within it once it has followed the avatar there.
        const glm::vec2 followed = respawn
            + glm::normalize(glm::vec2(turtle->m_position) - respawn) * (0.6f * kTurtleAttackDistance);
        turtle->moveTo(followed.x, followed.y);
        turtle->updateShell();
        avatar.setPosition({respawn.x, respawn.y, room->getGroundHeight(respawn)});
        room->m_quadTree.updateObject(&avatar);
        room->update(0.0f);
        room->runPostLoadUpdate();

        // The turtle strikes the avatar where it stands.
        int32_t frames = 0;
        while (avatar.m_state != kAvatarFalling && frames++ < 60 * 20)
            room->update(kStep);
        ASSERT_EQ(avatar.m_state, kAvatarFalling) << "the turtle never struck";
        // The game puts the avatar back about when the hole has closed.
        frames = 0;
        while (turtle->holdsAttack() && frames++ < 60 * 10)
            room->update(kStep);
        ASSERT_FALSE(turtle->holdsAttack());
        avatar.respawn(false);
        avatar.moveToRespawnPoint();
        const glm::vec2 turtleAt(turtle->m_position);
        ASSERT_LT(glm::length(glm::vec2(avatar.m_position) - turtleAt), kTurtleAttackDistance)
            << "the respawn point is out of the turtle's reach: the case no longer shows it";

        // The grace: not struck again, however long the player stands there.
        const glm::vec2 away = glm::normalize(respawn - turtleAt);
        services.input->m_axisX = c.walksAway ? away.x : 0.0f;
        services.input->m_axisY = c.walksAway ? away.y : 0.0f;
        int32_t huntedAfter = -1; // frames until the avatar is fair game again
        for (int32_t i = 0; i < static_cast<int32_t>(kAvatarRespawnGrace / kStep); ++i) {
            room->update(kStep);
            ASSERT_NE(avatar.m_state, kAvatarFalling) << "struck again " << static_cast<float>(i) * kStep
                                                      << " s after coming back";
            ASSERT_EQ(avatar.m_flags & kObjectFlagDying, 0u);
            if (huntedAfter < 0 && avatar.isActive())
                huntedAfter = i;
        }
        services.input->m_axisX = 0.0f;
        services.input->m_axisY = 0.0f;
        if (c.walksAway) {
            // A player who walks off has acted: the grace ends on the way.
            EXPECT_GE(huntedAfter, 0) << "the grace outlasted the walk away";
            EXPECT_GT(glm::length(glm::vec2(avatar.m_position) - respawn), kAvatarRespawnGraceReach);
        } else {
            // The grace ends and the turtle hunts the avatar again.
            frames = 0;
            while (!turtle->m_states.isInState(TurtleState::kAttack) && frames++ < 60 * 3)
                room->update(kStep);
            EXPECT_TRUE(avatar.isActive());
            EXPECT_TRUE(turtle->m_states.isInState(TurtleState::kAttack)) << "the turtle lost interest";
        }
        room.reset();
        avatar.release();
    }
}
