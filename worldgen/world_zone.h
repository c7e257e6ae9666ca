// AWorldZone: one generated zone of the world, with its room grid and its world map.
// So far only what the engine reads of it: the zone's world map; the generator, the
// room grid and the zone cache grow here with the world-generation subsystem.
#pragma once

class AWorldMap;

class AWorldZone {
public:
    AWorldZone() = default;
    AWorldZone(const AWorldZone&) = delete;
    AWorldZone& operator=(const AWorldZone&) = delete;

    AWorldMap* m_worldMap = nullptr; // the zone's map; null when the zone has none
};
