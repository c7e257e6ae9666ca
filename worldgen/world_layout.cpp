// Grid layout: one attempt of turning an empty grid into rooms (ellipse mask, start,
// blocked cells, major and minor rooms on remote cells, normal rooms grown from the
// open exits, fill) and the simple one-room layout (see world_generator.h). Every
// draw comes from m_random in the order written here; a seed depends on it.
#include "worldgen/world_generator.h"

#include "core/log.h"

#include <cfloat>
#include <cstdio>

namespace {

using Orientation = std::pair<int32_t, bool>; // rotation, mirror

// An empty definition shared by every caller that needs no room: placeRandomRooms without a list,
// the fit test of placeBlockedCells, and chooseRoomDef on an empty list. chooseRoomDef returns a
// reference to it, and that reference stays valid because the object has static storage.
const ARoomDef kNoRoom{};

// True only for two opposite exits. A corner, a single exit or three exits all give false; for
// example right|left is straight and right|up is not.
bool isStraight(int32_t mask)
{
    return mask == (kExitBitRight | kExitBitLeft) || mask == (kExitBitUp | kExitBitDown);
}

} // namespace

// Each step works on the cells the earlier steps left, so the order is fixed. The mask marks cells
// no room may take. The start, major and minor rooms go down before growth so that normal rooms
// grow out of their exits. The fill and the colours come last. A false answer means the attempt
// failed; placing fewer blocked cells than asked does not fail it.
bool AWorldGenerator::placeRooms()
{
    applyEllipseMask();
    const int32_t blocked = m_blockedCount;
    // A negative count means every definition of the list; for example a minor count of -1 with
    // three minor rooms asks for three.
    const int32_t minors = m_minorCount < 0 ? static_cast<int32_t>(m_minorRooms.size()) : m_minorCount;
    const int32_t majors = m_majorCount < 0 ? static_cast<int32_t>(m_majorRooms.size()) : m_majorCount;

    // A start room that finds no cell within the attempt limit is tried again through
    // placeRandomRooms. That call draws a new definition on every attempt and requires a fitting
    // orientation.
    if (!placeStartRoom())
        placeRandomRooms(1, kNodeStart, true, false, &m_startRooms, &m_startCells);
    if (m_startCells.empty()) {
        logLayoutOnce(LayoutMessage::kStartRoom, "Failed to place start room. Bad.\n");
        noteFault(LayoutFault::kStartRoom);
        return false;
    }
    // The start cell is the first key cell, so findRemoteCells places the major and minor rooms
    // away from it.
    m_keyCells.push_back(m_startCells.front());
    placeBlockedCells(blocked);
    if (!placeMajorMinorRooms(majors, kNodeMajor, m_majorRooms, m_majorCells))
        return false;
    if (!placeMajorMinorRooms(minors, kNodeMinor, m_minorRooms, m_minorCells))
        return false;
    growNormalRooms();
    // growNormalRooms leaves m_visited set on cells, and the flag must be clear before it comes to
    // mean that the player has been there.
    clearVisited();
    fillEmptyCells();
    assignColorRegions();
    return true;
}

void AWorldGenerator::placeSimpleLayout()
{
    // Places one start room on any empty cell, with no fit test because the grid holds nothing
    // else. With m_blockFlip only half turns are drawn. The placement result is not checked.
    placeRandomRooms(1, kNodeStart, false, m_blockFlip, &m_startRooms, &m_startCells);
    assignSingleColor();
    clearVisited();
}

// Border cells become blocked first; then every cell whose centre lies outside the ellipse becomes
// unusable, which overrides the first pass where both apply. Example for an 8 by 8 grid: the
// centre is 3.5, 3.5 and both radii are 3. Cell 1,1 gives 2 × 6.25 / 9 = 1.39 and is cut off; cell
// 2,1 gives 2.25/9 + 6.25/9 = 0.94 and stays.
void AWorldGenerator::applyEllipseMask()
{
    const int32_t w = m_width;
    const int32_t h = m_height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                m_nodes[static_cast<size_t>(x + y * w)].m_type = kNodeBlocked;
        }
    }
    // The half sizes locate the middle of the index range (3.5 for width 8); the radii are one
    // cell shorter than the half sizes.
    const float a = static_cast<float>(w) * 0.5f;
    const float b = static_cast<float>(h) * 0.5f;
    const float a1 = a - 1.0f;
    const float b1 = b - 1.0f;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - (a - 0.5f);
            const float dy = static_cast<float>(y) - (b - 0.5f);
            if ((dx * dx) / (a1 * a1) + (dy * dy) / (b1 * b1) > 1.0f)
                m_nodes[static_cast<size_t>(x + y * w)].m_type = kNodeUnusable;
        }
    }
}

// Runs after growth, so any cell that no room reached can no longer take one.
void AWorldGenerator::fillEmptyCells()
{
    for (AWorldGridNode& node : m_nodes) {
        if (node.m_type == kNodeEmpty)
            node.m_type = kNodeUnusable;
    }
}

// Collects the orientations in which def can stand at cell. Every neighbour whose room opens
// toward the cell sets a bit in required, and every empty neighbour sets a bit in free; off-grid
// and closed neighbours set neither. The eight orientations are tried unmirrored first, rotations
// 0..3, using required.matchesExitsExcept with both masks. With a null options the first fit
// answers true, which findRemoteCells uses as a plain test.
bool AWorldGenerator::findFittingOrientations(AGridCell cell, const ARoomDef& def, std::vector<Orientation>* options)
{
    ARoomDef required;
    ARoomDef free;
    for (int32_t d = 0; d < kExitDirectionCount; ++d) {
        const AWorldGridNode* neighbour = getGridNodeSafe(cell.x + directionStepX(d), cell.y + directionStepY(d));
        if (neighbour == nullptr)
            continue;
        if (neighbour->m_type == kNodeEmpty) {
            free.m_exitMask |= exitBit(d);
        } else if (neighbour->hasExit(oppositeDirection(d))) {
            required.m_exitMask |= exitBit(d);
            ++required.m_exitCount;
        }
    }
    bool found = false;
    for (const bool mirror : {false, true}) {
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            if (!required.matchesExitsExcept(def, free, rotation, mirror))
                continue;
            if (options == nullptr)
                return true;
            options->emplace_back(rotation, mirror);
            found = true;
        }
    }
    return found;
}

// Off-grid cells count as not empty, so a cell on the grid's edge never qualifies.
bool AWorldGenerator::hasOnlyEmptyNeighbours(int32_t x, int32_t y) const
{
    const AGridCell around[] = {{x, y - 1}, {x, y + 1}, {x - 1, y}, {x + 1, y}};
    for (const AGridCell& cell : around) {
        const AWorldGridNode* node = getGridNodeSafe(cell.x, cell.y);
        if (node == nullptr || node->m_type != kNodeEmpty)
            return false;
    }
    return true;
}

// Counts the four direct neighbours whose type is kNodeStart or above; off-grid cells count for
// nothing.
int32_t AWorldGenerator::countRoomNeighbours(int32_t x, int32_t y) const
{
    int32_t count = 0;
    for (int32_t d = 0; d < kExitDirectionCount; ++d) {
        const AWorldGridNode* node = getGridNodeSafe(x + directionStepX(d), y + directionStepY(d));
        if (node != nullptr && node->m_type >= kNodeStart)
            ++count;
    }
    return count;
}

// A cell with four empty neighbours constrains nothing, so any orientation is drawn (two draws).
// Otherwise one of the fitting orientations is drawn (one draw). When nothing fits, or the cell is
// off the grid, the node is left untouched and the answer is false.
bool AWorldGenerator::placeRoomAt(const ARoomDef& def, int32_t type, AGridCell cell)
{
    AWorldGridNode* node = getGridNode(cell.x, cell.y);
    if (node == nullptr)
        return false;
    if (hasOnlyEmptyNeighbours(cell.x, cell.y)) {
        node->m_type = type;
        node->m_roomDef = def;
        node->randomizeOrientation(m_random);
        return true;
    }
    std::vector<Orientation> options;
    if (!findFittingOrientations(cell, def, &options))
        return false;
    const Orientation& chosen = options[m_random.nextUInt32() % options.size()];
    node->m_type = type;
    node->m_roomDef = def;
    node->m_rotation = chosen.first;
    node->m_mirror = chosen.second;
    return true;
}

// Uses three tiers, each only when the one before is empty: available definitions, then unplaced
// ones that name a next room, then the whole list. The result is empty only for an empty list. Its
// pointers point into list and stay valid only while list is unchanged.
std::vector<const ARoomDef*> AWorldGenerator::roomChoices(const std::vector<ARoomDef>& list) const
{
    std::vector<const ARoomDef*> selection;
    for (const ARoomDef& def : list) {
        if (isRoomAvailable(def))
            selection.push_back(&def);
    }
    if (selection.empty()) {
        for (const ARoomDef& def : list) {
            if (!def.m_nextRoom.empty() && isRoomUnplaced(def))
                selection.push_back(&def);
        }
    }
    if (selection.empty()) {
        for (const ARoomDef& def : list)
            selection.push_back(&def);
    }
    return selection;
}

const ARoomDef& AWorldGenerator::chooseRoomDef(const std::vector<ARoomDef>& list)
{
    const std::vector<const ARoomDef*> selection = roomChoices(list);
    // The draw comes before the empty test, so an empty list still uses one draw and the later
    // draws keep their place in the sequence.
    const uint32_t draw = m_random.nextUInt32();
    if (selection.empty())
        return kNoRoom;
    return *selection[draw % selection.size()];
}

bool AWorldGenerator::placeStartRoom()
{
    // The definition is chosen once. Every attempt then draws x and y, plus whatever draws
    // placeRoomAt makes.
    const ARoomDef def = chooseRoomDef(m_startRooms);
    for (int32_t attempts = 0;;) {
        const int32_t x = static_cast<int32_t>(m_random.nextUInt32() % static_cast<uint32_t>(m_width));
        const int32_t y = static_cast<int32_t>(m_random.nextUInt32() % static_cast<uint32_t>(m_height));
        bool placed = false;
        if (m_nodes[static_cast<size_t>(x + y * m_width)].m_type == kNodeEmpty
            && placeRoomAt(def, kNodeStart, {x, y})) {
            m_startCells.push_back({x, y});
            placed = true;
        }
        // The limit is tested before the success: the attempt that crosses it fails.
        if (++attempts > kRoomPlacementAttempts)
            return false;
        if (placed)
            return true;
    }
}

// The attempt limit is shared by all count rooms, not given per room. Each attempt draws a
// definition (when list is set), then x and y. Without fitCheck the room takes any empty cell;
// without list only the type is set. If the limit is crossed on an attempt that placed a room,
// that room stays in the grid and in cells although the answer is false.
bool AWorldGenerator::placeRandomRooms(int32_t count, int32_t type, bool fitCheck, bool halfTurnsOnly,
    const std::vector<ARoomDef>* list, std::vector<AGridCell>* cells)
{
    int32_t attempts = 0;
    for (int32_t room = 0; room < count; ++room) {
        while (true) {
            const ARoomDef def = list != nullptr ? chooseRoomDef(*list) : kNoRoom;
            const int32_t x = static_cast<int32_t>(m_random.nextUInt32() % static_cast<uint32_t>(m_width));
            const int32_t y = static_cast<int32_t>(m_random.nextUInt32() % static_cast<uint32_t>(m_height));
            AWorldGridNode& node = m_nodes[static_cast<size_t>(x + y * m_width)];
            bool taken = false;
            if (node.m_type == kNodeEmpty) {
                std::vector<Orientation> options;
                taken = !fitCheck || findFittingOrientations({x, y}, def, &options);
                if (taken) {
                    node.m_type = type;
                    if (list != nullptr) {
                        node.m_roomDef = def;
                        if (fitCheck) {
                            const Orientation& chosen = options[m_random.nextUInt32() % options.size()];
                            node.m_rotation = chosen.first;
                            node.m_mirror = chosen.second;
                        } else if (halfTurnsOnly) {
                            node.randomizeHalfTurnOrientation(m_random);
                        } else {
                            node.randomizeOrientation(m_random);
                        }
                    }
                    if (cells != nullptr)
                        cells->push_back({x, y});
                }
            }
            if (++attempts > kRoomPlacementAttempts)
                return false;
            if (taken)
                break;
        }
    }
    return true;
}

// Each blocked cell needs an empty cell that passes the fit test with the room-less kNoRoom. The
// attempt limit is shared by all count cells.
bool AWorldGenerator::placeBlockedCells(int32_t count)
{
    int32_t attempts = 0;
    for (int32_t cell = 0; cell < count; ++cell) {
        while (true) {
            const int32_t x = static_cast<int32_t>(m_random.nextUInt32() % static_cast<uint32_t>(m_width));
            const int32_t y = static_cast<int32_t>(m_random.nextUInt32() % static_cast<uint32_t>(m_height));
            AWorldGridNode& node = m_nodes[static_cast<size_t>(x + y * m_width)];
            bool placed = false;
            if (node.m_type == kNodeEmpty) {
                std::vector<Orientation> options;
                if (findFittingOrientations({x, y}, kNoRoom, &options)) {
                    node.m_type = kNodeBlocked;
                    placed = true;
                }
            }
            // Blocked cells that find no place are given up; the layout goes on.
            if (++attempts > kRoomPlacementAttempts)
                return false;
            if (placed)
                break;
        }
    }
    return true;
}

// Scores each empty cell where def fits by the sum of 1/d² to the references and keeps the lowest
// score, so a cell far from all of them wins. Example with references 0,0 and 4,0: cell 2,3 scores
// 1/13 + 1/13 = 0.15 and cell 2,0 scores 1/4 + 1/4 = 0.5, so 2,3 is preferred. Equal scores are
// all kept for a later draw, and with no references every fitting cell ties at 0. The reference
// cells hold rooms, so d is never 0.
std::vector<AGridCell> AWorldGenerator::findRemoteCells(const std::vector<AGridCell>& references, const ARoomDef& def)
{
    std::vector<AGridCell> best;
    float bestScore = FLT_MAX;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (m_nodes[static_cast<size_t>(x + y * m_width)].m_type != kNodeEmpty
                || !findFittingOrientations({x, y}, def, nullptr))
                continue;
            float score = 0.0f;
            for (const AGridCell& reference : references) {
                const float dx = static_cast<float>(x - reference.x);
                const float dy = static_cast<float>(y - reference.y);
                score += 1.0f / (dx * dx + dy * dy);
            }
            if (score < bestScore) {
                bestScore = score;
                best.clear();
                best.push_back({x, y});
            } else if (score == bestScore) {
                best.push_back({x, y});
            }
        }
    }
    return best;
}

// Fails when the list holds fewer than count definitions. The definitions are taken in a shuffled
// order and cycled, so with count equal to n each one is placed once.
bool AWorldGenerator::placeMajorMinorRooms(int32_t count, int32_t type, const std::vector<ARoomDef>& list,
    std::vector<AGridCell>& cells)
{
    const size_t n = list.size();
    if (n < static_cast<size_t>(count)) {
        logLayoutOnce(LayoutMessage::kNotEnoughRooms, "Not enough rooms defined (start/major/minor)? \n");
        noteFault(LayoutFault::kNotEnoughRooms);
        return false;
    }
    // A random order of the definitions; its n draws are made even for no rooms.
    std::vector<size_t> remaining(n);
    for (size_t i = 0; i < n; ++i)
        remaining[i] = i;
    std::vector<size_t> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Picking from remaining and erasing the pick yields a random permutation; each pick costs
        // one draw.
        const size_t at = m_random.nextUInt32() % remaining.size();
        order.push_back(remaining[at]);
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(at));
    }
    size_t j = 0;
    for (int32_t room = 0; room < count; ++room) {
        // The attempt limit is per room. j moves on only when a room is placed, so a definition
        // that will not go is retried with a fresh set of remote cells and a new draw.
        for (int32_t attempts = 0;;) {
            const ARoomDef& def = list[order[j]];
            const std::vector<AGridCell> remote = findRemoteCells(m_keyCells, def);
            // No empty cell fits this definition anywhere, so further attempts cannot help.
            if (remote.empty()) {
                noteFault(LayoutFault::kMajorMinorPlacement);
                return false;
            }
            const AGridCell cell = remote[m_random.nextUInt32() % remote.size()];
            bool placed = false;
            if (m_nodes[static_cast<size_t>(cell.x + cell.y * m_width)].m_type == kNodeEmpty
                && placeRoomAt(def, type, cell)) {
                cells.push_back(cell);
                m_keyCells.push_back(cell);
                j = (j + 1) % n;
                placed = true;
            }
            if (++attempts > kRemoteRoomAttempts) {
                noteFault(LayoutFault::kMajorMinorPlacement);
                return false;
            }
            if (placed)
                break;
        }
    }
    return true;
}

// Compares level files, so two definitions of one file count as the same room. Only nodes of a
// room type are looked at.
bool AWorldGenerator::isRoomUnplaced(const ARoomDef& def) const
{
    for (const AWorldGridNode& node : m_nodes) {
        if (node.isRoom() && node.m_roomDef.m_levelFile == def.m_levelFile)
            return false;
    }
    return true;
}

// A definition is available when its own level is not solved, its previous room (when one is
// named) is solved, and it stands nowhere on the grid yet.
bool AWorldGenerator::isRoomAvailable(const ARoomDef& def) const
{
    if (isSolved(def.m_levelFile))
        return false;
    if (!def.m_prevRoom.empty() && !hasSolved(def.m_prevRoom))
        return false;
    return isRoomUnplaced(def);
}

// Fills the pool for rooms with exitCount exits, as pointers into the room lists. m_bufferRooms is
// three rows of four lists, so exitCount 3 in buffer row 2 is index 1 × 4 + 2 = 6. Tiers apply
// only while the pool is empty: available normal rooms; available rooms of the first buffer row
// that yields any; unplaced normal rooms without a next room; the same from the buffer rows; last,
// every normal room without a next room, which also sets m_roomReused. The pool can stay empty.
void AWorldGenerator::refillRoomPool(int32_t exitCount)
{
    // Counts outside 1..4 have no pool.
    if (exitCount < 1 || exitCount > 4)
        return;
    const size_t n = static_cast<size_t>(exitCount - 1);
    std::vector<const ARoomDef*>& pool = m_roomPools[n];
    pool.clear();
    const std::vector<ARoomDef>& normal = m_normalRooms[n];
    const auto buffer = [&](int32_t k) -> const std::vector<ARoomDef>& {
        return m_bufferRooms[static_cast<size_t>(k - 1) * 4 + n];
    };
    for (const ARoomDef& def : normal) {
        if (isRoomAvailable(def))
            pool.push_back(&def);
    }
    for (int32_t k = 1; k <= 3 && pool.empty(); ++k) {
        for (const ARoomDef& def : buffer(k)) {
            if (isRoomAvailable(def))
                pool.push_back(&def);
        }
    }
    if (pool.empty()) {
        for (const ARoomDef& def : normal) {
            if (def.m_nextRoom.empty() && isRoomUnplaced(def))
                pool.push_back(&def);
        }
    }
    for (int32_t k = 1; k <= 3 && pool.empty(); ++k) {
        for (const ARoomDef& def : buffer(k)) {
            if (def.m_nextRoom.empty() && isRoomUnplaced(def))
                pool.push_back(&def);
        }
    }
    if (pool.empty()) {
        m_roomReused = true;
        for (const ARoomDef& def : normal) {
            if (def.m_nextRoom.empty())
                pool.push_back(&def);
        }
    }
}

void AWorldGenerator::refillRoomPools()
{
    for (int32_t n = 1; n <= 4; ++n)
        refillRoomPool(n);
}

// Removes by address, so only a pointer to that same list entry is dropped. The pool is chosen by
// def's own exit count.
void AWorldGenerator::removeFromRoomPool(const ARoomDef& def)
{
    if (def.m_exitCount < 1 || def.m_exitCount > 4)
        return;
    std::vector<const ARoomDef*>& pool = m_roomPools[static_cast<size_t>(def.m_exitCount - 1)];
    std::erase(pool, &def);
}

// For counts other than two, the whole pool is returned as a copy, refilled first when empty.
// Two-exit rooms are split by shape. When the pool holds none of the pattern's shape, the
// refillRoomPool tiers are searched for that shape only, and each find is also added to the pool.
// The last tier takes every normal room of that shape without setting m_roomReused. The pool held
// no room of this shape, so the additions create no duplicates.
std::vector<const ARoomDef*> AWorldGenerator::getRoomCandidates(const ARoomDef& pattern)
{
    const int32_t n = pattern.m_exitCount;
    if (n < 1 || n > 4) {
        logLayoutOnce(LayoutMessage::kExitCount, "Exits need to be 1-4! \n");
        return {};
    }
    std::vector<const ARoomDef*>& pool = m_roomPools[static_cast<size_t>(n - 1)];
    if (pool.empty())
        refillRoomPool(n);
    if (n != 2)
        return pool;

    // Two exits: straight rooms for a straight pattern, corners for a corner.
    const bool straight = isStraight(pattern.m_exitMask);
    const auto sameShape = [straight](const ARoomDef& def) { return isStraight(def.m_exitMask) == straight; };
    std::vector<const ARoomDef*> candidates;
    for (const ARoomDef* def : pool) {
        if (sameShape(*def))
            candidates.push_back(def);
    }
    if (!candidates.empty())
        return candidates;
    const auto take = [&](const ARoomDef& def) {
        pool.push_back(&def);
        candidates.push_back(&def);
    };
    // Index 1 of m_normalRooms and column 1 of the buffer rows are the two-exit lists.
    const std::vector<ARoomDef>& normal = m_normalRooms[1];
    const auto buffer = [&](int32_t k) -> const std::vector<ARoomDef>& {
        return m_bufferRooms[static_cast<size_t>(k - 1) * 4 + 1];
    };
    for (const ARoomDef& def : normal) {
        if (sameShape(def) && isRoomAvailable(def))
            take(def);
    }
    for (int32_t k = 1; k <= 3 && candidates.empty(); ++k) {
        for (const ARoomDef& def : buffer(k)) {
            if (sameShape(def) && isRoomAvailable(def))
                take(def);
        }
    }
    if (candidates.empty()) {
        for (const ARoomDef& def : normal) {
            if (sameShape(def) && def.m_nextRoom.empty() && isRoomUnplaced(def))
                take(def);
        }
    }
    for (int32_t k = 1; k <= 3 && candidates.empty(); ++k) {
        for (const ARoomDef& def : buffer(k)) {
            if (sameShape(def) && def.m_nextRoom.empty() && isRoomUnplaced(def))
                take(def);
        }
    }
    if (candidates.empty()) {
        for (const ARoomDef& def : normal) {
            if (sameShape(def))
                take(def);
        }
    }
    return candidates;
}

void AWorldGenerator::growNormalRooms()
{
    // A pass that places nothing ends the growth. Rooms filed under the wrong exit
    // count fail in every pass and still count as a change, so the passes are also
    // bounded: a growth that places rooms fills at least one cell per pass.
    const int32_t maxPasses = m_width * m_height + 2;
    bool changed = true;
    // Each pass first marks the empty cells that touch a room, then handles only those. A cell
    // that a new room opens up therefore waits for the next pass, while rooms placed earlier in
    // the same pass already shape the pattern of later cells.
    for (int32_t pass = 0; changed && pass < maxPasses; ++pass) {
        changed = false;
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                AWorldGridNode& node = m_nodes[static_cast<size_t>(x + y * m_width)];
                node.m_visited = node.m_type == kNodeEmpty && countRoomNeighbours(x, y) > 0;
            }
        }
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                AWorldGridNode& node = m_nodes[static_cast<size_t>(x + y * m_width)];
                if (!node.m_visited || node.m_type != kNodeEmpty)
                    continue;
                const int32_t rooms = countRoomNeighbours(x, y);
                if (rooms == 0)
                    continue;
                ARoomDef pattern;
                std::vector<int32_t> free;
                std::string neighbourFiles[kExitDirectionCount];
                for (int32_t d = 0; d < kExitDirectionCount; ++d) {
                    const AWorldGridNode* neighbour = getGridNodeSafe(x + directionStepX(d), y + directionStepY(d));
                    if (neighbour == nullptr)
                        continue;
                    neighbourFiles[d] = neighbour->m_roomDef.m_levelFile;
                    if (neighbour->m_type == kNodeEmpty) {
                        free.push_back(d);
                    } else if (!isWallType(neighbour->m_type) && neighbour->hasExit(oppositeDirection(d))) {
                        pattern.m_exitMask |= exitBit(d);
                        ++pattern.m_exitCount;
                    }
                }
                if (pattern.m_exitCount == 0) {
                    // Closed in by rooms that all turn away: an enclosed hole.
                    if (rooms == 4) {
                        node.m_type = kNodeBlocked;
                        changed = true;
                    }
                    continue;
                }
                // Extra exits toward empty neighbours let the growth go on. With at least two
                // required exits, a percent draw below m_lessBranch limits it to one extra exit;
                // otherwise 1..free.size() are drawn. Example: one required exit and three free
                // sides give a draw modulo 3 plus 1, so one to three extra exits, each on a side
                // drawn and removed from free.
                if (!free.empty()) {
                    uint32_t extra = 0;
                    // The percent is drawn only when there are two or more exits, which shifts
                    // every later draw.
                    if (pattern.m_exitCount >= 2 && m_random.percent() < m_lessBranch)
                        extra = 1;
                    if (extra == 0)
                        extra = m_random.nextUInt32() % static_cast<uint32_t>(free.size()) + 1;
                    for (uint32_t i = 0; i < extra && !free.empty(); ++i) {
                        const size_t at = m_random.nextUInt32() % free.size();
                        pattern.m_exitMask |= exitBit(free[at]);
                        ++pattern.m_exitCount;
                        free.erase(free.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                }
                const std::vector<const ARoomDef*> candidates = getRoomCandidates(pattern);
                // An empty candidate list stops the whole growth, not just this cell. The cells
                // left empty become unusable in fillEmptyCells.
                if (candidates.empty()) {
                    char text[128];
                    std::snprintf(text, sizeof(text), "Possible rooms is empty, missing rooms in folders? Exits == %d\n",
                        static_cast<int>(pattern.m_exitCount));
                    logLayoutOnce(LayoutMessage::kNoCandidates, text);
                    return;
                }
                // Rooms whose level file differs from every neighbour's are preferred, so a room
                // does not stand beside a copy of itself. One draw picks from the preferred list,
                // or from all candidates when none differ.
                std::vector<const ARoomDef*> preferred;
                for (const ARoomDef* candidate : candidates) {
                    bool repeats = false;
                    for (const std::string& file : neighbourFiles)
                        repeats |= file == candidate->m_levelFile;
                    if (!repeats)
                        preferred.push_back(candidate);
                }
                const uint32_t draw = m_random.nextUInt32();
                const ARoomDef* chosen =
                    preferred.empty() ? candidates[draw % candidates.size()] : preferred[draw % preferred.size()];
                // Removing the pick from the pool keeps later cells from drawing the same room
                // until the pool is refilled.
                removeFromRoomPool(*chosen);
                assignRoomToCell(*chosen, pattern, {x, y});
                changed = true;
                m_normalCells.push_back({x, y});
            }
        }
    }
}

// Only orientations whose exits match the pattern are allowed, unmirrored first, rotations 0..3,
// and one of them is drawn. When none match, the cell goes back to empty and the mismatch is
// logged; the caller still counts the pass as a change.
void AWorldGenerator::assignRoomToCell(const ARoomDef& def, const ARoomDef& pattern, AGridCell cell)
{
    AWorldGridNode& node = m_nodes[static_cast<size_t>(cell.x + cell.y * m_width)];
    std::vector<Orientation> options;
    for (const bool mirror : {false, true}) {
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            if (pattern.matchesExits(def, rotation, mirror))
                options.emplace_back(rotation, mirror);
        }
    }
    if (options.empty()) {
        node.m_type = kNodeEmpty;
        logLayoutOnce(LayoutMessage::kNoMatch,
            "Couldn't find match for room, should never happen! " + def.m_levelFile + "\n"
            "This room has the wrong nr of exits?! Doesn't match the filename or category in world setup.\n"
            "You probably screwed up and put a room in the wrong folder/category!\n"
            "Or it needs to be renamed?\n"
            "File: " + def.m_levelFile + "\n");
        return;
    }
    const Orientation& chosen = options[m_random.nextUInt32() % options.size()];
    node.m_type = kNodeNormal;
    node.m_roomDef = def;
    node.m_rotation = chosen.first;
    node.m_mirror = chosen.second;
}
