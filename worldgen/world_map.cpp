// The world map (see world_map.h).
#include "worldgen/world_map.h"

#include "gameflow/game_flow.h"
#include "platform/engine.h"

void AWorldMap::update(float dt)
{
    const AGameFlow* flow = g_engine != nullptr ? g_engine->getGameFlow() : nullptr;
    if (flow != nullptr && flow->isWorldMapShown())
        m_shownTime += dt;
    else
        m_shownTime = 0.0f;
}

void AWorldMap::render()
{
}
