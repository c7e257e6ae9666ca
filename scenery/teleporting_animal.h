// ATeleportingAnimal: what the teleport bush needs of an animal that teleports on its
// own (the sheep, type id 1133). When the avatar refuses a bush's teleport because a
// pet is about to carry it away, the bush cancels the teleports of such animals near
// the avatar and runs its own instead. An animal class takes this as a second base.
#pragma once

class ATeleportingAnimal {
public:
    virtual ~ATeleportingAnimal() = default;

    // True while the animal's own teleport is under way.
    virtual bool isTeleporting() const = 0;
    // Only while teleporting: the animal drops its teleport and goes back to grazing.
    virtual void cancelTeleport() = 0;

protected:
    ATeleportingAnimal() = default;
    ATeleportingAnimal(const ATeleportingAnimal&) = default;
    ATeleportingAnimal& operator=(const ATeleportingAnimal&) = default;
};
