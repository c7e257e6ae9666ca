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
