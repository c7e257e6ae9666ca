// The creatures' attack reach (see attack_reach.h).
#include "creatures/attack_reach.h"

#include "creatures/bee_swarm.h"
#include "creatures/snake.h"
#include "creatures/turtle.h"
#include "creatures/wolf.h"

float avatarAttackReach(uint16_t typeId)
{
    // Each case returns the same constant that creature's class acts on, so retuning the creature
    // moves this reach with it.
    switch (typeId) {
    case ATurtle::kTypeId: return kTurtleAttackDistance;
    case AWolf::kTypeId: return kWolfWakeDistance;
    case ASnake::kTypeId: return kSnakeSpitDistance;
    case ABeeSwarm::kTypeId: return kBeeSwarmAvatarRadius;
    default: return 0.0f;
    }
}
