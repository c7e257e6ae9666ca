// AWorldZone: one zone of the world at run time (a folder under "data/world/"): its
// name, its room grid (AWorldGenerator) and its world map. The world manager creates,
// saves and deletes zones; a zone owns its generator and its map.
#pragma once

#include <memory>
#include <string>

class AWorldGenerator;
class AWorldMap;

class AWorldZone {
public:
    // An empty name, a fresh generator and a fresh map.
    AWorldZone();
    ~AWorldZone();
    AWorldZone(const AWorldZone&) = delete;
    AWorldZone& operator=(const AWorldZone&) = delete;

    // Names the zone and its generator (which then counts as not configured). True.
    bool setName(const std::string& name);
    // Names the zone, reads its set-up, catalogue and colours, and generates its grid.
    // False when the set-up cannot be read or refused, or when no layout was accepted
    // (each logged); the zone then has no usable grid and the caller drops it.
    bool setupAndGenerate(const std::string& name);
    // Builds the map records from the current grid (AWorldMap::newWorldLayout).
    void newWorldLayout();
    // The zone has state that the next save must write.
    void setUnsaved() { m_unsaved = true; }

    AWorldGenerator& getGenerator() { return *m_generator; }
    const AWorldGenerator& getGenerator() const { return *m_generator; }

    std::string m_name;
    std::unique_ptr<AWorldGenerator> m_generator;
    std::unique_ptr<AWorldMap> m_map;
    // The map the engine and the world manager draw and update: the zone's own map,
    // unless a caller hands it another one. Not owned.
    AWorldMap* m_worldMap = nullptr;
    bool m_unsaved = false;
};
