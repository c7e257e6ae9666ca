// The generation driver (layout attempts with consecutive seeds until one passes
// validation, bounded), the validation rules and the exit-graph searches behind them,
// the colour regions, and the instantiation of the rooms' seeds and room info (see
// world_generator.h).
#include "worldgen/world_generator.h"

#include "core/log.h"

#include <algorithm>
#include <array>
#include <set>

namespace {

// Exit steps of a search; the open records are ordered by priority, then cell index.
struct SearchRecord {
    // The number of exit steps from the search's source, meaningful only once the record is open
    // or closed. An open record sits in the open set under the key (distance + 1, cell index).
    int32_t distance = 0;
    bool open = false;
    bool closed = false;
};

} // namespace

int32_t generationAttemptLimit(int32_t width, int32_t height)
{
    // The area is floored at 1, so a zero or negative size cannot divide by zero. The budget is
    // then spread over the cells: doubling the area roughly halves the limit until the clamp
    // bounds take over.
    const int64_t cells = std::max<int64_t>(int64_t(width) * int64_t(height), 1);
    return static_cast<int32_t>(std::clamp<int64_t>(kGenerationCellBudget / cells, kMinGenerationAttempts,
        kMaxGenerationAttempts));
}

bool AWorldGenerator::generate()
{
    // A fresh first seed is drawn here; each following attempt adds one to it.
    return generate(makeRandomSeed());
}

bool AWorldGenerator::generate(uint32_t firstSeed)
{
    // Reset first so that a refused set-up reports zero attempts.
    m_lastAttemptCount = 0;
    // Set-ups that no seed can satisfy are refused before the first attempt.
    const bool simple = isSimpleSetup();
    const int32_t minSide = simple ? kMinSimpleGridSide : kMinGridSide;
    // The checks run in order and only the first fault found is logged. canPlaceStartRoom comes
    // last; it builds a whole grid and leaves m_width, m_height and m_nodes set, which each
    // attempt below rebuilds.
    const char* fault = nullptr;
    // A negative count stands for all rooms of that kind in the catalogue.
    const int32_t majors = m_majorCount < 0 ? static_cast<int32_t>(m_majorRooms.size()) : m_majorCount;
    const int32_t minors = m_minorCount < 0 ? static_cast<int32_t>(m_minorRooms.size()) : m_minorCount;
    if (m_gridSizeX < minSide || m_gridSizeY < minSide || m_gridSizeX > kMaxGridSide || m_gridSizeY > kMaxGridSide)
        fault = "the grid cannot hold the layout";
    else if (m_startRooms.empty())
        fault = "the catalogue has no start room";
    else if (!simple && m_requireLoop && m_requireNoLoop)
        fault = "require_loop and require_no_loop are both set";
    else if (!simple && (static_cast<size_t>(majors) > m_majorRooms.size() || static_cast<size_t>(minors) > m_minorRooms.size()))
        fault = layoutFaultText(LayoutFault::kNotEnoughRooms);
    else if (!simple && m_minScenes >= 1 && m_maxScenes >= 1 && m_minScenes > m_maxScenes)
        fault = "require_min_scenes is above require_max_scenes";
    else if (!simple && !canPlaceStartRoom())
        fault = "no cell inside the grid's ellipse can hold a start room";
    if (fault != nullptr) {
        logError("World generation of %s failed: %s\n", m_name.c_str(), fault);
        return false;
    }

    m_generating = true;
    m_loggedMessages = 0;
    std::array<int32_t, static_cast<size_t>(LayoutFault::kCount)> faults{};
    uint32_t seed = firstSeed;
    bool accepted = false;
    int32_t attempt = 0;
    // m_maxAttempts can lower the area-based limit but can never raise it.
    const int32_t attemptLimit = std::min(m_maxAttempts, generationAttemptLimit(m_gridSizeX, m_gridSizeY));
    while (!accepted && attempt < attemptLimit) {
        ++attempt;
        m_seed = static_cast<int32_t>(seed);
        // Both random sources start from the same seed, so one seed fixes the whole attempt.
        seedRandom(seed);
        m_random.seed(seed);
        // Everything an attempt builds is reset here: the cell lists, the grid, the room pools and
        // the reuse flag that require_unique_scenes checks.
        clearCellLists();
        m_width = m_gridSizeX;
        m_height = m_gridSizeY;
        createGrid();
        refillRoomPools();
        m_roomReused = false;
        // A simple set-up takes exactly one layout, accepts it without validation and never
        // advances the seed.
        if (simple) {
            placeSimpleLayout();
            accepted = true;
            break;
        }
        // The seed advances before placement. Starting from seed 100, the attempts use 100, 101,
        // 102 and so on, while m_seed keeps the seed being tried, which is the accepted one once
        // the loop ends.
        seed += 1;
        m_attemptFault = LayoutFault::kNone;
        if (placeRooms() && validateLayout()) {
            accepted = true;
            break;
        }
        // The fault noted by placement or validation is counted; an attempt that noted none is
        // counted under kNone at index 0.
        ++faults[static_cast<size_t>(m_attemptFault)];
    }
    m_generating = false;
    m_lastAttemptCount = attempt;
    if (!accepted) {
        // The strict comparison keeps the lowest index among equal counts.
        size_t worst = 0;
        for (size_t i = 1; i < faults.size(); ++i) {
            if (faults[i] > faults[worst])
                worst = i;
        }
        logError("World generation of %s gave up after %d layouts from seed %u; most failed because %s (%d times)\n",
            m_name.c_str(), attempt, firstSeed, layoutFaultText(static_cast<LayoutFault>(worst)), faults[worst]);
        return false;
    }
    // Room info is drawn only for the accepted layout, from m_random in the state that layout left
    // it.
    instanciateRoomInfo();
    return true;
}

bool AWorldGenerator::canPlaceStartRoom()
{
    // Every attempt places the start room first, on a grid where only the ellipse
    // mask is set: when none of the rooms it draws from fits any cell there, every
    // attempt would spend all its placement tries and fail.
    m_width = m_gridSizeX;
    m_height = m_gridSizeY;
    createGrid();
    applyEllipseMask();
    const std::vector<const ARoomDef*> choices = roomChoices(m_startRooms);
    for (const AWorldGridNode& node : m_nodes) {
        if (node.m_type != kNodeEmpty)
            continue;
        for (const ARoomDef* def : choices) {
            if (findFittingOrientations({node.m_x, node.m_y}, *def, nullptr))
                return true;
        }
    }
    return false;
}

void AWorldGenerator::createGrid()
{
    m_nodes.clear();
    // A non-positive side gives an empty grid instead of a huge size_t product.
    const size_t count = static_cast<size_t>(m_width > 0 ? m_width : 0) * static_cast<size_t>(m_height > 0 ? m_height : 0);
    m_nodes.resize(count);
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            // Nodes are stored row by row: on a 10-wide grid, cell (3, 2) is node 23.
            AWorldGridNode& node = m_nodes[static_cast<size_t>(x + y * m_width)];
            node.m_x = x;
            node.m_y = y;
        }
    }
    clearSpecialNodes();
}

void AWorldGenerator::clearCellLists()
{
    m_startCells.clear();
    m_normalCells.clear();
    m_minorCells.clear();
    m_majorCells.clear();
    m_keyCells.clear();
}

bool AWorldGenerator::validateLayout()
{
    // The search marks m_visited. The flags are cleared first and cleared again by fail, so none
    // of them outlive this call.
    clearVisited();
    const auto fail = [this](LayoutFault fault) {
        noteFault(fault);
        clearVisited();
        return false;
    };
    if (m_requireUniqueScenes && m_roomReused)
        return fail(LayoutFault::kUniqueScenes);
    int32_t rooms = 0;
    for (const AWorldGridNode& node : m_nodes)
        rooms += node.isRoom() ? 1 : 0;
    // A limit below 1 turns its check off.
    if (m_minScenes >= 1 && rooms < m_minScenes)
        return fail(LayoutFault::kTooFewScenes);
    if (m_maxScenes >= 1 && rooms > m_maxScenes)
        return fail(LayoutFault::kTooManyScenes);

    // Depth first from every start room: every exit must lead into a room that
    // answers it, and every grid room must be reached.
    std::vector<int32_t> predecessor(m_nodes.size(), -1);
    // Every start cell seeds the stack and is marked before the first pop, so with several start
    // rooms each of their regions is searched.
    std::vector<AGridCell> stack = m_startCells;
    for (const AGridCell& cell : stack) {
        if (AWorldGridNode* node = getGridNodeSafe(cell.x, cell.y))
            node->m_visited = true;
    }
    bool loop = false;
    while (!stack.empty()) {
        const AGridCell cell = stack.back();
        stack.pop_back();
        const AWorldGridNode* node = getGridNodeSafe(cell.x, cell.y);
        if (node == nullptr)
            return fail(LayoutFault::kDisconnected);
        const int32_t nodeIndex = cell.x + cell.y * m_width;
        for (int32_t d = 0; d < kExitDirectionCount; ++d) {
            if (!node->hasExit(d))
                continue;
            const AGridCell next{cell.x + directionStepX(d), cell.y + directionStepY(d)};
            AWorldGridNode* neighbour = getGridNodeSafe(next.x, next.y);
            // An exit that leaves the grid or points at an empty or wall cell fails the whole
            // layout.
            if (neighbour == nullptr || neighbour->m_type == kNodeEmpty || isWallType(neighbour->m_type))
                return fail(LayoutFault::kDisconnected);
            // Exits must match: a right exit needs a left exit on the neighbour.
            if (!neighbour->hasExit(oppositeDirection(d)))
                return fail(LayoutFault::kDisconnected);
            const int32_t neighbourIndex = next.x + next.y * m_width;
            // A visited neighbour that is not this node's own parent means a second route, and so
            // a cycle. In a ring of four rooms, the last room popped sees the first room, which is
            // not its parent. Two start rooms joined by an exit also count as a loop, because
            // start cells have no parent.
            if (neighbour->m_visited) {
                if (predecessor[static_cast<size_t>(nodeIndex)] != neighbourIndex)
                    loop = true;
            } else {
                neighbour->m_visited = true;
                predecessor[static_cast<size_t>(neighbourIndex)] = nodeIndex;
                stack.push_back(next);
            }
        }
    }
    for (const AWorldGridNode& node : m_nodes) {
        // Every node whose type lies from kNodeStart to kNodeMajor by enum value must have been
        // reached.
        if (node.m_type >= kNodeStart && node.m_type <= kNodeMajor && !node.m_visited)
            return fail(LayoutFault::kDisconnected);
    }
    clearVisited();
    // The flags are cleared before the later checks, which run their own searches.
    if (m_requireLoop && !loop)
        return fail(LayoutFault::kLoopRequired);
    if (m_requireNoLoop && loop)
        return fail(LayoutFault::kNoLoopRequired);
    if (m_minorToMajor > 0 && countMinorGatedMajors() < m_minorToMajor)
        return fail(LayoutFault::kMinorToMajor);
    if (!checkPriorityExits())
        return fail(LayoutFault::kPriorityExits);
    if (m_startNeedNormal && !checkStartNextToNormal())
        return fail(LayoutFault::kStartNextToNormal);
    return true;
}

namespace {

// One search over the exit graph (shared by the path length and the nearest major
// room): stops at the first record taken whose node satisfies isGoal.
template <typename IsGoal>
int32_t searchExitGraph(const AWorldGenerator& generator, const AWorldGridNode* from, const AWorldGridNode* avoided,
    IsGoal isGoal, const AWorldGridNode** found)
{
    const std::vector<AWorldGridNode>& nodes = generator.m_nodes;
    // A from pointer outside m_nodes cannot index the records, so only the goal test on from
    // itself decides the result: 0 or -1.
    if (from == nullptr || nodes.empty() || from < nodes.data() || from >= nodes.data() + nodes.size())
        return isGoal(from) ? 0 : -1;
    const int32_t width = generator.m_width;
    std::vector<SearchRecord> records(nodes.size());
    // The set is ordered by priority and then by cell index, so among equal distances the lowest
    // index is taken first and every run gives the same result.
    std::set<std::pair<int32_t, int32_t>> open; // (priority, cell index)
    const int32_t source = static_cast<int32_t>(from - nodes.data());
    records[static_cast<size_t>(source)].open = true;
    open.insert({1, source});
    while (!open.empty()) {
        const int32_t index = open.begin()->second;
        SearchRecord& record = records[static_cast<size_t>(index)];
        const AWorldGridNode& node = nodes[static_cast<size_t>(index)];
        // The goal is tested when a record is taken, not when it is reached, so the returned
        // distance is the smallest one.
        if (isGoal(&node)) {
            if (found != nullptr)
                *found = &node;
            return record.distance;
        }
        open.erase(open.begin());
        record.open = false;
        record.closed = true;
        // Wall nodes can be taken and can be a goal, but no search passes through them.
        if (isWallType(node.m_type))
            continue;
        for (int32_t d = 0; d < kExitDirectionCount; ++d) {
            if (!node.hasExit(d))
                continue;
            const AWorldGridNode* next =
                generator.getGridNodeSafe(node.m_x + directionStepX(d), node.m_y + directionStepY(d));
            // The avoided node is never entered; this is how the length of a path around a room is
            // measured.
            if (next == nullptr || next == avoided)
                continue;
            const int32_t nextIndex = next->m_x + next->m_y * width;
            SearchRecord& nextRecord = records[static_cast<size_t>(nextIndex)];
            const int32_t distance = record.distance + 1;
            // Every step costs one, so a taken record is never improved; an open record is
            // re-keyed only when a shorter distance is found.
            if ((nextRecord.closed || nextRecord.open) && distance >= nextRecord.distance)
                continue;
            if (nextRecord.open)
                open.erase({nextRecord.distance + 1, nextIndex});
            nextRecord.closed = false;
            nextRecord.distance = distance;
            nextRecord.open = true;
            open.insert({distance + 1, nextIndex});
        }
    }
    return -1;
}

} // namespace

int32_t AWorldGenerator::getPathLength(const AWorldGridNode* from, const AWorldGridNode* to,
    const AWorldGridNode* avoided) const
{
    // Equal ends give 0 before any search runs, even when from lies outside the grid or equals
    // avoided.
    if (from == to)
        return 0;
    return searchExitGraph(*this, from, avoided, [to](const AWorldGridNode* node) { return node == to; }, nullptr);
}

int32_t AWorldGenerator::getDistanceToNearestMajor(const AWorldGridNode* from, const AWorldGridNode* avoided,
    const AWorldGridNode** major) const
{
    return searchExitGraph(*this, from, avoided,
        [](const AWorldGridNode* node) { return node != nullptr && node->m_type == kNodeMajor; }, major);
}

int32_t AWorldGenerator::countMinorGatedMajors()
{
    const AWorldGridNode* start = getStartNode();
    int32_t count = 0;
    for (const AGridCell& majorCell : m_majorCells) {
        const AWorldGridNode* major = getGridNodeSafe(majorCell.x, majorCell.y);
        if (major == nullptr)
            continue;
        for (const AGridCell& minorCell : m_minorCells) {
            const AWorldGridNode* minor = getGridNodeSafe(minorCell.x, minorCell.y);
            // This counts (major, minor) pairs, not majors. A major that becomes unreachable when
            // a given minor is avoided counts once for each such minor, so a major behind two
            // minors in series adds 2.
            if (getPathLength(start, major, minor) == -1)
                ++count;
        }
    }
    return count;
}

bool AWorldGenerator::checkPriorityExits() const
{
    // Larger than any real distance, this value stands for "no major reachable".
    const int32_t infinity = m_width * m_height + 1;
    for (const AWorldGridNode& node : m_nodes) {
        // Only rooms with a major exit bit take part in this check.
        if (isWallType(node.m_type) || node.m_roomDef.m_majorMask == 0)
            continue;
        int32_t priority = infinity;
        int32_t other = infinity;
        for (int32_t d = 0; d < kExitDirectionCount; ++d) {
            if (!node.hasExit(d))
                continue;
            const AWorldGridNode* next = getGridNodeSafe(node.m_x + directionStepX(d), node.m_y + directionStepY(d));
            // Each search starts at the neighbour and avoids this node, so it measures only what
            // lies beyond that exit.
            int32_t distance = next != nullptr ? getDistanceToNearestMajor(next, &node, nullptr) : -1;
            if (distance < 0)
                distance = infinity;
            if (node.hasPriorityExit(d))
                priority = distance;
            else
                other = std::min(other, distance);
        }
        // Ties pass: a priority exit 3 steps from a major alongside another exit also 3 steps away
        // is accepted, while another exit at 2 steps fails the layout.
        if (other < priority)
            return false;
    }
    return true;
}

bool AWorldGenerator::checkStartNextToNormal() const
{
    for (const AGridCell& cell : m_startCells) {
        const AWorldGridNode* start = getGridNodeSafe(cell.x, cell.y);
        bool found = false;
        // A start cell with no node, or with no exit into a kNodeNormal neighbour, fails the check
        // at once.
        for (int32_t d = 0; start != nullptr && d < kExitDirectionCount && !found; ++d) {
            if (!start->hasExit(d))
                continue;
            const AWorldGridNode* next = getGridNodeSafe(cell.x + directionStepX(d), cell.y + directionStepY(d));
            found = next != nullptr && next->m_type == kNodeNormal;
        }
        if (!found)
            return false;
    }
    return true;
}

bool AWorldGenerator::isReachableAroundUnsolvedMinors(const AWorldGridNode* node)
{
    const AWorldGridNode* start = getStartNode();
    // Without a start node, every node counts as reachable.
    if (start == nullptr)
        return true;
    for (const AGridCell& cell : m_minorCells) {
        const AWorldGridNode* minor = getGridNodeSafe(cell.x, cell.y);
        if (minor == nullptr || isSolved(minor->getLevelFile()))
            continue;
        // Each unsolved minor is avoided in turn, not all of them together, so the node must be
        // reachable around each one separately.
        if (getPathLength(start, node, minor) == -1)
            return false;
    }
    return true;
}

void AWorldGenerator::assignColorRegions()
{
    clearVisited();
    // The pool holds indices into m_worldColors. Each minor takes one index and removes it, so no
    // two minors share a colour.
    std::vector<int32_t> free;
    for (size_t i = 0; i < m_worldColors.size(); ++i)
        free.push_back(static_cast<int32_t>(i));
    for (const AGridCell& cell : m_minorCells) {
        // The draw happens before any check, so the random sequence advances once per minor cell,
        // whatever follows.
        const uint32_t draw = m_random.nextUInt32();
        AWorldGridNode* minor = getGridNodeSafe(cell.x, cell.y);
        if (minor == nullptr)
            continue;
        // With no colour left the room keeps the default scheme (-1), and it spreads
        // nothing: only coloured rooms seed a region.
        if (free.empty()) {
            logLayoutOnce(LayoutMessage::kColorsRunOut, "World colours of " + m_name + " run out: "
                + std::to_string(m_worldColors.size()) + " for " + std::to_string(m_minorCells.size())
                + " minor rooms, the others keep the default scheme (world_colors.dat)\n");
            minor->m_colorIndex = -1;
            continue;
        }
        // For example, with free {0, 1, 2} and a draw of 7, at is 1: the room takes colour 1 and
        // free becomes {0, 2}.
        const size_t at = draw % free.size();
        minor->m_colorIndex = free[at];
        free.erase(free.begin() + static_cast<std::ptrdiff_t>(at));
        minor->m_visited = true;
    }
    // In each pass, every coloured room colours at most one uncoloured neighbour that it has an
    // exit to. Newly coloured rooms join only after the pass, through the marking below. When two
    // rooms reach the same neighbour in one pass, the one later in m_nodes order sets its colour.
    // The loop ends on a pass that colours nothing.
    for (bool coloured = true; coloured;) {
        coloured = false;
        for (AWorldGridNode& node : m_nodes) {
            if (!node.m_visited)
                continue;
            for (int32_t d = 0; d < kExitDirectionCount; ++d) {
                if (!node.hasExit(d))
                    continue;
                AWorldGridNode* next = getGridNodeSafe(node.m_x + directionStepX(d), node.m_y + directionStepY(d));
                if (next == nullptr || isWallType(next->m_type) || next->m_visited)
                    continue;
                next->m_colorIndex = node.m_colorIndex;
                coloured = true;
                break;
            }
        }
        for (AWorldGridNode& node : m_nodes) {
            if (node.m_colorIndex >= 0)
                node.m_visited = true;
        }
    }
    clearVisited();
}

void AWorldGenerator::assignSingleColor()
{
    // The draw happens even when the list is empty, so the random sequence advances the same way
    // in both cases.
    const uint32_t draw = m_random.nextUInt32();
    if (m_worldColors.empty())
        logLayoutOnce(LayoutMessage::kColorsRunOut,
            "World colours of " + m_name + " run out: none, every room keeps the default scheme (world_colors.dat)\n");
    const int32_t color = m_worldColors.empty() ? -1 : static_cast<int32_t>(draw % m_worldColors.size());
    // Every node, walls included, takes the one colour.
    for (AWorldGridNode& node : m_nodes)
        node.m_colorIndex = color;
}

void AWorldGenerator::instanciateRoomInfo()
{
    // The nodes are visited in a fixed order, so the accepted seed also fixes every room's drawn
    // values.
    for (AWorldGridNode& node : m_nodes)
        node.instanciateRoomInfo(m_random);
}

void AWorldGenerator::advanceSphereProgress()
{
    ++m_sphereCount;
    // Because the test is >=, the listener is called when the count is reached and again on every
    // later call.
    if (static_cast<size_t>(m_sphereCount) >= m_sphereZones.size() && m_progressListener != nullptr)
        m_progressListener->reportWorldProgress(m_name, *this);
}
