// World zones (see world_zone.h).
#include "worldgen/world_zone.h"

#include "worldgen/world_generator.h"
#include "worldgen/world_map.h"

AWorldZone::AWorldZone()
    : m_generator(std::make_unique<AWorldGenerator>())
    , m_map(std::make_unique<AWorldMap>())
    , m_worldMap(m_map.get())
{
    m_map->init(this);
}

AWorldZone::~AWorldZone()
{
    m_generator.reset();
    // The non-owning pointer is cleared before m_map frees the map it refers to.
    m_worldMap = nullptr;
    m_map.reset();
    m_name.clear();
}

bool AWorldZone::setName(const std::string& name)
{
    m_name = name;
    m_generator->setName(name);
    return true;
}

bool AWorldZone::setupAndGenerate(const std::string& name)
{
    m_name = name;
    m_generator->configure(name);
    // configure gives its result only through m_configured, so generation is skipped when that
    // flag stays false.
    if (!m_generator->m_configured)
        return false;
    return m_generator->generate();
}

void AWorldZone::newWorldLayout()
{
    m_map->newWorldLayout();
}
