// AAutomaton (see automaton.h).
#include "scenery/automaton.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/object_desc_manager.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_codes.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// Descriptor names grown by the two modes. Life mode spawns only kLifeTree. Growth mode spawns
// kGreenBush in empty cells, kLifeTree in place of a bush, and one of the two rocks in place of a
// tree.
constexpr const char* kLifeTree = "treeconedanger1";
constexpr const char* kGreenBush = "bushround_green";
constexpr const char* kMediumRock = "rockmedium";
constexpr const char* kLargeRock = "rocklarge";
constexpr const char* kRestState = "rest";
// Only objects whose type id lies in [100, 511] are sorted into cells; rebuildCells skips
// everything else it finds nearby, and it skips this automaton itself.
constexpr uint16_t kSceneryTypeFirst = 100;
constexpr uint16_t kSceneryTypeLast = 511;
// Capacity reserved for the scratch list that the segment query fills on every rebuild.
constexpr size_t kNearbyReserve = 512;

} // namespace

AAutomaton::AAutomaton()
{
    // Gives a non-zero bounds radius before setup; initGrid later replaces it with the clamped
    // configured radius.
    m_aabbRadius = 1.0f;
}

AAutomaton::~AAutomaton() = default;

void AAutomaton::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AMovingObject::setup(desc, position, segment);
    // Assigned after the base setup, so the automaton's own type id is the one that stands.
    m_typeId = kTypeId;
    // The defaults of an automaton without keys; parseExtraArg sets the grid up again.
    initGrid();
}

// Selector 1, negative selectors and any unlisted value fall to 0.9 s. Of the values returned
// here, only 0.3 s (selector 3) lies below kDormantBelow, so only that selector makes trees grown
// in step dormant.
float AAutomaton::intervalFor(int32_t selector)
{
    switch (selector) {
    case 0:
        return 0.7f;
    case 2:
        return 1.1f;
    case 3:
        return 0.3f;
    default:
        return 0.9f;
    }
}

void AAutomaton::parseExtraArg(const XKKeyValueMap& args)
{
    // The clamp keeps the mode in range: "aty" 5 runs growth mode and -2 runs life mode.
    m_mode = std::clamp(args.getInt("aty"), kModeLife, kModeGrowth);
    // Reset before the read, so the default applies whenever readFloat leaves the value untouched.
    m_radius = kDefaultRadius;
    args.readFloat("rad", m_radius);
    m_interval = intervalFor(args.getInt("uti"));
    // The grid is rebuilt because the radius and interval may have changed since setup.
    initGrid();
}

void AAutomaton::initGrid()
{
    m_activeRadius = m_radius;
    m_activeRadiusSquared = m_radius * m_radius;
    // A negative or absurd radius gives no cells rather than a huge grid.
    m_halfCount = std::clamp(static_cast<int32_t>(m_radius * 0.01f), 0, 256);
    // m_radius * 0.01 is the radius in cells, truncated. Radius 600 gives halfCount 6 and side 12,
    // that is 144 cells spanning 1200 units centred on the position. Radius 650 also gives 6, and
    // 25600 gives the cap of 256.
    m_side = 2 * m_halfCount;
    // Each call replaces the state machine, which owns only the rest state; rest is bound to this
    // object.
    m_machine = std::make_unique<AStateMachine>();
    m_machine->addState(kRestState, AStateCallback::bind(this, &AAutomaton::rest));
    m_machine->setCurrentState(kRestState);
    m_reserved = 0;
    // The timer restarts, so the first generation comes a full interval after every
    // (re)initialisation.
    m_timer = 0.0f;
    // Every cell is emptied. With side 0 the vector is empty and every grid loop does nothing.
    m_cells.assign(static_cast<size_t>(m_side) * static_cast<size_t>(m_side), {});
    m_nearby.reserve(kNearbyReserve);
    m_aabbRadius = std::max(m_radius, 0.0f);
    updateBounds();
}

void AAutomaton::update(float dt)
{
    // The machine is null only until setup has run initGrid.
    if (m_machine != nullptr)
        m_machine->update(dt);
    updateBounds();
    refile();
}

void AAutomaton::rest(float dt)
{
    m_timer += dt;
    // The test is strictly greater, and the timer resets to zero rather than keeping the
    // overshoot. With interval 0.7 and 0.5 s frames, the timer reads 0.5 (wait), then 1.0 (fire,
    // reset), so generations come every 1.0 s.
    if (m_timer <= m_interval)
        return;
    m_timer = 0.0f;
    // Cells are refilled right before each generation, because objects may have spawned, faded or
    // moved since the last one.
    rebuildCells();
    if (m_mode == kModeLife)
        stepLife(kLifeTree);
    else
        step();
}

bool AAutomaton::inDisc(int32_t column, int32_t row) const
{
    // Cell centre relative to the position. With halfCount 6, column 0 gives -550 and column 11
    // gives 550. For radius 600 (squared 360000), corner cell (0,0) gives 605000 and is outside
    // the disc, while cell (0,6) gives 302500 + 2500 = 305000 and is inside.
    const float dx = static_cast<float>(column - m_halfCount) * kCellSize + kCellOffset;
    const float dy = static_cast<float>(row - m_halfCount) * kCellSize + kCellOffset;
    return dx * dx + dy * dy <= m_activeRadiusSquared;
}

void AAutomaton::rebuildCells()
{
    for (std::vector<AGameObject*>& list : m_cells)
        list.clear();
    if (m_segment == nullptr || m_side == 0)
        return;
    const glm::vec2 here(m_position);
    // The query reaches one cell beyond the radius, so objects just outside the disc are caught
    // and pulled onto its rim below.
    m_segment->getObjectsInRadiusList(here, m_radius + kCellSize, kExcludedFlags, m_nearby);
    for (AGameObject* object : m_nearby) {
        if (object == this || object->m_typeId < kSceneryTypeFirst || object->m_typeId > kSceneryTypeLast)
            continue;
        glm::vec2 d(object->m_body.x - here.x, object->m_body.y - here.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // Only objects in the outer ring are scaled back onto the circle. Because length >
        // m_radius >= 0 there, the division never sees zero. With radius 600, an object at (650,
        // 0) becomes (600, 0).
        if (length > m_radius && length <= m_radius + kCellSize)
            d *= m_radius / length;
        // Column is (radius + d) / 100. With radius 600, d.x = -580 gives column 0 and d.x = 0
        // gives column 6. The scaled (600, 0) gives 12, which the clamp pulls to 11. Each object
        // lands in exactly one cell, and a cell may hold several.
        const int32_t column = std::clamp(static_cast<int32_t>((m_radius + d.x) / kCellSize), 0, m_side - 1);
        const int32_t row = std::clamp(static_cast<int32_t>((m_radius + d.y) / kCellSize), 0, m_side - 1);
        cell(column, row).push_back(object);
    }
}

// Counts neighbouring cells that hold anything, not objects. The grid does not wrap, so a corner
// cell has at most 3 neighbours.
int32_t AAutomaton::occupiedNeighbours(int32_t column, int32_t row) const
{
    int32_t n = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t c = column + dx;
            const int32_t r = row + dy;
            if ((dx == 0 && dy == 0) || c < 0 || r < 0 || c >= m_side || r >= m_side)
                continue;
            if (!m_cells[static_cast<size_t>(r * m_side + c)].empty())
                ++n;
        }
    }
    return n;
}

// Counts neighbouring cells that hold at least one bush, however many bushes each holds.
int32_t AAutomaton::bushNeighbours(int32_t column, int32_t row) const
{
    int32_t n = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t c = column + dx;
            const int32_t r = row + dy;
            if ((dx == 0 && dy == 0) || c < 0 || r < 0 || c >= m_side || r >= m_side)
                continue;
            const std::vector<AGameObject*>& list = m_cells[static_cast<size_t>(r * m_side + c)];
            if (std::any_of(list.begin(), list.end(),
                    [](const AGameObject* o) { return o->m_typeId == SceneryType::kBush; }))
                ++n;
        }
    }
    return n;
}

void AAutomaton::fadeCell(int32_t column, int32_t row)
{
    for (AGameObject* object : cell(column, row)) {
        // The sender is set before each message, as everywhere in this class, so every receiver
        // sees the automaton as the sender.
        m_segment->setMessageSender(this);
        object->onMessage(SceneryMessage::kFadeAway);
    }
}

void AAutomaton::stepLife(const std::string& descName)
{
    // Counts come from the cells as rebuilt before this pass. Objects spawned or faded during the
    // pass change no other cell's count until the next rebuild. An empty cell with exactly 3
    // occupied neighbours grows one object; an occupied cell with fewer than 2 or more than 3
    // neighbours fades.
    bool born = false;
    for (int32_t row = 0; row < m_side; ++row) {
        for (int32_t column = 0; column < m_side; ++column) {
            if (!inDisc(column, row))
                continue;
            const int32_t n = occupiedNeighbours(column, row);
            if (cell(column, row).empty()) {
                if (n == 3) {
                    spawnInCell(column, row, descName);
                    born = true;
                }
            } else if (n != 2 && n != 3) {
                fadeCell(column, row);
            }
        }
    }
    // A generation with no birth seeds the empty cells instead.
    if (!born)
        seed(descName);
}

void AAutomaton::step()
{
    bool grown = false;
    for (int32_t row = 0; row < m_side; ++row) {
        for (int32_t column = 0; column < m_side; ++column) {
            std::vector<AGameObject*>& list = cell(column, row);
            // Cells whose centre lies outside the disc only fade; rebuildCells can clamp rim
            // objects into them.
            if (!inDisc(column, row)) {
                fadeCell(column, row);
                continue;
            }
            if (!list.empty()) {
                // Every object in an occupied cell fades: a bush leaves a tree in its place, a
                // tree leaves a rock, and anything else leaves nothing. Only bushes and trees
                // count as growth.
                for (AGameObject* object : list) {
                    if (object->m_typeId == SceneryType::kBush) {
                        AGameObject* tree = spawnInCell(column, row, kLifeTree);
                        if (tree != nullptr && m_interval < kDormantBelow) {
                            m_segment->setMessageSender(this);
                            tree->onMessage(SceneryMessage::kDormant);
                        }
                        grown = true;
                    } else if (object->m_typeId == SceneryType::kTree) {
                        // A random percent of 10 or more gives a medium rock; lower values give a
                        // large one.
                        spawnInCell(column, row, randomPercent() >= 10.0f ? kMediumRock : kLargeRock);
                        grown = true;
                    }
                    m_segment->setMessageSender(this);
                    object->onMessage(SceneryMessage::kFadeAway);
                }
            } else if (bushNeighbours(column, row) == 2) {
                spawnInCell(column, row, kGreenBush);
                grown = true;
            }
        }
    }
    // If nothing was grown or replaced, fresh bushes are seeded.
    if (!grown)
        seed(kGreenBush);
}

void AAutomaton::seed(const std::string& descName)
{
    // Each empty cell gets an independent kSeedChance (6.5 percent) roll. Cells filled earlier in
    // this generation still look empty, and spawnInCell refuses cells outside the disc.
    for (int32_t row = 0; row < m_side; ++row) {
        for (int32_t column = 0; column < m_side; ++column) {
            if (!cell(column, row).empty())
                continue;
            if (randomPercent() < kSeedChance)
                spawnInCell(column, row, descName);
        }
    }
}

AGameObject* AAutomaton::spawnInCell(int32_t column, int32_t row, const std::string& descName)
{
    // This check guards every caller, including seed, which walks the whole square grid.
    if (!inDisc(column, row) || m_segment == nullptr)
        return nullptr;
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr)
        return nullptr;
    const float a = randomAngle();
    // Same cell-centre offset as inDisc. For cell (6,6) with halfCount 6 it is (50, 50). The point
    // is then moved 25 units in a random direction.
    const glm::vec2 offset(static_cast<float>(column - m_halfCount) * kCellSize + kCellOffset,
        static_cast<float>(row - m_halfCount) * kCellSize + kCellOffset);
    const glm::vec2 point = glm::vec2(m_position) + offset + kGrowJitter * glm::vec2(std::cos(a), std::sin(a));
    AGameObject* object = registry->createGameObjectByName(descName, point, m_segment, "");
    if (object == nullptr)
        return nullptr;
    // If the segment does not take the object, the caller gets null and counts it as nothing
    // grown.
    if (!SpecialObject::addByAgot(*m_segment, object, false))
        return nullptr;
    // The height is set from the ground at the final jittered point.
    object->setZ(m_segment->getSurfaceHeight(point));
    object->updateBounds();
    m_segment->setMessageSender(this);
    object->onMessage(SceneryMessage::kAppear);
    return object;
}

// [SECTION] Record

bool AAutomaton::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The head fills the record's common part. The four 4-byte fields at 52 through 64 end the
    // 68-byte record.
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // Offset 52 is always written as zero; deserialize reads it into m_reserved.
    SceneryRecord::store<int32_t>(record, 52, 0);
    SceneryRecord::store<int32_t>(record, 56, m_mode);
    SceneryRecord::store<float>(record, 60, m_radius);
    SceneryRecord::store<float>(record, 64, m_interval);
    return true;
}

bool AAutomaton::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    // Values are read into locals so that a rejected record leaves the automaton's own fields
    // untouched.
    const int32_t mode = SceneryRecord::load<int32_t>(record, 56);
    const float radius = SceneryRecord::load<float>(record, 60);
    const float interval = SceneryRecord::load<float>(record, 64);
    // 25600 is 256 cells of 100 units, the same cap initGrid puts on halfCount. The interval is
    // only checked for being finite.
    if (!std::isfinite(radius) || !std::isfinite(interval) || radius < 0.0f || radius > 25600.0f) {
        logError("Automaton record holds a radius or interval out of range; not read.\n");
        return false;
    }
    m_reserved = SceneryRecord::load<int32_t>(record, 52);
    // Clamped the same way as in parseExtraArg.
    m_mode = std::clamp(mode, kModeLife, kModeGrowth);
    m_radius = radius;
    m_interval = interval;
    // The grid, state machine and timer are rebuilt from the loaded values, as after
    // parseExtraArg.
    initGrid();
    return true;
}
