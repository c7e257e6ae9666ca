// Small stand-ins for the tests of the logic objects: movers and scenery of a given
// type that record the messages they get, and a square lattice of ground cells laid
// into a segment's voronoi graph, so that cell positions and sizes are known.
#pragma once

#include "objects/game_object.h"
#include "objects/moving_object.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace logictest {

// Records every message with the sender in the segment's sender slot at that moment.
template <typename Base>
class Recording : public Base {
public:
    void onMessage(int32_t code) override
    {
        codes.push_back(code);
        senders.push_back(this->m_segment != nullptr ? this->m_segment->getMessageSender() : nullptr);
    }
    int32_t count(int32_t code) const
    {
        int32_t n = 0;
        for (int32_t c : codes)
            n += c == code ? 1 : 0;
        return n;
    }
    std::vector<int32_t> codes;
    std::vector<AGameObject*> senders;
};

// A mover of a type (kTypeIdAvatar for the avatar) at a point, with a body radius.
class Mover : public Recording<AMovingObject> {
public:
    Mover(uint16_t typeId, glm::vec2 at, float radius = 20.0f)
    {
        m_typeId = typeId;
        m_body.radius = radius;
        m_body.height = 100.0f;
        m_body.kind = kMovable;
        m_aabbRadius = radius;
        if (typeId != kTypeIdAvatar)
            m_flags |= kObjectFlagCreature;
        setPosition({at.x, at.y, 0.0f});
    }
};

// A plain object of a type and collision kind (scenery is type 100..511).
class Thing : public Recording<AGameObject> {
public:
    Thing(uint16_t typeId, glm::vec2 at, float radius, ACollisionKind kind = kStatic)
    {
        m_typeId = typeId;
        m_body.radius = radius;
        m_body.height = 100.0f;
        m_body.kind = kind;
        m_aabbRadius = radius;
        setPosition({at.x, at.y, 0.0f});
    }
};

// Square cells: sites every `spacing` units over [-half, half]^2 (the four corners
// first, as the graph wants them), edge flags worked out from the heights.
inline void buildLattice(AVoronoiGraph& graph, float half, float spacing)
{
    std::vector<float> xs = {-half, half, -half, half};
    std::vector<float> ys = {-half, -half, half, half};
    const int32_t steps = static_cast<int32_t>(2.0f * half / spacing);
    for (int32_t i = 0; i <= steps; ++i) {
        for (int32_t j = 0; j <= steps; ++j) {
            const bool corner = (i == 0 || i == steps) && (j == 0 || j == steps);
            if (!corner) {
                xs.push_back(-half + spacing * static_cast<float>(i));
                ys.push_back(-half + spacing * static_cast<float>(j));
            }
        }
    }
    ASSERT_TRUE(graph.rebuildFromSites({-half, -half, half, half}, static_cast<int32_t>(xs.size()), xs.data(),
        ys.data()));
    for (AVoronoiCell& cell : graph.getCells())
        cell.updateEdgeFlags();
}

// The edge of a cell that leads into the other cell, or null.
inline AVoronoiEdge* edgeTo(AVoronoiCell& cell, const AVoronoiCell* other)
{
    for (AVoronoiEdge& edge : cell.m_edges) {
        if (edge.m_neighbour == other)
            return &edge;
    }
    return nullptr;
}

} // namespace logictest
