// The avatar is never walled in: in every room of the data set, built as the game
// builds it (object pools, pattern sets, the loader's post-load steps) and read back
// from its scene cache, its body gets from where it arrives (the start points, or
// the scene's centre where the room has none, every entrance and every
// sub-entrance's arrival spot) to every exit (the
// room's border on the exit's side), every sub-entrance, sphere and bucky sphere,
// past every body that stops it. The walk follows the avatar's movement: a ground
// sample is a place; the body stands where no solid body (collision kind kStatic,
// its top above the step height) comes within the sum of the radii, and an arrival
// inside bodies is pushed out to the nearest free places; a step between
// neighbouring samples changes the height by less than the height-step limit;
// water is entered anywhere and left where its surface lies within that limit of
// the shore. A failure names the room, its seed and orientation, the way in, what
// it does not reach and the bodies in the way. The room respawns the avatar beyond
// the attack reach of its creatures, and every world leads from its start room to
// the sphere in its major room.
#include "segment/world_segment.h"

#include "core/key_value_block_list.h"
#include "core/paths.h"
#include "creatures/attack_reach.h"
#include "gameflow/game_flow.h"
#include "gameflow/world_select.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/moving_object.h"
#include "objects/object_desc_manager.h"
#include "objects/support/avatar_blockers.h"
#include "patterns/support/pattern_rooms.h"
#include "scenery/sphere3d.h"
#include "scenery/sphere_bucky3d.h"
#include "scenery/sub_entrance.h"
#include "segment/room_info.h"
#include "segment/support/segment_ground.h"
#include "support/data_set_files.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_types.h"
#include "worldgen/world_zone.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kNode = 8.0f;             // one ground sample (512 units / 64)
constexpr float kPushOutReach = 100.0f;   // an arrival inside bodies is pushed out at most this far
constexpr float kDeepWaterSurface = 125.0f; // the avatar swims this far above deep ground
constexpr float kSubEntranceBand = 50.0f;  // a sub-entrance fires for an avatar within this height

// A way into the room and where the avatar stands after it.
struct Start {
    std::string name;
    glm::vec2 at{0.0f};
};

// What the avatar must reach: a side of the room's border, or a disc (within a
// height band of a height when banded).
struct Target {
    std::string name;
    glm::vec2 at{0.0f};
    int32_t side = -1; // 0 right, 1 up, 2 left, 3 down; -1 for a disc
    float radius = 0.0f;
    bool banded = false;
    float z = 0.0f;
};

// The room as the avatar's body meets it, one place per ground sample. The loops
// index plain arrays: the sanitizer build runs this over every room.
class ReachGrid {
public:
    explicit ReachGrid(const AWorldSegment& segment)
        : m_origin(segment.m_rect.x, segment.m_rect.y),
          m_width(segment.m_gridWidth * segment.m_gridResolution),
          m_height(segment.m_gridHeight * segment.m_gridResolution)
    {
        const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
        m_z.assign(count, 0.0f);
        m_water.assign(count, 0);
        m_blocker.assign(count, -1);
        readGround(segment);
        for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
            for (const AGameObject* object : list->objects())
                addSolid(*object);
        }
        joinPlaces();
    }

    int32_t placeAt(glm::vec2 p) const
    {
        const int32_t column = placeColumn(p.x);
        const int32_t row = placeRow(p.y);
        if (column < 0 || row < 0 || column >= m_width || row >= m_height)
            return -1;
        return row * m_width + column;
    }
    glm::vec2 placeOf(int32_t i) const
    {
        return m_origin + glm::vec2(static_cast<float>(i % m_width) + 0.5f, static_cast<float>(i / m_width) + 0.5f) * kNode;
    }
    bool isFree(int32_t i) const { return m_blocker[static_cast<size_t>(i)] < 0; }

    // Where the body stands after arriving at p: p itself, or, pushed out of the
    // bodies there, the nearest free places at its height. Empty when there are none.
    std::vector<int32_t> arrivalPlaces(glm::vec2 p) const
    {
        const int32_t centre = placeAt(p);
        if (centre < 0)
            return {};
        if (isFree(centre))
            return {centre};
        const auto reach = static_cast<int32_t>(kPushOutReach / kNode);
        std::vector<std::pair<float, int32_t>> found;
        float nearest = kPushOutReach;
        for (int32_t dr = -reach; dr <= reach; ++dr) {
            for (int32_t dc = -reach; dc <= reach; ++dc) {
                const int32_t column = centre % m_width + dc;
                const int32_t row = centre / m_width + dr;
                if (column < 0 || row < 0 || column >= m_width || row >= m_height)
                    continue;
                const int32_t i = row * m_width + column;
                const float d = kNode * std::sqrt(static_cast<float>(dr * dr + dc * dc));
                if (!isFree(i) || d > kPushOutReach || !stepsBothWays(centre, i))
                    continue;
                found.emplace_back(d, i);
                nearest = std::min(nearest, d);
            }
        }
        std::vector<int32_t> places;
        for (const auto& [d, i] : found) {
            if (d <= nearest + kNode)
                places.push_back(i);
        }
        return places;
    }

    // The groups of places the body reaches from the given places.
    std::vector<uint8_t> reachedGroups(const std::vector<int32_t>& from) const
    {
        std::vector<uint8_t> reached(static_cast<size_t>(m_groupCount), 0);
        std::vector<int32_t> open;
        for (const int32_t place : from) {
            const int32_t group = m_group[static_cast<size_t>(place)];
            if (group >= 0 && reached[static_cast<size_t>(group)] == 0) {
                reached[static_cast<size_t>(group)] = 1;
                open.push_back(group);
            }
        }
        while (!open.empty()) {
            const int32_t group = open.back();
            open.pop_back();
            for (int32_t k = m_linkFirst[static_cast<size_t>(group)]; k < m_linkFirst[static_cast<size_t>(group) + 1];
                 ++k) {
                const int32_t next = m_linkTo[static_cast<size_t>(k)];
                if (reached[static_cast<size_t>(next)] == 0) {
                    reached[static_cast<size_t>(next)] = 1;
                    open.push_back(next);
                }
            }
        }
        return reached;
    }

    // The places a target covers.
    std::vector<int32_t> placesOf(const Target& target) const
    {
        std::vector<int32_t> places;
        if (target.side >= 0) {
            const bool vertical = target.side == 0 || target.side == 2;
            for (int32_t k = 0; k < (vertical ? m_height : m_width); ++k) {
                switch (target.side) {
                case 0: places.push_back(k * m_width + m_width - 1); break;
                case 2: places.push_back(k * m_width); break;
                case 1: places.push_back((m_height - 1) * m_width + k); break;
                default: places.push_back(k); break;
                }
            }
            return places;
        }
        const glm::vec2 low = target.at - glm::vec2(target.radius);
        const glm::vec2 high = target.at + glm::vec2(target.radius);
        for (int32_t row = std::max(0, placeRow(low.y)); row <= std::min(m_height - 1, placeRow(high.y)); ++row) {
            for (int32_t column = std::max(0, placeColumn(low.x)); column <= std::min(m_width - 1, placeColumn(high.x));
                 ++column) {
                const int32_t i = row * m_width + column;
                if (glm::length(placeOf(i) - target.at) >= target.radius)
                    continue;
                if (target.banded && std::fabs(m_z[static_cast<size_t>(i)] - target.z) >= kSubEntranceBand)
                    continue;
                places.push_back(i);
            }
        }
        return places;
    }

    bool reaches(const std::vector<uint8_t>& groups, const std::vector<int32_t>& places) const
    {
        return std::any_of(places.begin(), places.end(), [&](int32_t i) {
            const int32_t group = m_group[static_cast<size_t>(i)];
            return group >= 0 && groups[static_cast<size_t>(group)] != 0;
        });
    }

    // What stands in the way: on the shortest way over the ground alone (as if no
    // body stood there), the solid bodies that keep the avatar off the places next
    // to those it reaches; groundHasWay is false when the ground itself has no way.
    std::vector<const AGameObject*> blockersBetween(const std::vector<int32_t>& from,
        const std::vector<int32_t>& to, const std::vector<uint8_t>& reachedGroups, bool& groundHasWay) const
    {
        std::vector<int32_t> cameFrom(m_z.size(), -2);
        std::vector<int32_t> open;
        for (const int32_t place : from) {
            cameFrom[static_cast<size_t>(place)] = -1;
            open.push_back(place);
        }
        std::vector<uint8_t> wanted(m_z.size(), 0);
        for (const int32_t place : to)
            wanted[static_cast<size_t>(place)] = 1;
        int32_t found = -1;
        for (size_t head = 0; head < open.size() && found < 0; ++head) {
            const int32_t i = open[head];
            if (wanted[static_cast<size_t>(i)] != 0) {
                found = i;
                break;
            }
            for (const int32_t j : neighboursOf(i)) {
                if (j >= 0 && cameFrom[static_cast<size_t>(j)] == -2 && steps(i, j)) {
                    cameFrom[static_cast<size_t>(j)] = i;
                    open.push_back(j);
                }
            }
        }
        groundHasWay = found >= 0;
        auto isReached = [&](int32_t i) {
            const int32_t group = m_group[static_cast<size_t>(i)];
            return group >= 0 && reachedGroups[static_cast<size_t>(group)] != 0;
        };
        std::vector<const AGameObject*> blockers;
        for (int32_t i = found; i >= 0; i = cameFrom[static_cast<size_t>(i)]) {
            const int32_t solid = m_blocker[static_cast<size_t>(i)];
            if (solid < 0)
                continue;
            const std::array<int32_t, 4> next = neighboursOf(i);
            if (std::none_of(next.begin(), next.end(), [&](int32_t j) { return j >= 0 && isReached(j); }))
                continue;
            const AGameObject* body = m_solids[static_cast<size_t>(solid)];
            if (std::find(blockers.begin(), blockers.end(), body) == blockers.end())
                blockers.push_back(body);
        }
        return blockers;
    }

private:
    int32_t placeColumn(float x) const { return static_cast<int32_t>(std::floor((x - m_origin.x) / kNode)); }
    int32_t placeRow(float y) const { return static_cast<int32_t>(std::floor((y - m_origin.y) / kNode)); }

    std::array<int32_t, 4> neighboursOf(int32_t i) const
    {
        const int32_t column = i % m_width;
        const int32_t row = i / m_width;
        return {column > 0 ? i - 1 : -1, column < m_width - 1 ? i + 1 : -1, row > 0 ? i - m_width : -1,
            row < m_height - 1 ? i + m_width : -1};
    }

    // The height the avatar stands at on each sample: the ground, or the surface of
    // deep water; and which samples are water.
    void readGround(const AWorldSegment& segment)
    {
        const int32_t resolution = segment.m_gridResolution;
        float* z = m_z.data();
        uint8_t* water = m_water.data();
        for (int32_t gridRow = 0; gridRow < segment.m_gridHeight; ++gridRow) {
            for (int32_t gridColumn = 0; gridColumn < segment.m_gridWidth; ++gridColumn) {
                const AGroundGrid* grid =
                    segment.m_groundGridMap[static_cast<size_t>(gridRow * segment.m_gridWidth + gridColumn)];
                if (grid == nullptr || grid->samples() == nullptr || grid->getWidth() != resolution)
                    continue;
                const AGroundPoint* samples = grid->samples();
                for (int32_t r = 0; r < resolution; ++r) {
                    const int32_t first = (gridRow * resolution + r) * m_width + gridColumn * resolution;
                    for (int32_t c = 0; c < resolution; ++c) {
                        const AGroundPoint& sample = samples[r * resolution + c];
                        z[first + c] = static_cast<float>(sample.height)
                            + (sample.kind == kGroundWaterDeep ? kDeepWaterSurface : 0.0f);
                        water[first + c] = sample.kind >= kGroundWaterShallow ? 1 : 0;
                    }
                }
            }
        }
    }

    // The body steps from place a to its neighbour b: into water anywhere; onto land
    // when the height it stands at changes by less than the height-step limit.
    bool steps(int32_t a, int32_t b) const
    {
        if (m_water[static_cast<size_t>(b)] != 0)
            return true;
        const float d = m_z[static_cast<size_t>(a)] - m_z[static_cast<size_t>(b)];
        return d > -kHeightStepLimit && d < kHeightStepLimit;
    }
    bool stepsBothWays(int32_t a, int32_t b) const { return steps(a, b) && steps(b, a); }

    // A body that stops the avatar marks the places where the two would overlap:
    // the collision step pushes the avatar out of kStatic bodies whose top lies
    // above its step height and whose foot lies below its top.
    void addSolid(const AGameObject& object)
    {
        const ACollisionBody& body = object.m_body;
        if (!avatarblockers::canStopTheAvatar(object))
            return;
        const auto id = static_cast<int32_t>(m_solids.size());
        m_solids.push_back(&object);
        const float reach = body.radius + kAvatarBodyRadius;
        const float* z = m_z.data();
        int32_t* blocker = m_blocker.data();
        const int32_t lastRow = std::min(m_height - 1, placeRow(body.y + reach));
        const int32_t lastColumn = std::min(m_width - 1, placeColumn(body.x + reach));
        for (int32_t row = std::max(0, placeRow(body.y - reach)); row <= lastRow; ++row) {
            const float dy = m_origin.y + (static_cast<float>(row) + 0.5f) * kNode - body.y;
            for (int32_t column = std::max(0, placeColumn(body.x - reach)); column <= lastColumn; ++column) {
                const float dx = m_origin.x + (static_cast<float>(column) + 0.5f) * kNode - body.x;
                const int32_t i = row * m_width + column;
                if (dx * dx + dy * dy >= reach * reach || blocker[i] >= 0)
                    continue;
                if (avatarblockers::stopsTheAvatarAt(body, z[i]))
                    blocker[i] = id;
            }
        }
    }

    // Free places that step into each other both ways form one group; a step that
    // goes one way only (down into water that cannot be left there) links two
    // groups. The groups are found run by run: the free places of a row that step
    // into each other, joined with the runs of the next row where they touch.
    void joinPlaces()
    {
        const auto count = static_cast<int32_t>(m_z.size());
        const int32_t* blocker = m_blocker.data();
        const float* z = m_z.data();
        const uint8_t* water = m_water.data();
        std::vector<int32_t> runOf(m_z.size(), -1);
        int32_t* run = runOf.data();
        std::vector<int32_t> parent;
        std::vector<std::pair<int32_t, int32_t>> oneWay; // run to run
        // The step from place a to its free neighbour b: 2 both ways, 1 from a only,
        // -1 from b only, 0 none.
        auto stepBetween = [z, water](int32_t a, int32_t b) {
            const float d = z[a] - z[b];
            if ((d > -kHeightStepLimit && d < kHeightStepLimit) || (water[a] != 0 && water[b] != 0))
                return 2;
            return water[b] != 0 ? 1 : (water[a] != 0 ? -1 : 0);
        };
        for (int32_t row = 0; row < m_height; ++row) {
            const int32_t first = row * m_width;
            for (int32_t i = first; i < first + m_width; ++i) {
                if (blocker[i] >= 0)
                    continue;
                const int32_t step = i > first && blocker[i - 1] < 0 ? stepBetween(i - 1, i) : 0;
                if (step == 2) {
                    run[i] = run[i - 1];
                    continue;
                }
                run[i] = static_cast<int32_t>(parent.size());
                parent.push_back(run[i]);
                if (step == 1)
                    oneWay.emplace_back(run[i - 1], run[i]);
                else if (step == -1)
                    oneWay.emplace_back(run[i], run[i - 1]);
            }
        }
        int32_t* root = parent.data();
        auto find = [root](int32_t r) {
            while (root[r] != r) {
                root[r] = root[root[r]];
                r = root[r];
            }
            return r;
        };
        // Runs of neighbouring rows that touch over many places are joined once.
        int32_t lastRun = -1;
        int32_t lastBelow = -1;
        for (int32_t i = m_width; i < count; ++i) {
            const int32_t below = i - m_width;
            if (run[i] < 0 || run[below] < 0)
                continue;
            const int32_t step = stepBetween(below, i);
            if (step == 2) {
                if (run[i] == lastRun && run[below] == lastBelow)
                    continue;
                lastRun = run[i];
                lastBelow = run[below];
                const int32_t a = find(run[i]);
                const int32_t b = find(run[below]);
                if (a != b)
                    root[std::max(a, b)] = std::min(a, b);
            } else if (step == 1) {
                oneWay.emplace_back(run[below], run[i]);
            } else if (step == -1) {
                oneWay.emplace_back(run[i], run[below]);
            }
        }
        std::vector<int32_t> label(parent.size(), -1);
        for (size_t r = 0; r < parent.size(); ++r) {
            const int32_t top = find(static_cast<int32_t>(r));
            if (label[static_cast<size_t>(top)] < 0)
                label[static_cast<size_t>(top)] = m_groupCount++;
            label[r] = label[static_cast<size_t>(top)];
        }
        m_group.assign(m_z.size(), -1);
        int32_t* group = m_group.data();
        const int32_t* labels = label.data();
        for (int32_t i = 0; i < count; ++i)
            group[i] = run[i] < 0 ? -1 : labels[run[i]];
        std::vector<std::pair<int32_t, int32_t>> links;
        for (const auto& [from, to] : oneWay) {
            const int32_t a = labels[from];
            const int32_t b = labels[to];
            if (a != b)
                links.emplace_back(a, b);
        }
        std::sort(links.begin(), links.end());
        links.erase(std::unique(links.begin(), links.end()), links.end());
        m_linkFirst.assign(static_cast<size_t>(m_groupCount) + 1, 0);
        for (const auto& link : links)
            ++m_linkFirst[static_cast<size_t>(link.first) + 1];
        for (size_t g = 0; g < static_cast<size_t>(m_groupCount); ++g)
            m_linkFirst[g + 1] += m_linkFirst[g];
        for (const auto& link : links)
            m_linkTo.push_back(link.second);
    }

    glm::vec2 m_origin;
    int32_t m_width;
    int32_t m_height;
    std::vector<float> m_z;         // the height the avatar stands at: the ground, or the water surface
    std::vector<uint8_t> m_water;   // 1 where the ground is water
    std::vector<int32_t> m_blocker; // the first solid body that keeps the avatar off the place, or -1
    std::vector<const AGameObject*> m_solids;
    std::vector<int32_t> m_group;   // the place's group, -1 for a place taken by a body
    int32_t m_groupCount = 0;
    std::vector<int32_t> m_linkFirst; // one-way links of each group: indexes into m_linkTo
    std::vector<int32_t> m_linkTo;
};

int32_t sideOf(const AWorldSegment& segment, const AEntrance& entrance)
{
    if (!entrance.m_hasDirection) {
        const glm::vec4& r = segment.m_rect;
        const glm::vec3& p = entrance.m_position;
        const float distance[4] = {r.z - p.x, r.w - p.y, p.x - r.x, p.y - r.y};
        return static_cast<int32_t>(std::min_element(distance, distance + 4) - distance);
    }
    const glm::vec2 d = entrance.m_linkDirection;
    if (std::fabs(d.x) >= std::fabs(d.y))
        return d.x > 0.0f ? 0 : 2;
    return d.y > 0.0f ? 1 : 3;
}

std::string nameOf(AGameObject& object)
{
    return object.getName();
}

std::vector<Start> startsOf(AWorldSegment& segment)
{
    std::vector<Start> starts;
    for (const ASpawnPoint& point : segment.m_startPoints)
        starts.push_back({"start point", {point.x, point.y}});
    if (starts.empty())
        starts.push_back({"scene centre", {0.0f, 0.0f}}); // the respawn point of a room without start points
    for (AGameObject* object : segment.getEntrances().objects()) {
        auto* entrance = static_cast<AEntrance*>(object);
        starts.push_back({"entrance " + entrance->m_linkName, {entrance->m_position.x, entrance->m_position.y}});
    }
    for (ASubEntrance* sub : segment.m_subEntrances) {
        // As the arrival by a sub-entrance places the avatar.
        glm::vec2 at(sub->m_position.x, sub->m_position.y);
        if (!sub->m_free) {
            at += 60.0f * glm::vec2(std::cos(sub->m_direction), std::sin(sub->m_direction));
            if (const AVoronoiCell* cell = segment.m_voronoiGraph.findNearestCell(at))
                at = cell->m_centre;
        }
        starts.push_back({"sub-entrance " + nameOf(*sub), at});
    }
    return starts;
}

std::vector<Target> targetsOf(AWorldSegment& segment)
{
    std::vector<Target> targets;
    for (AGameObject* object : segment.getEntrances().objects()) {
        auto* entrance = static_cast<AEntrance*>(object);
        Target target;
        target.name = "exit " + entrance->m_linkName;
        target.at = {entrance->m_position.x, entrance->m_position.y};
        target.side = sideOf(segment, *entrance);
        targets.push_back(target);
    }
    for (ASubEntrance* sub : segment.m_subEntrances) {
        Target target;
        target.name = "sub-entrance " + nameOf(*sub);
        target.at = {sub->m_position.x, sub->m_position.y};
        target.radius = sub->m_body.radius;
        target.banded = true;
        target.z = sub->m_position.z;
        targets.push_back(target);
    }
    for (ASphere3d* sphere : segment.m_spheres) {
        if (sphere->m_automatic)
            continue; // it fires by itself
        Target target;
        target.name = "sphere " + nameOf(*sphere);
        target.at = {sphere->m_position.x, sphere->m_position.y};
        target.radius = ASphere3d::kTriggerRadius + kAvatarBodyRadius;
        targets.push_back(target);
    }
    for (AGameObject* object : segment.getDynamicObjects().objects()) {
        if (object->m_classId != kClassIdASphereBucky3d)
            continue;
        Target target;
        target.name = "bucky sphere " + nameOf(*object);
        target.at = {object->m_position.x, object->m_position.y};
        target.radius = ASphereBucky3d::kWakeRadius;
        targets.push_back(target);
    }
    return targets;
}

std::string describe(const AGameObject& object)
{
    std::string className;
    if (const AObjectDescManager* descriptors = AObjectDescManager::instance())
        descriptors->getClassName(object.m_classId, className);
    char text[160];
    std::snprintf(text, sizeof(text), "%s at (%.0f, %.0f) radius %.0f", className.c_str(),
        static_cast<double>(object.m_position.x), static_cast<double>(object.m_position.y),
        static_cast<double>(object.m_body.radius));
    return text;
}

std::string pointText(glm::vec2 p)
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%.0f, %.0f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return text;
}

// From each of the ways in to each of the places; one line per failure.
std::vector<std::string> wallsBetween(const AWorldSegment& segment, const std::vector<Start>& starts,
    const std::vector<Target>& targets)
{
    const ReachGrid grid(segment);
    std::vector<std::vector<int32_t>> targetPlaces;
    for (const Target& target : targets)
        targetPlaces.push_back(grid.placesOf(target));
    std::vector<std::string> failures;
    for (const Start& start : starts) {
        const std::vector<int32_t> from = grid.arrivalPlaces(start.at);
        if (from.empty()) {
            failures.push_back("from " + start.name + " " + pointText(start.at) + ": shut in by solid bodies");
            continue;
        }
        const std::vector<uint8_t> groups = grid.reachedGroups(from);
        for (size_t t = 0; t < targets.size(); ++t) {
            if (grid.reaches(groups, targetPlaces[t]))
                continue;
            std::string line = "from " + start.name + " " + pointText(start.at) + " to " + targets[t].name + " "
                + pointText(targets[t].at) + ": ";
            bool groundHasWay = false;
            const std::vector<const AGameObject*> blockers =
                grid.blockersBetween(from, targetPlaces[t], groups, groundHasWay);
            if (!groundHasWay) {
                line += "no way over the ground's height steps";
            } else {
                line += "blocked by";
                for (const AGameObject* blocker : blockers)
                    line += " [" + describe(*blocker) + "]";
            }
            failures.push_back(line);
        }
    }
    return failures;
}

// Every way in of the room to every place it must lead to; one line per failure.
std::vector<std::string> wallsOf(AWorldSegment& segment)
{
    return wallsBetween(segment, startsOf(segment), targetsOf(segment));
}

// The creatures that would attack the avatar where the room respawns it, whichever
// way it came in (none: the last start point; an entrance or a sub-entrance: the
// start point nearest to it); one line per respawn point and creature.
std::vector<std::string> respawnThreatsOf(AWorldSegment& segment)
{
    std::vector<std::pair<glm::vec2, std::string>> respawns; // point, the ways in that lead there
    auto note = [&](const std::string& way) {
        const ASpawnPoint point = segment.getRespawnPoint();
        const glm::vec2 at{point.x, point.y};
        const auto known = std::find_if(respawns.begin(), respawns.end(), [&](const auto& r) { return r.first == at; });
        if (known == respawns.end())
            respawns.emplace_back(at, way);
        else
            known->second += ", " + way;
    };
    note("no way in");
    for (AGameObject* object : segment.getEntrances().objects()) {
        const std::string& name = static_cast<AEntrance*>(object)->m_linkName;
        segment.rememberEntrance(name);
        note("entrance " + name);
    }
    segment.rememberEntrance("");
    for (ASubEntrance* sub : segment.m_subEntrances) {
        segment.rememberSubEntrance(sub->m_entryName);
        note("sub-entrance " + sub->m_entryName);
    }
    segment.rememberSubEntrance("");
    std::vector<std::string> threats;
    for (const auto& [at, ways] : respawns) {
        for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
            for (const AGameObject* object : list->objects()) {
                const float reach = avatarAttackReach(object->m_typeId);
                const float distance = glm::length(glm::vec2(object->m_position) - at);
                if (!(reach > 0.0f && distance < reach && object->isActive()))
                    continue;
                char text[96];
                std::snprintf(text, sizeof(text), " %.0f away, within its reach of %.0f",
                    static_cast<double>(distance), static_cast<double>(reach));
                threats.push_back("respawn point " + pointText(at) + " (" + ways + "): " + describe(*object) + text);
            }
        }
    }
    return threats;
}

// The loader's steps after it has built a scene.
void settle(AWorldSegment& segment)
{
    segment.update(0.0f);
    segment.updatePostLoadObjects(1.0f / 60.0f);
    segment.runPostLoadUpdate();
    segment.update(0.0f);
}

// The walk follows the avatar's movement, in a room of 4 x 4 cells: it meets a
// ring of bodies round the start, a step of the ground, or a moat of deep water.
TEST(RoomReach, theWalkStopsWhereTheAvatarIsStopped)
{
    struct Body {
        ACollisionKind kind;
        float radius;
        float height;
    };
    struct Case {
        const char* name;
        std::function<float(float, float)> ground; // heights; below -100 is deep water whose surface lies 125 higher
        float ringGap;        // at least this between the bodies of a ring of radius 300 round the start; 0: none
        Body body;
        glm::vec2 start;
        glm::vec2 target;
        bool reached;
    };
    auto flat = [](float, float) { return 0.0f; };
    auto step = [](float rise) { return [rise](float x, float) { return x > 0.0f ? rise : 0.0f; }; };
    auto moat = [](float bottom) {
        return [bottom](float x, float y) { return std::hypot(x, y) > 300.0f && std::hypot(x, y) < 500.0f ? bottom : 0.0f; };
    };
    const Body rock{kStatic, 40.0f, 100.0f};
    const Case kCases[] = {
        {"open ground", flat, 0.0f, rock, {-600.0f, 0.0f}, {600.0f, 0.0f}, true},
        {"rocks 40 apart", flat, 40.0f, rock, {0.0f, 0.0f}, {700.0f, 0.0f}, false},
        {"rocks 60 apart", flat, 60.0f, rock, {0.0f, 0.0f}, {700.0f, 0.0f}, true},
        {"bushes 10 apart", flat, 10.0f, {kStaticSoft, 40.0f, 70.0f}, {0.0f, 0.0f}, {700.0f, 0.0f}, true},
        {"stones 10 apart", flat, 10.0f, {kStatic, 40.0f, 20.0f}, {0.0f, 0.0f}, {700.0f, 0.0f}, true},
        {"a step of 100", step(100.0f), 0.0f, rock, {-600.0f, 0.0f}, {600.0f, 0.0f}, false},
        {"a step of 99", step(99.0f), 0.0f, rock, {-600.0f, 0.0f}, {600.0f, 0.0f}, true},
        {"out of a moat level with the shore", moat(-125.0f), 0.0f, rock, {700.0f, 0.0f}, {0.0f, 0.0f}, true},
        {"into a moat below the shore", moat(-300.0f), 0.0f, rock, {0.0f, 0.0f}, {400.0f, 0.0f}, true},
        {"out of a moat below the shore", moat(-300.0f), 0.0f, rock, {0.0f, 0.0f}, {700.0f, 0.0f}, false},
    };
    for (const Case& c : kCases) {
        AWorldSegment segment(1);
        segmenttest::fillGround(segment, 4, 4, kSegmentCellSize, kSegmentGridResolution, c.ground);
        segment.setRect(segment.m_rect);
        for (const std::unique_ptr<AGroundGrid>& grid : segment.m_groundGrids) {
            for (int32_t i = 0; i < grid->getWidth() * grid->getHeight(); ++i) {
                AGroundPoint& sample = grid->samples()[i];
                sample.kind = sample.height < -100 ? kGroundWaterDeep : kGroundPlain;
            }
        }
        if (c.ringGap > 0.0f) {
            // As many bodies as fit at that gap, spread evenly: the gaps come out a
            // little wider (rocks 40 apart: 44.7; 60 apart: 64.1).
            const int32_t count = static_cast<int32_t>(2.0f * 3.1415927f * 300.0f / (2.0f * c.body.radius + c.ringGap));
            for (int32_t i = 0; i < count; ++i) {
                const float angle = 2.0f * 3.1415927f * static_cast<float>(i) / static_cast<float>(count);
                auto* body = new AGameObject();
                body->m_body.radius = c.body.radius;
                body->m_body.height = c.body.height;
                body->m_body.kind = c.body.kind;
                body->m_aabbRadius = c.body.radius;
                body->m_agot = kAgotStatic;
                body->setSegment(&segment);
                body->setPositionOnGround(300.0f * std::cos(angle), 300.0f * std::sin(angle));
                segment.addObject(body);
            }
        }
        const ReachGrid grid(segment);
        Target target;
        target.at = c.target;
        target.radius = kNode;
        const std::vector<int32_t> from = grid.arrivalPlaces(c.start);
        ASSERT_FALSE(from.empty()) << c.name;
        EXPECT_EQ(grid.reaches(grid.reachedGroups(from), grid.placesOf(target)), c.reached) << c.name;
    }
}

// Each room with three seeds, in orientations that vary from room to room: it leads
// from every way in to every exit and sphere, as built and (every second room, in one
// seed) as it comes back from its scene cache, and it respawns the avatar out of the
// reach of every creature in it that attacks the avatar.
TEST(RoomReach, everyRoomOfTheDataSetLeadsFromEveryWayInToEveryExitAndSphere)
{
    patternrooms::GameServices services;
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    ASSERT_GE(files.size(), 10u) << "the data set's level files are missing";
    const int32_t seeds[] = {32676, 72271, 16838};
    size_t exits = 0;
    size_t spheres = 0;
    size_t subEntrances = 0;
    size_t attackers = 0;
    for (size_t f = 0; f < files.size(); ++f) {
        for (size_t k = 0; k < std::size(seeds); ++k) {
            const auto rotation = static_cast<int32_t>((f + k) % 4);
            const bool mirror = (f + k) % 2 == 1;
            std::unique_ptr<AWorldSegment> segment(
                createWorldSegment("test", files[f], seeds[k], rotation, mirror, 0, nullptr));
            ASSERT_NE(segment, nullptr) << files[f];
            settle(*segment);
            exits += segment->getEntrances().size();
            spheres += segment->m_spheres.size();
            subEntrances += segment->m_subEntrances.size();
            for (const std::string& failure : wallsOf(*segment))
                ADD_FAILURE() << files[f] << " seed " << seeds[k] << " rotation " << rotation << " mirror " << mirror
                              << ": " << failure;
            for (const std::string& threat : respawnThreatsOf(*segment))
                ADD_FAILURE() << files[f] << " seed " << seeds[k] << " rotation " << rotation << " mirror " << mirror
                              << ": " << threat;
            // Every second room comes back from its scene cache in one of its seeds, as
            // the loader reads it on a second visit, and is walked again.
            if (f % 2 == 0 && k == f / 2 % std::size(seeds)) {
                patternrooms::roundTrip(segment, files[f]);
                settle(*segment);
                for (const std::string& failure : wallsOf(*segment))
                    ADD_FAILURE() << files[f] << " seed " << seeds[k] << " rotation " << rotation << " mirror "
                                  << mirror << ", read back from its cache: " << failure;
            }
            for (const AGameObjectList* list : {&segment->getStaticObjects(), &segment->getDynamicObjects()})
                attackers += static_cast<size_t>(std::count_if(list->objects().begin(), list->objects().end(),
                    [](const AGameObject* object) { return avatarAttackReach(object->m_typeId) > 0.0f; }));
        }
    }
    EXPECT_GT(attackers, 0u) << "no room has a creature that attacks the avatar";
    EXPECT_GT(exits, files.size()) << "the rooms have too few exits to tell";
    EXPECT_GT(spheres, 0u) << "no room has a sphere";
    EXPECT_GT(subEntrances, 0u) << "no room has a sub-entrance";
}

// The rooms of a world's grid from its start room to its major room, each entered
// through an exit that the room before it has toward it and that it answers with
// an exit of its own; the shortest such way, or none.
std::vector<const AWorldGridNode*> wayToTheMajorRoom(const AWorldGenerator& g)
{
    if (g.m_startCells.empty())
        return {};
    const AWorldGridNode* start = g.getGridNodeSafe(g.m_startCells.front().x, g.m_startCells.front().y);
    if (start == nullptr)
        return {};
    std::vector<int32_t> cameFrom(g.m_nodes.size(), -2);
    std::vector<int32_t> open{start->m_x + start->m_y * g.m_width};
    cameFrom[static_cast<size_t>(open.front())] = -1;
    for (size_t head = 0; head < open.size(); ++head) {
        const AWorldGridNode& node = g.m_nodes[static_cast<size_t>(open[head])];
        if (node.m_type == kNodeMajor) {
            std::vector<const AWorldGridNode*> way;
            for (int32_t i = open[head]; i >= 0; i = cameFrom[static_cast<size_t>(i)])
                way.insert(way.begin(), &g.m_nodes[static_cast<size_t>(i)]);
            return way;
        }
        for (int32_t d = 0; d < 4; ++d) {
            const AWorldGridNode* next = g.getGridNodeSafe(node.m_x + directionStepX(d), node.m_y + directionStepY(d));
            if (!node.hasExit(d) || next == nullptr || !next->isRoom() || !next->hasExit(oppositeDirection(d)))
                continue;
            const int32_t i = next->m_x + next->m_y * g.m_width;
            if (cameFrom[static_cast<size_t>(i)] == -2) {
                cameFrom[static_cast<size_t>(i)] = open[head];
                open.push_back(i);
            }
        }
    }
    return {};
}

// The world direction from a room to its neighbour on the grid.
int32_t directionToward(const AWorldGridNode& from, const AWorldGridNode& to)
{
    int32_t direction = 0;
    while (direction < 3
        && (from.m_x + directionStepX(direction) != to.m_x || from.m_y + directionStepY(direction) != to.m_y))
        ++direction;
    return direction;
}

// The name, in the room's own level file, of its exit toward the neighbouring room.
std::string exitToward(const AWorldGridNode& from, const AWorldGridNode& to)
{
    return exitDirectionName(localDirection(directionToward(from, to), from.m_rotation, from.m_mirror));
}

// A player finds every world's sphere: in the grid of each world of the world
// select, generated from a sample of seeds, a way of rooms leads from the start room
// to the major room through exits that both rooms of each step have, and that the
// room information of each (its level's exits, turned and mirrored as its cell
// says) names on the side the step takes. The major room, built as the game builds
// it (the seed, turn, mirror and colours of its cell), leads from the exit the way
// comes in by to its sphere, an idle portal that the world's set-up sends on to the
// hall of the world select. (The rooms between are walked from every way in to every
// exit by the test above.)
TEST(RoomReach, everyWorldLeadsFromItsStartRoomToItsSphere)
{
    patternrooms::GameServices services;
    XKKeyValueBlockList worlds;
    ASSERT_TRUE(worlds.loadFile(makeDataPath("data/world/worlds.clt")));
    const uint32_t seeds[] = {7, 20261215};
    size_t worldsWalked = 0;
    for (const XKKeyValueMap& block : worlds.blocks()) {
        const std::string world = block.getString("n");
        if (isSpecialWorld(world))
            continue;
        ++worldsWalked;
        for (const uint32_t seed : seeds) {
            SCOPED_TRACE(world + " seed " + std::to_string(seed));
            AWorldZone zone;
            zone.setName(world);
            AWorldGenerator& g = zone.getGenerator();
            g.configure(world);
            ASSERT_TRUE(g.m_configured);
            ASSERT_TRUE(g.generate(seed));
            const std::vector<const AWorldGridNode*> way = wayToTheMajorRoom(g);
            ASSERT_GE(way.size(), 2u) << "no way of exits from the start room to the major room";
            for (size_t i = 0; i + 1 < way.size(); ++i) {
                for (const auto& [from, to] : {std::pair(way[i], way[i + 1]), std::pair(way[i + 1], way[i])}) {
                    ASSERT_NE(from->m_roomInfo, nullptr) << from->getSceneName();
                    const std::string name = exitToward(*from, *to);
                    const int32_t direction = directionToward(*from, *to);
                    const auto& exits = from->m_roomInfo->m_exits;
                    EXPECT_TRUE(std::any_of(exits.begin(), exits.end(),
                        [&](const ARoomInfoExit& exit) { return exit.name == name && exit.direction == direction; }))
                        << from->getSceneName() << " " << from->getLevelFile() << " has no exit \"" << name
                        << "\" toward " << to->getSceneName();
                }
            }
            const AWorldGridNode& major = *way.back();
            const std::string room = major.getSceneName() + " " + major.getLevelFile();
            std::unique_ptr<AWorldSegment> segment(createWorldSegment(major.getSceneName(), major.getLevelFile(),
                static_cast<int32_t>(major.m_roomSeed), major.m_rotation, major.m_mirror, major.m_colorIndex, &zone));
            ASSERT_NE(segment, nullptr) << room;
            settle(*segment);
            const std::string in = "entrance " + exitToward(major, *way[way.size() - 2]);
            std::vector<Start> starts = startsOf(*segment);
            starts.erase(std::remove_if(starts.begin(), starts.end(), [&](const Start& s) { return s.name != in; }),
                starts.end());
            std::vector<Target> targets = targetsOf(*segment);
            targets.erase(std::remove_if(targets.begin(), targets.end(),
                              [](const Target& t) { return t.name.rfind("sphere ", 0) != 0; }),
                targets.end());
            ASSERT_EQ(starts.size(), 1u) << room << ": no " << in;
            ASSERT_FALSE(targets.empty()) << room << ": no sphere";
            for (const std::string& failure : wallsBetween(*segment, starts, targets))
                ADD_FAILURE() << room << ": " << failure;
            for (ASphere3d* sphere : segment->m_spheres) {
                EXPECT_EQ(sphere->m_kind, SphereState::kIdle) << room << ": the sphere is no open portal";
                ASphereLink link;
                link.objectName = sphere->getName();
                link.kind = sphere->m_kind;
                g.checkSphereConfig(link);
                EXPECT_EQ(link.destinationZone, kWorldSelectZone) << room;
                EXPECT_EQ(link.destinationScene, kStartSceneName) << room;
            }
        }
    }
    EXPECT_EQ(worldsWalked, 9u);
}

} // namespace
