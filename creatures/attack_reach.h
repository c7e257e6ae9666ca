// How near the avatar must come for a creature that attacks it to start the attack,
// from where the creature stands: the distance its own class acts on. The room
// set-up keeps these creatures that far from the points where the avatar arrives
// and respawns.
#pragma once

#include <cstdint>

// World units, by gameplay type id: the turtle strikes the ground under an avatar
// this near, a sleeping wolf wakes for it and comes, a snake spits at it, a bee
// swarm takes it. 0 for every other type (birds hunt only rabbits).
float avatarAttackReach(uint16_t typeId);
