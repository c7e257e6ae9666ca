// What the music scan asks of the scene around the avatar: whether objects of a type
// are near, how many deer, the nearest deer, a resting storyteller and an unsolved
// pattern. The scan asks through this interface so that tests can hand it a made-up
// scene; the game asks its world segment (ASegmentMusicSurroundings).
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

class AQuadTreeItem;
class AWorldSegment;

class AMusicSurroundings {
public:
    virtual ~AMusicSurroundings() = default;
    // Whether a live, visible object of the type has its centre within radius (plus
    // its own radius) of the position.
    virtual bool hasObjectOfType(glm::vec2 position, float radius, uint16_t typeId) const = 0;
    // Live, visible deer within 1000 (plus each one's own radius).
    virtual int32_t countDeerNear(glm::vec2 position) const = 0;
    // The nearest live, visible object of the type within radius: its position and
    // height. False when there is none.
    virtual bool findNearestObjectOfType(glm::vec2 position, float radius, uint16_t typeId,
        glm::vec3& where) const = 0;
    // The first storyteller within radius whose state is "rest", and its ambience code.
    virtual bool findRestingStoryteller(glm::vec2 position, float radius, int32_t& ambienceCode) const = 0;
    // Whether an unsolved pattern lies within 3000 of the position.
    virtual bool isUnsolvedPatternNear(glm::vec2 position) const = 0;
};

// The scene of a world segment.
class ASegmentMusicSurroundings final : public AMusicSurroundings {
public:
    explicit ASegmentMusicSurroundings(const AWorldSegment& segment) : m_segment(segment) {}

    bool hasObjectOfType(glm::vec2 position, float radius, uint16_t typeId) const override;
    int32_t countDeerNear(glm::vec2 position) const override;
    bool findNearestObjectOfType(glm::vec2 position, float radius, uint16_t typeId, glm::vec3& where) const override;
    bool findRestingStoryteller(glm::vec2 position, float radius, int32_t& ambienceCode) const override;
    bool isUnsolvedPatternNear(glm::vec2 position) const override;

private:
    const AWorldSegment& m_segment;
    mutable std::vector<AQuadTreeItem*> m_hits; // reused by the queries
};
