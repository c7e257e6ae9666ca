// The second body of an animal (see animal_proxy.h).
#include "creatures/animal_proxy.h"

#include "creatures/animal.h"

AAnimalProxy::~AAnimalProxy()
{
    // Detaching here leaves the animal with no pointer to a proxy that no longer exists.
    attachTo(nullptr);
}

void AAnimalProxy::onMessage(int32_t code)
{
    if (m_owner != nullptr)
        m_owner->onMessage(code);
}

void AAnimalProxy::attachTo(AAnimal* owner)
{
    if (m_owner == owner)
        return;
    if (m_owner != nullptr && m_owner->m_proxyBody == this)
        m_owner->m_proxyBody = nullptr;
    m_owner = owner;
    if (owner != nullptr) {
        // A proxy the new owner already had loses its owner, so each animal and proxy point only
        // at each other.
        if (owner->m_proxyBody != nullptr && owner->m_proxyBody != this)
            owner->m_proxyBody->m_owner = nullptr;
        owner->m_proxyBody = this;
    }
}
