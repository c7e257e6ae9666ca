// The player's figure (see avatar.h).
#include "objects/avatar.h"

void AAvatar::setup()
{
    m_position = glm::vec3(0.0f);
    m_body = ACollisionBody{};
    m_body.radius = kAvatarBodyRadius;
    m_body.height = kAvatarBodyHeight;
    m_flags |= kObjectFlagCreature;
    m_aabbRadius = kAvatarBoundingRadius;
}

void AAvatar::setState(int32_t state, int32_t flag)
{
    m_state = state;
    m_stateFlag = flag;
}

void AAvatar::resetState()
{
    setState(0, 0);
}

void AAvatar::resetToState10()
{
    setState(kAvatarStateSphereArrival, 0);
}
