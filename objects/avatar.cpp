// The player's figure (see avatar.h).
#include "objects/avatar.h"

void AAvatar::setup()
{
    m_position = glm::vec3(0.0f);
    m_bodyX = 0.0f;
    m_bodyY = 0.0f;
    m_bodyZ = 0.0f;
    m_bodyRadius = kAvatarBodyRadius;
    m_bodyHeight = kAvatarBodyHeight;
    m_flags |= kObjectFlagCreature;
    m_aabbRadius = kAvatarBoundingRadius;
}
