// The world map (see world_map.h).
#include "worldgen/world_map.h"

void AWorldMap::update(float dt, bool mapShown)
{
    if (mapShown)
        m_shownTime += dt;
    else
        m_shownTime = 0.0f;
}

void AWorldMap::render()
{
}
