// An independent check of an accepted layout against every rule of its set-up, for
// the layout tests and the data-set tests: it walks the exit graph itself instead of
// asking the generator's validation.
#pragma once

#include "worldgen/world_generator.h"

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace layoutcheck {

// Exit steps from one room to every other through exits, never entering avoided.
inline std::vector<int> distancesFrom(const AWorldGenerator& generator, const AWorldGridNode* from,
    const AWorldGridNode* avoided)
{
    // This is a breadth-first walk. Distances are indexed as x + y * width, so cell (3, 2) on a
    // width-9 grid is index 21, and -1 marks a cell that was not reached.
    std::vector<int> distance(generator.m_nodes.size(), -1);
    std::deque<const AWorldGridNode*> queue;
    distance[static_cast<size_t>(from->m_x + from->m_y * generator.m_width)] = 0;
    queue.push_back(from);
    while (!queue.empty()) {
        const AWorldGridNode* node = queue.front();
        queue.pop_front();
        const int here = distance[static_cast<size_t>(node->m_x + node->m_y * generator.m_width)];
        for (int32_t d = 0; d < 4; ++d) {
            if (!node->hasExit(d))
                continue;
            const AWorldGridNode* next = generator.getGridNodeSafe(node->m_x + directionStepX(d),
                node->m_y + directionStepY(d));
            // Steps off the grid give null. The avoided room is never entered, so nothing behind
            // it is reached except by another way.
            if (next == nullptr || next == avoided)
                continue;
            int& seen = distance[static_cast<size_t>(next->m_x + next->m_y * generator.m_width)];
            // A cell is written only on its first visit. Every step costs 1, so the first visit
            // already holds the shortest count.
            if (seen < 0) {
                seen = here + 1;
                queue.push_back(next);
            }
        }
    }
    return distance;
}

inline int nearestMajor(const AWorldGenerator& generator, const AWorldGridNode* from, const AWorldGridNode* avoided)
{
    const std::vector<int> distance = distancesFrom(generator, from, avoided);
    // The result is the smallest step count to any major room, or -1 when none is reachable. A
    // major starting room counts as 0.
    int best = -1;
    for (size_t i = 0; i < generator.m_nodes.size(); ++i) {
        if (generator.m_nodes[i].m_type == kNodeMajor && distance[i] >= 0 && (best < 0 || distance[i] < best))
            best = distance[i];
    }
    return best;
}

// Every rule of the set-up, checked without the generator's own validation. Returns
// what is broken, or "".
inline std::string brokenRule(const AWorldGenerator& g)
{
    int rooms = 0;
    int exits = 0;
    int majors = 0;
    int minors = 0;
    for (const AWorldGridNode& node : g.m_nodes) {
        // Every cell of the outer border must be unusable.
        const bool ring = node.m_x == 0 || node.m_y == 0 || node.m_x == g.m_width - 1 || node.m_y == g.m_height - 1;
        if (ring && node.m_type != kNodeUnusable)
            return "ring cell not unusable";
        if (node.m_type == kNodeEmpty)
            return "empty cell left";
        if (!node.isRoom())
            continue;
        ++rooms;
        majors += node.m_type == kNodeMajor;
        minors += node.m_type == kNodeMinor;
        for (int32_t d = 0; d < 4; ++d) {
            if (!node.hasExit(d))
                continue;
            ++exits;
            const AWorldGridNode* next = g.getGridNodeSafe(node.m_x + directionStepX(d), node.m_y + directionStepY(d));
            if (next == nullptr || !next->isRoom())
                return "exit into nothing";
            // Every exit must be matched by the neighbour's exit back, so links are always
            // two-way.
            if (!next->hasExit(oppositeDirection(d)))
                return "exit not answered";
        }
    }
    if (g.m_startCells.size() != 1)
        return "not one start room";
    const AWorldGridNode* start = g.getGridNodeSafe(g.m_startCells[0].x, g.m_startCells[0].y);
    const std::vector<int> reach = distancesFrom(g, start, nullptr);
    for (size_t i = 0; i < g.m_nodes.size(); ++i) {
        if (g.m_nodes[i].isRoom() && reach[i] < 0)
            return "room not reachable";
    }
    // Each link is counted once from each side, so exits / 2 is the number of links. All rooms are
    // reachable, so rooms - 1 links form a tree and any extra link closes a loop: four rooms in a
    // square give 8 exits, and 4 links > 3 means a loop.
    const bool loop = exits / 2 > rooms - 1;
    if (g.m_requireLoop && !loop)
        return "no loop";
    if (g.m_requireNoLoop && loop)
        return "loop";
    // A bound of zero or below means no bound.
    if (g.m_minScenes >= 1 && rooms < g.m_minScenes)
        return "too few rooms";
    if (g.m_maxScenes >= 1 && rooms > g.m_maxScenes)
        return "too many rooms";
    if (majors != g.m_majorCount || minors != g.m_minorCount)
        return "wrong number of major or minor rooms";
    // A major room is gated by a minor room when avoiding that minor cuts it off from the start.
    // Every major-minor pair counts on its own, so one major behind two minors adds 2.
    if (g.m_minorToMajor > 0) {
        int gated = 0;
        for (const AGridCell& majorCell : g.m_majorCells) {
            for (const AGridCell& minorCell : g.m_minorCells) {
                const std::vector<int> around = distancesFrom(g, start, g.getGridNodeSafe(minorCell.x, minorCell.y));
                gated += around[static_cast<size_t>(majorCell.x + majorCell.y * g.m_width)] < 0;
            }
        }
        if (gated < g.m_minorToMajor)
            return "too few majors behind minors";
    }
    for (const AWorldGridNode& node : g.m_nodes) {
        if (!node.isRoom() || node.m_roomDef.m_majorMask == 0)
            continue;
        const int infinity = 1 << 20;
        int priority = infinity;
        int other = infinity;
        for (int32_t d = 0; d < 4; ++d) {
            if (!node.hasExit(d))
                continue;
            // Distances are measured from the neighbour with this room avoided, so no way can lead
            // back through the room itself. With several priority exits, only the last one in
            // direction order is compared.
            int distance =
                nearestMajor(g, g.getGridNodeSafe(node.m_x + directionStepX(d), node.m_y + directionStepY(d)), &node);
            // An exit with no way to a major room takes the value infinity. It is therefore never
            // shorter than a priority exit that has a way.
            distance = distance < 0 ? infinity : distance;
            if (node.hasPriorityExit(d))
                priority = distance;
            else
                other = std::min(other, distance);
        }
        if (other < priority)
            return "priority exit is not the shortest way to a major room";
    }
    if (g.m_startNeedNormal) {
        bool found = false;
        for (int32_t d = 0; d < 4; ++d) {
            const AWorldGridNode* next = g.getGridNodeSafe(start->m_x + directionStepX(d), start->m_y + directionStepY(d));
            // At least one exit of the start room must lead to a normal room.
            found |= start->hasExit(d) && next != nullptr && next->m_type == kNodeNormal;
        }
        if (!found)
            return "start room not next to a normal room";
    }
    // Each minor room has a colour of its own while colours last.
    std::set<int32_t> minorColors;
    for (const AGridCell& cell : g.m_minorCells) {
        const int32_t color = g.getGridNodeSafe(cell.x, cell.y)->m_colorIndex;
        if (color >= 0)
            minorColors.insert(color);
    }
    // Colours below zero are left out. Three minor rooms and two world colours need exactly two
    // distinct colours.
    if (minorColors.size() != std::min(g.m_minorCells.size(), g.m_worldColors.size()))
        return "minor rooms share a colour";
    for (const AWorldGridNode& node : g.m_nodes) {
        // A seed of 0 counts as a missing seed.
        if (node.m_roomSeed == 0 && node.isRoom())
            return "room without a seed";
        if (node.isRoom() && node.m_roomInfo == nullptr)
            return "room without room info";
    }
    // The empty string means every rule held.
    return "";
}

} // namespace layoutcheck
