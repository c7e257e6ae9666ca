// One scene of a world zone at run time (see world_segment.h).
#include "segment/world_segment.h"

AWorldSegment::AWorldSegment(int32_t id)
    : m_id(id)
{
}

// The segment has no objects, ground or wind yet: its per-frame calls have nothing
// to do.
void AWorldSegment::update(float /*dt*/)
{
}

void AWorldSegment::updateWind(float /*dt*/, bool /*flag*/)
{
}

void AWorldSegment::prepareRender(const glm::vec4& /*viewRect*/, const glm::vec4& /*shadowRect*/,
    const XKCameraEyeTerms& /*eyeTerms*/, const XKFrustum* /*lightFrustum*/)
{
}

void AWorldSegment::renderGround()
{
}

void AWorldSegment::renderFirstPassObjects()
{
}

void AWorldSegment::renderObjects()
{
}

void AWorldSegment::renderShadows()
{
}
