// Small operations that the object classes of several subsystems share: distances to
// line segments, the nearest point of a cubic curve piece, a walker on a named path,
// the total time of an animation's frames, picks of palette colours and object-pool
// entries on a given generator, a layered-animation draw, and the look record that
// scenery objects write into a scene cache after their record head.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "core/random.h"

class ASceneStringTable;
class XKAnimationBase;
class XKAnimationGroup;
class XKColorGrid;
class XKColorTable;
class XKResourceMgr;
class XKStaticGroup;
struct ANamedPath;
struct ANamedPathGroup;

// [SECTION] Geometry

// Squared distance from p to the segment a-b: with t = ((p - a) . (b - a)) / |b - a|^2,
// to a when t < 0, to b when t > 1, else to a + t (b - a); to a when a equals b.
float distanceSqToSegment(glm::vec2 a, glm::vec2 b, glm::vec2 p);
float distanceToSegment(glm::vec2 a, glm::vec2 b, glm::vec2 p);

// A cubic curve piece: x(t) = ax t^3 + bx t^2 + cx t + dx, y(t) likewise, t in [0, 1].
// The coefficient pairs are stored (a, b, c, d), as path curves are kept.
struct ACubicCurve {
    glm::vec2 a{0.0f};
    glm::vec2 b{0.0f};
    glm::vec2 c{0.0f};
    glm::vec2 d{0.0f};

    glm::vec2 pointAt(float t) const;
    // The parameter among t = k/12, k = 0..11, whose point is nearest to p (the
    // earliest on a tie); t = 1 wins only when the end point is strictly nearer.
    float findNearestParam(glm::vec2 p) const;
};
static_assert(sizeof(ACubicCurve) == 8 * sizeof(float), "a curve piece is eight floats");

// [SECTION] Named-path walker

// A walker's place on a named path group: the path ("segment") index and the point
// index within it. Does not own the group.
struct AWorldPathCursor {
    const ANamedPathGroup* m_path = nullptr;
    uint32_t m_segmentIndex = 0;
    int32_t m_pointIndex = 0;
    bool m_finished = false;

    // To point 0 of the next path; after the last, to point 0 of the loop-start path
    // when the group loops, else finished on the last point of the current path.
    void nextSegment();
    // One point back; from point 0 to the last point of the previous path while above
    // the loop start, of the last path when the group loops, else to path 0 and stop.
    void stepBack();
    // The point at the point index of the current path; null without a group, past
    // the group's paths or past the path's points.
    const glm::vec2* getCurrentPoint() const;
    // One point on; past the path's last point, to point 0 of the next path, of the
    // loop-start path when the group loops, else finished on the last point.
    void advance();
};

// [SECTION] Animation and colour helpers

// The total time of an animation's frames (seconds): frame i lasts its "times" entry
// when the animation has its own times and the entry exists, else the common frame
// time.
float sumFloatRun(const XKAnimationBase& animation);

// Queues every layer of the group for the frame at the position, in white: angle
// plus the layer's angle, scale times its scale, depth base plus scale times its
// depth offset (the shadow passes draw this way).
void drawAnimationLayers(const XKAnimationGroup& group, int32_t frame, glm::vec2 position, float angle,
    float scale, float depthBase);

// A random palette entry of the table in the scheme image: row (w mod the table's
// rows + the table's first row), the table's column; w is the generator's next word,
// drawn only when there is a scheme. Null without a scheme, or when the table's
// rectangle does not lie in the scheme image.
const uint32_t* getRandomPaletteColor(const XKColorTable& table, XKRandom& random, const XKColorGrid* scheme);
// The palette entry of a given row in the scheme image; null without a scheme or
// outside it.
const uint32_t* getPaletteColor(const XKColorTable& table, int32_t row, const XKColorGrid* scheme);
// The first colour of a palette row whose w colours all lie in the scheme image; null
// without a scheme, or when any of them lies outside it. The table's rectangle comes
// from a file: the bounds are computed so that no value of it can overflow them.
const uint32_t* getPaletteRow(const XKColorTable& table, int32_t row, const XKColorGrid* scheme);

// Appends `count` entries chosen with repetition, each as w mod the number of
// entries; nothing when there are none.
template <typename Entry>
void pickRandomPoolEntries(const std::vector<Entry>& entries, int32_t count, std::vector<const Entry*>& out,
    XKRandom& random)
{
    if (entries.empty())
        return;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(&entries[random.intMod(static_cast<uint32_t>(entries.size()))]);
}

// [SECTION] Scenery look record

// Written right after the record head by the static scenery classes (8 bytes,
// little-endian): the static group's name index (u32) and the colour table's name
// index (u16) in the scene's string table, then the palette row (u16).
constexpr uint32_t kLookRecordSize = 8;      // bytes
constexpr uint32_t kLookRecordOffset = 52;   // bytes into a scenery record (after the head)
// A plant's record: head, look record, three 32-bit plant values at 60, 64 and 68,
// and one byte flag widened to 32 bits at 72.
constexpr uint32_t kPlantRecordSize = 76;    // bytes
constexpr uint32_t kPlantValuesOffset = 60;
constexpr uint32_t kPlantFlagOffset = 72;

// The look of a static scenery object that its record keeps.
struct ASceneryLook {
    XKStaticGroup* staticGroup = nullptr; // an instance, held by the object
    XKColorTable* colorTable = nullptr;   // held by the object
    uint16_t paletteRow = 0;
    const uint32_t* palette = nullptr;    // the row's first colour in the segment's scheme, or null
};

// Writes the look record (at least kLookRecordSize bytes); false, logged, when the
// record is too short or a name index does not fit its field.
bool serializeLook(const ASceneryLook& look, std::span<uint8_t> lookRecord, ASceneStringTable& strings,
    const XKResourceMgr& resources);
// Reads a look record: gets the static group and the colour table by name through
// the resource manager (a name that would leave the data folder or is not in the
// string table is refused, logged), restores the palette row and points the palette
// into the scheme when there is one. Resources the look held before are given back.
bool deserializeLook(ASceneryLook& look, std::span<const uint8_t> lookRecord, const ASceneStringTable& strings,
    const XKColorGrid* scheme, XKResourceMgr& resources);

class AGameObject;
// Writes a plant's whole record (kPlantRecordSize bytes): the head of the object,
// its look, the three plant values and the flag.
bool serializePlantRecord(const AGameObject& plant, const ASceneryLook& look, const uint32_t (&values)[3],
    bool flag, std::span<uint8_t> record, ASceneStringTable& strings, const XKResourceMgr& resources);
