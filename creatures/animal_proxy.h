// AAnimalProxy: a second collision body of an animal (the sheep's rear), kept in the
// segment's static list. It is never drawn or saved; what touches it touches the
// animal, so it hands every message to its animal. The two know each other without
// counted references: whichever goes first clears the other's pointer to it, and the
// animal's removal takes the proxy out of the segment with it.
#pragma once

#include "objects/game_object.h"

class AAnimal;

class AAnimalProxy : public AGameObject {
public:
    AAnimalProxy() = default;
    // Clears the animal's pointer to this proxy.
    ~AAnimalProxy() override;

    // The animal's onMessage with the same code, while the proxy has an animal; the
    // segment's message sender stays as the sender set it.
    void onMessage(int32_t code) override;

    // Makes the animal this proxy's owner and this proxy the animal's second body;
    // null detaches the proxy from its animal.
    void attachTo(AAnimal* owner);
    AAnimal* getOwner() const { return m_owner; }

private:
    AAnimal* m_owner = nullptr; // not counted
};
