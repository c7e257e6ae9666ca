// AAutomaton: an invisible object that runs a cellular automaton on the scenery around
// it. A square grid of 100-unit cells lies over a disc of the configured radius; at a
// fixed interval the nearby scenery is sorted into the cells and one generation runs:
// mode 0 is a life game growing thorny trees, mode 1 a growth cycle in which green
// bushes spread, bushes turn into trees and trees into rocks. It never moves, draws
// nothing and ignores every message.
#pragma once

#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "objects/state_machine.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ASceneStringTable;

class AAutomaton : public AMovingObject {
public:
    static constexpr int32_t kClassId = kClassIdAAutomaton;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 68;     // bytes
    static constexpr float kCellSize = 100.0f;      // units
    static constexpr float kCellOffset = 50.0f;     // a cell centre from its corner
    static constexpr float kDefaultRadius = 600.0f;
    static constexpr float kSeedChance = 6.5f;      // percent of the empty cells
    static constexpr float kGrowJitter = 25.0f;     // units from the cell centre
    static constexpr float kDormantBelow = 0.5f;    // step intervals below this make new trees dormant
    static constexpr uint32_t kExcludedFlags = 0x62Bu; // removed, hidden, first pass, landing blocker, no fade, kept

    static constexpr int32_t kModeLife = 0;
    static constexpr int32_t kModeGrowth = 1;

    AAutomaton();
    ~AAutomaton() override;

    // The root set-up, then type id 4097.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "aty" (mode), "rad" (radius), "uti" (interval), then the grid.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // The state machine, then the box and body on the position, re-filed.
    void update(float dt) override;
    void draw() override {}
    void drawShadow() override {}
    void onMessage(int32_t /*code*/) override {}

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The step interval selected by "uti": 0 (or missing) 0.7 s, 2 1.1 s, 3 0.3 s,
    // anything else 0.9 s.
    static float intervalFor(int32_t selector);
    void initGrid();
    void rebuildCells();
    // One generation of the life game growing `descName`.
    void stepLife(const std::string& descName);
    // One generation of the growth cycle.
    void step();
    void seed(const std::string& descName);
    // Grows the descriptor in the cell; null outside the disc or when nothing is made.
    AGameObject* spawnInCell(int32_t column, int32_t row, const std::string& descName);
    // Whether the centre of the cell lies within the radius.
    bool inDisc(int32_t column, int32_t row) const;
    std::vector<AGameObject*>& cell(int32_t column, int32_t row)
    {
        return m_cells[static_cast<size_t>(row * m_side + column)];
    }

    int32_t m_mode = kModeLife;
    float m_radius = kDefaultRadius;
    float m_interval = 0.7f; // seconds between generations
    float m_timer = 0.0f;
    float m_activeRadius = kDefaultRadius;
    float m_activeRadiusSquared = kDefaultRadius * kDefaultRadius;
    int32_t m_halfCount = 0;
    int32_t m_side = 0;
    int32_t m_reserved = 0;
    std::unique_ptr<AStateMachine> m_machine;
    std::vector<std::vector<AGameObject*>> m_cells; // row-major, non-owning

private:
    void rest(float dt);
    int32_t occupiedNeighbours(int32_t column, int32_t row) const;
    int32_t bushNeighbours(int32_t column, int32_t row) const;
    void fadeCell(int32_t column, int32_t row);

    std::vector<AGameObject*> m_nearby; // scratch of the rebuild, reserved once
};
