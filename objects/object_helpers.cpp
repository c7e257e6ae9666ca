// Shared object helpers (see object_helpers.h).
#include "objects/object_helpers.h"

#include "core/color_grid.h"
#include "core/log.h"
#include "objects/data_name.h"
#include "objects/game_object.h"
#include "objects/record_io.h"
#include "render/animation_base.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "segment/named_path.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Samples are taken at t = 0, 1/12, …, 11/12, and t = 1 is tested separately, so 13 points in all.
constexpr int32_t kCurveSamples = 12; // parameter steps of findNearestParam

using recordio::load;
using recordio::store;

float lengthSq(glm::vec2 v)
{
    return glm::dot(v, v);
}

int32_t lastPointIndex(const ANamedPath& path)
{
    // An empty point list gives 0, the same as a one-point list; getCurrentPoint then rejects
    // index 0 of the empty list.
    return path.points.empty() ? 0 : static_cast<int32_t>(path.points.size()) - 1;
}

// The loop-start path of a group, kept inside the group (the index comes from data).
uint32_t loopStartIndex(const ANamedPathGroup& group)
{
    // loopStart comes from data: zero or negative gives 0, and larger values are clamped to the
    // last path, so 7 in a group of 3 paths gives 2. Each caller here reaches it only with a
    // non-empty group.
    if (group.loopStart <= 0)
        return 0;
    return std::min(static_cast<uint32_t>(group.loopStart), static_cast<uint32_t>(group.paths.size() - 1));
}

// A name of the string table that names a resource, or null (logged) when the index
// is past the table or the name would lead out of the data folder. Index 0 gives
// the empty name: no resource.
const std::string* resourceNameAt(const ASceneStringTable& strings, uint32_t index, const char* what)
{
    const std::string* name = strings.getString(index);
    if (name == nullptr) {
        logError("Look record names %s string %u of a table of %zu.\n", what, static_cast<unsigned>(index),
            strings.size());
        return nullptr;
    }
    // The empty name means no resource, so it skips the folder check.
    if (!name->empty() && !isConfinedDataName(*name)) {
        logError("Look record names %s outside the data folder: %s\n", what, name->c_str());
        return nullptr;
    }
    return name;
}

} // namespace

// t is where p's foot falls along ab, 0 at a and 1 at b; outside that range the nearest end is
// used. For a(0,0), b(4,0), p(6,3): t = 1.5, so the result is the squared distance to b, 4 + 9 =
// 13. A zero-length segment measures to a.
float distanceSqToSegment(glm::vec2 a, glm::vec2 b, glm::vec2 p)
{
    const glm::vec2 ab = b - a;
    const float length = lengthSq(ab);
    if (length == 0.0f)
        return lengthSq(p - a);
    const float t = glm::dot(p - a, ab) / length;
    if (t < 0.0f)
        return lengthSq(p - a);
    if (t > 1.0f)
        return lengthSq(p - b);
    return lengthSq(p - (a + t * ab));
}

float distanceToSegment(glm::vec2 a, glm::vec2 b, glm::vec2 p)
{
    return std::sqrt(distanceSqToSegment(a, b, p));
}

glm::vec2 ACubicCurve::pointAt(float t) const
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    return {a.x * t3 + b.x * t2 + c.x * t + d.x, a.y * t3 + b.y * t2 + c.y * t + d.y};
}

float ACubicCurve::findNearestParam(glm::vec2 p) const
{
    // Any finite distance beats infinity, so the k = 0 sample replaces 0.5; 0.5 survives only if
    // every distance is NaN.
    float best = 0.5f;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (int32_t k = 0; k < kCurveSamples; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(kCurveSamples);
        const float distance = lengthSq(pointAt(t) - p);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = t;
        }
    }
    // The comparison is strict, so a tie keeps the earlier sample's t.
    if (lengthSq(pointAt(1.0f) - p) < bestDistance)
        best = 1.0f;
    return best;
}

void AWorldPathCursor::nextSegment()
{
    if (m_path == nullptr || m_path->paths.empty()) {
        m_finished = true;
        return;
    }
    const uint32_t count = static_cast<uint32_t>(m_path->paths.size());
    // With 3 paths and the cursor on path 1, this moves to path 2, point 0; from path 2 a looping
    // group returns to its loop start.
    if (m_segmentIndex + 1 < count) {
        ++m_segmentIndex;
        m_pointIndex = 0;
    } else if (m_path->loops) {
        m_segmentIndex = loopStartIndex(*m_path);
        m_pointIndex = 0;
    } else {
        m_finished = true;
        // The guard keeps an out-of-range segment index from being used to index the paths.
        if (m_segmentIndex < count)
            m_pointIndex = lastPointIndex(m_path->paths[m_segmentIndex]);
    }
}

void AWorldPathCursor::stepBack()
{
    // Within a path it only steps the point back; m_finished is never cleared here.
    if (m_pointIndex > 0) {
        --m_pointIndex;
        return;
    }
    if (m_path == nullptr || m_path->paths.empty())
        return;
    const uint32_t count = static_cast<uint32_t>(m_path->paths.size());
    // With 3 looping paths and loopStart 1, path 1 point 0 wraps to the last point of path 2; a
    // non-looping group stops at path 0 point 0.
    if (m_segmentIndex > loopStartIndex(*m_path) && m_segmentIndex <= count) {
        --m_segmentIndex;
    } else if (m_path->loops) {
        m_segmentIndex = count - 1;
    } else {
        m_segmentIndex = 0;
        return;
    }
    m_pointIndex = lastPointIndex(m_path->paths[m_segmentIndex]);
}

const glm::vec2* AWorldPathCursor::getCurrentPoint() const
{
    // Returns null for no path, a segment index past the paths or a negative point index.
    if (m_path == nullptr || m_segmentIndex >= m_path->paths.size() || m_pointIndex < 0)
        return nullptr;
    const std::vector<glm::vec2>& points = m_path->paths[m_segmentIndex].points;
    if (static_cast<size_t>(m_pointIndex) >= points.size())
        return nullptr;
    return &points[static_cast<size_t>(m_pointIndex)];
}

void AWorldPathCursor::advance()
{
    if (m_path == nullptr)
        return;
    ++m_pointIndex;
    const uint32_t count = static_cast<uint32_t>(m_path->paths.size());
    // Stays on the current path while the point index is still inside it. A segment index past the
    // paths only lets the point index grow, and getCurrentPoint then gives null.
    if (m_segmentIndex >= count || m_pointIndex < static_cast<int32_t>(m_path->paths[m_segmentIndex].points.size()))
        return;
    // With 3 points at index 2, the increment reaches 3, equal to the size, so the cursor moves to
    // the next path's point 0.
    if (m_segmentIndex + 1 < count) {
        ++m_segmentIndex;
        m_pointIndex = 0;
    } else if (m_path->loops) {
        m_segmentIndex = loopStartIndex(*m_path);
        m_pointIndex = 0;
    } else {
        m_finished = true;
        m_pointIndex = lastPointIndex(m_path->paths[m_segmentIndex]);
    }
}

// Each frame uses its own time when the animation has per-frame times, otherwise the uniform frame
// time. For 4 frames with times {0.1, 0.2} and frame time 0.05, the total is 0.1 + 0.2 + 0.05 +
// 0.05 = 0.4.
float sumFloatRun(const XKAnimationBase& animation)
{
    const std::vector<float>& times = animation.getFrameTimes();
    const bool useTimes = animation.hasFrameTimes();
    float total = 0.0f;
    for (int32_t i = 0; i < animation.getFrameCount(); ++i) {
        const bool inArray = useTimes && static_cast<size_t>(i) < times.size();
        total += inArray ? times[static_cast<size_t>(i)] : animation.getFrameTime();
    }
    return total;
}

void drawAnimationLayers(const XKAnimationGroup& group, int32_t frame, glm::vec2 position, float angle,
    float scale, float depthBase)
{
    group.drawFrame(frame, position, angle, scale, depthBase, nullptr);
}

// The column is the table's x and the row is the table's y plus row. For x 3, y 10, row 2 and a
// row length of 64, the offset is 12 × 64 + 3 = 771. A cell outside the grid gives null.
const uint32_t* getPaletteColor(const XKColorTable& table, int32_t row, const XKColorGrid* scheme)
{
    if (scheme == nullptr || scheme->isEmpty())
        return nullptr;
    // 64-bit sums: the table's rectangle comes from a data file.
    const int64_t y = static_cast<int64_t>(row) + table.getY();
    const int64_t x = table.getX();
    if (x < 0 || x >= scheme->width() || y < 0 || y >= scheme->height())
        return nullptr;
    return scheme->pixels() + y * scheme->rowLength() + x;
}

const uint32_t* getPaletteRow(const XKColorTable& table, int32_t row, const XKColorGrid* scheme)
{
    const uint32_t* first = getPaletteColor(table, row, scheme);
    // 64-bit sum: x + w of a file's rectangle may lie beyond the 32-bit range.
    const int64_t end = static_cast<int64_t>(table.getX()) + table.getW();
    // The whole row of w colours must fit: x 60 with w 8 ends at 68, beyond a width of 64, so the
    // result is null.
    if (first == nullptr || table.getW() <= 0 || end > scheme->width())
        return nullptr;
    return first;
}

const uint32_t* getRandomPaletteColor(const XKColorTable& table, XKRandom& random, const XKColorGrid* scheme)
{
    if (scheme == nullptr || scheme->isEmpty())
        return nullptr;
    // A height of zero or less counts as one row, so row 0. For h 5 and a draw of 17, the row is
    // 17 % 5 = 2.
    const uint32_t rows = table.getH() > 0 ? static_cast<uint32_t>(table.getH()) : 1u;
    return getPaletteColor(table, static_cast<int32_t>(random.nextUInt32() % rows), scheme);
}

bool serializeLook(const ASceneryLook& look, std::span<uint8_t> lookRecord, ASceneStringTable& strings,
    const XKResourceMgr& resources)
{
    if (lookRecord.size() < kLookRecordSize) {
        logError("Look record of %zu bytes is too short, not written.\n", lookRecord.size());
        return false;
    }
    // A missing group or table is written as index 0.
    const uint32_t groupIndex = look.staticGroup != nullptr
        ? strings.getIndex(resources.getStaticGroupName(look.staticGroup->getGroupId()))
        : 0u;
    const uint32_t tableIndex = look.colorTable != nullptr ? strings.getIndex(look.colorTable->getName()) : 0u;
    // This is checked before any store, so a refused look leaves every byte of the record
    // unwritten.
    if (tableIndex > std::numeric_limits<uint16_t>::max()) {
        logError("Colour table %s is string %u of the scene, beyond a look record's 16 bits.\n",
            look.colorTable->getName().c_str(), static_cast<unsigned>(tableIndex));
        return false;
    }
    // Layout: bytes 0–3 hold the group's string index, 4–5 the table's, and 6–7 the palette row.
    store<uint32_t>(lookRecord, 0, groupIndex);
    store<uint16_t>(lookRecord, 4, static_cast<uint16_t>(tableIndex));
    store<uint16_t>(lookRecord, 6, look.paletteRow);
    return true;
}

bool deserializeLook(ASceneryLook& look, std::span<const uint8_t> lookRecord, const ASceneStringTable& strings,
    const XKColorGrid* scheme, XKResourceMgr& resources)
{
    if (lookRecord.size() < kLookRecordSize) {
        logError("Look record of %zu bytes is too short, not read.\n", lookRecord.size());
        return false;
    }
    // Both names are checked before anything is released, so a bad record leaves the look as it
    // was.
    const std::string* groupName = resourceNameAt(strings, load<uint32_t>(lookRecord, 0), "a static group as");
    const std::string* tableName = resourceNameAt(strings, load<uint16_t>(lookRecord, 4), "a colour table as");
    if (groupName == nullptr || tableName == nullptr)
        return false;

    resources.releaseStaticGroup(look.staticGroup);
    resources.releaseColorTable(look.colorTable);
    look.staticGroup = groupName->empty() ? nullptr : resources.getStaticGroup(*groupName);
    look.colorTable = tableName->empty() ? nullptr : resources.getColorTable(*tableName);
    look.paletteRow = load<uint16_t>(lookRecord, 6);
    // The palette is recomputed for the new table and scheme; it is null without a table or when
    // the row falls outside the grid.
    look.palette = look.colorTable != nullptr ? getPaletteColor(*look.colorTable, look.paletteRow, scheme) : nullptr;
    return true;
}

bool serializePlantRecord(const AGameObject& plant, const ASceneryLook& look, const uint32_t (&values)[3],
    bool flag, std::span<uint8_t> record, ASceneStringTable& strings, const XKResourceMgr& resources)
{
    if (record.size() < kPlantRecordSize) {
        logError("Plant record of %zu bytes is too short, not written.\n", record.size());
        return false;
    }
    // The body, base and look are written in that order and the first failure stops the rest, so
    // earlier parts may already be written.
    if (!plant.serializeBody(record) || !plant.serializeBase(record, strings) ||
        !serializeLook(look, record.subspan(kLookRecordOffset, kLookRecordSize), strings, resources))
        return false;
    // The three values go at kPlantValuesOffset, +4 and +8, then the flag is stored as a 0 or 1
    // word.
    for (size_t i = 0; i < 3; ++i)
        store<uint32_t>(record, kPlantValuesOffset + 4 * i, values[i]);
    store<uint32_t>(record, kPlantFlagOffset, flag ? 1u : 0u);
    return true;
}
