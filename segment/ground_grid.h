// AGroundGrid: the ground of one 512-unit cell of a world segment: a square grid of
// height samples (height, colour row, ground kind) and the brush decals that paint
// the cell. The segment's ground queries read the samples; the set-up rasterises
// the voronoi cells into them; the decoration build lays out the decals, which the
// ground pass queues into the sprite batch every frame. The grid belongs to its
// segment and reads the segment's colour views, brush sets, generator and cells.
#pragma once

#include "core/color.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AVoronoiCell;
class AWorldSegment;
class XKImage;
class XKSpriteBatch;
struct ViewFootprint;
struct XKFrustum;

// One sample of the ground.
struct AGroundPoint {
    int16_t height = 0;    // world units
    uint8_t colorRow = 0;  // 0..31, a band of the ground colour tables; kColorRowBlockedSub marks blocked sub-scene cells
    uint8_t kind = 0;      // AGroundKind
};
static_assert(sizeof(AGroundPoint) == 4, "a ground sample is four bytes");

constexpr uint8_t kColorRowBlockedSub = 255; // blocked cells of "sub" scenes: never darkened, no brush shadows
constexpr int32_t kColorRowCount = 32;       // bands of the ground colour tables

// Ground kinds of a sample (AGroundPoint::kind). Kinds below kGroundFirstFixed may be
// painted (painting never lowers a kind); kinds from it on are never painted.
enum AGroundKind : uint8_t {
    kGroundPlain = 0,
    kGroundPath = 1,
    kGroundPattern = 2,
    kGroundPattern2 = 3,
    kGroundFirstFixed = 16,
    kGroundShore = 16,        // the shore rings of a water area
    kGroundShore2 = 17,
    kGroundWaterShallow = 18, // water of growing depth, the sample lying below the surface
    kGroundWaterMedium = 19,
    kGroundWaterDeep = 20,
};

// How far below the water surface the samples of the water kinds lie (world units).
constexpr float kWaterDepthShallow = 20.0f;
constexpr float kWaterDepthMedium = 35.0f;
constexpr float kWaterDepthDeep = 125.0f;

// Decal types (AGroundDecal::type): which brush set a decal is drawn from and
// whether it has a shadow.
enum AGroundDecalType : uint16_t {
    kDecalBeach = 0,            // beach set, other kinds
    kDecalGround = 1,           // topview
    kDecalGroundShadowed = 3,   // topview with its shadow
    kDecalSlope = 4,            // slope set (slope list)
    kDecalSlopeDeco = 8,        // slope ornament (slope list)
    kDecalPath = 16,            // path topview
    kDecalPathShadowed = 18,    // path topview with the path shadow
    kDecalPattern = 32,         // path topview on pattern ground
    kDecalPatternShadowed = 34,
    kDecalShore = 64,           // beach set, not drawn (scale 0)
    kDecalWaterShallow = 128,   // water set from here on; 128 is not drawn
    kDecalWaterMedium = 256,
    kDecalWaterDeep = 512,
};

// The eight brush image sets of a segment, in loading order.
enum AGroundBrushSet : int32_t {
    kBrushTopview = 0,
    kBrushShadow,
    kBrushSlope,
    kBrushSlopeDeco,
    kBrushPathTopview,
    kBrushPathShadow,
    kBrushBeach,
    kBrushWater,
    kBrushSetCount,
};

// The seven colour views of a segment's colour scheme, in loading order.
enum AGroundColorView : int32_t {
    kColorViewGround = 0,
    kColorViewSlope,
    kColorViewPath,
    kColorViewPattern,
    kColorViewPattern2,
    kColorViewWater,
    kColorViewWind,
    kColorViewCount,
};

// One brush image stamped on the ground.
struct AGroundDecal {
    uint16_t type = 0;   // AGroundDecalType
    uint16_t image = 0;  // index into the brush set of the type
    float x = 0.0f;
    float y = 0.0f;
    float angle = 0.0f;  // radians
    float scale = 0.0f;  // 0: not drawn
    float height = 0.0f; // of the decal, also its depth key
    uint32_t color = 0;  // RGBA, red in the lowest byte
    int16_t cosine = 0;  // cos(angle) x kDecalTrigScale
    int16_t sine = 0;
};

static_assert(sizeof(AGroundDecal) == 32, "a ground decal is stored as its 32 bytes");

// True for the decal types the builds make (AGroundDecalType).
bool isKnownDecalType(uint16_t type);

// A run of equal samples, in row order, as the scene cache stores the samples.
struct AGroundSampleRun {
    uint32_t length = 0;
    AGroundPoint sample;
};

// The built state of one grid as the scene cache keeps it: the samples (as the
// runs they are stored in: a grid's samples mostly repeat one value, so the runs
// are a small fraction of the samples' size) and every decal list the decoration
// build makes (water-area decals are not part of it: the water areas copy them in
// again when they are built).
struct AGroundGridState {
    int32_t column = 0;
    int32_t row = 0;
    float lowestHeight = 0.0f;
    float highestHeight = 0.0f;
    std::vector<AGroundSampleRun> sampleRuns; // cover the grid's samples exactly
    std::vector<AGroundDecal> groundDecals;
    std::vector<AGroundDecal> slopeDecals;
    std::vector<AGroundDecal> overlayDecals;
    std::vector<uint32_t> cliffDecals;
};

// Where the decals of a stored grid may lie (world units); a decal outside, or a
// value that is not a number, marks damaged data.
struct AGroundBounds {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

constexpr float kDecalTrigScale = 30000.0f;
constexpr int32_t kDecalsPerSide = 20;                                 // ground decals per grid side
constexpr int32_t kGroundDecalCount = kDecalsPerSide * kDecalsPerSide; // 400 per grid
constexpr float kDecalViewMargin = 30.0f;      // world units around the view a decal may stand
constexpr float kSlopeDecoViewMargin = 60.0f;
constexpr uint32_t kDecalShadowColor = 0x64282828u; // RGBA 40, 40, 40, 100
constexpr float kDecalShadowDepthOffset = 0.1f;
constexpr float kCliffDecalDepthOffset = 6.0f;
constexpr float kShadowSlopeScale = 1.2f;       // slope decals cast shadows this much larger
constexpr float kCliffDrop = 100.0f;            // a neighbour this much lower makes a cliff decal

class AGroundGrid {
public:
    AGroundGrid() = default;
    AGroundGrid(const AGroundGrid&) = delete;
    AGroundGrid& operator=(const AGroundGrid&) = delete;

    // Stores the owner, the cell position and the corner of sample (0, 0), sizes the
    // samples resolution x resolution and covers cellSize x cellSize world units.
    void init(int32_t column, int32_t row, float originX, float originY, int32_t resolution, float cellSize,
        AWorldSegment* owner);
    // Nothing when the dimensions are unchanged (the samples are kept); otherwise
    // new samples, all zero. Dimensions below 1 leave the grid without samples.
    void resize(int32_t width, int32_t height);
    // Empties the decal lists, frees the samples and forgets the owner.
    void clear();
    // The world size covered; recomputes the samples per unit.
    void setSize(float sizeX, float sizeY);

    // Lookups. Indices are truncated toward zero, then clamped into the grid; a
    // point that is not a number reads sample (0, 0). A grid without samples reads
    // height 0 and gives no sample (null).
    float getHeightAt(float x, float y) const;
    AGroundPoint* getPointAt(float x, float y);
    const AGroundPoint* getPointAt(float x, float y) const;
    float getHeightAtLocal(float localX, float localY) const;
    float getHeightAtIndex(int32_t column, int32_t row) const;
    // The sample at int(lx x per unit) + int(ly x per unit) x width, without clamping:
    // the caller keeps inside the grid.
    AGroundPoint* getPointAtLocal(float localX, float localY);
    // The colour of plain ground at the point: the ground colour table at the
    // ground noise (across) and the sample's colour band (down).
    Color getGroundColorAt(float x, float y) const;
    // Appends the decals whose position lies in the rectangle (bounds included):
    // ground, overlay, slope, then water-area decals. The caller may change them:
    // the grid counts as changed.
    void collectDecalsInRect(std::vector<AGroundDecal*>& out, float minX, float minY, float maxX, float maxY);

    // Writes the samples that the voronoi cell covers: plain ground, the cell's
    // interpolated height (truncated) and its colour row.
    void rasteriseCell(const AVoronoiCell& cell);
    // Paints the disc of samples around the point (kinds from kGroundFirstFixed on
    // untouched): plain ground is lowered by 4 first; path ground then sinks by
    // int(height - 0.15); other kinds only raise the sample's kind.
    void setKindInRadius(glm::vec2 point, float radius, uint8_t kind);
    // Paints the disc, then re-skins the ground decals strictly inside it whose
    // sample has the painted kind, drawing from the segment's generator.
    void paintKindDecals(glm::vec2 point, float radius, uint8_t kind);
    void paintPathDecals(glm::vec2 point, float radius);
    // Turns the slope decals within 60 units of the point near-black when their
    // height lies in the opening's band around `height`.
    void darkenDecalsNear(glm::vec2 point, float height);

    // Drawing, between the caller's clear and flush of the sprite batch.
    // The main ground pass: every decal the camera sees, shadows offset by `shadowOffset`.
    void drawDecals(const ViewFootprint& footprint, glm::vec2 shadowOffset) const;
    // The shadow pass: slope and cliff decals inside the view volume.
    void drawShadowDecals(const XKFrustum& volume) const;

    // Decoration (built from the segment's generator, reseeded by the caller).
    // The 20 x 20 ground decals; empties the slope, overlay and cliff decals.
    void buildDecals();
    // Overlay decals across one height step from P toward its neighbour N.
    void stampSlopeEdge(glm::vec2 p, glm::vec2 n, float diff, float heightP, float heightN, Color color);
    // Slope decals down from a wall from P toward Q.
    void stampSlopeLine(glm::vec2 p, glm::vec2 q, float drop, float top, bool oneWay);
    // Slope-bottom objects down from a wall from P toward Q.
    void placeSlopeBottomLine(glm::vec2 p, glm::vec2 q, float drop, float top, float bottom, bool oneWay);

    // The built state (samples and decals) appended to `out` as the scene cache
    // stores it; the layout is in ground_grid.cpp.
    void appendBuiltState(std::string& out) const;
    // Parses what appendBuiltState wrote for a grid of this one's position and
    // resolution. False, with `why` naming the fault, unless the bytes are exactly
    // such a state: the grid's position, 400 ground decals, known decal types,
    // numbers in bounds, sample kinds the builds make, cliff indices among the
    // ground decals. Counts are checked against the bytes
    // before anything is allocated.
    bool parseBuiltState(std::string_view bytes, const AGroundBounds& bounds, AGroundGridState& state,
        const char*& why) const;
    // Takes the stored samples (parsed for this grid).
    void restoreSamples(const AGroundGridState& state);
    // Takes the stored decals and height range in place of a decoration build; the
    // water-area decals stay.
    void restoreDecals(AGroundGridState& state);
    // True once the decoration build has laid out the ground decals.
    bool hasBuiltDecals() const { return m_groundDecals.size() == static_cast<size_t>(kGroundDecalCount); }

    // The ground a reader would build again differs from the live one once the
    // scene's objects have painted or darkened it (they do that again after every
    // load). The build and the cache reader mark the grid built when they are done
    // (forgetting any state kept before); every changing operation marks it changed
    // before it changes anything, and the first change after the grid was marked
    // built keeps the built state, as appendBuiltState writes it, so that a cache of
    // the scene can still store the ground as built. The cache reader restores the
    // stored ground and marks it built, so that only the grids the objects paint
    // keep a copy, as after a build.
    void markBuilt()
    {
        m_changedSinceBuilt = false;
        m_keptBuiltState.clear();
    }
    void markChanged();
    void keepBuiltState(std::string bytes) { m_keptBuiltState = std::move(bytes); }
    // True while the grid holds a copy of its built state (about 14 KB a grid).
    bool keepsBuiltState() const { return !m_keptBuiltState.empty(); }
    // The built state as a cache stores it: the live one while unchanged, else the
    // kept one. False when the grid changed and kept none.
    bool appendStoredState(std::string& out) const;

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    int32_t getColumn() const { return m_column; }
    int32_t getRow() const { return m_row; }
    glm::vec2 getOrigin() const { return {m_originX, m_originY}; }
    float getSamplesPerUnitX() const { return m_samplesPerUnitX; }
    float getSamplesPerUnitY() const { return m_samplesPerUnitY; }
    AGroundPoint* samples() { return m_samples.get(); }
    const AGroundPoint* samples() const { return m_samples.get(); }
    AGroundPoint& sampleAt(int32_t column, int32_t row) { return m_samples[static_cast<size_t>(row * m_width + column)]; }

    float m_lowestHeight = 0.0f;  // of the samples the decoration build met
    float m_highestHeight = 0.0f;
    float m_sizeX = 0.0f;         // world units covered
    float m_sizeY = 0.0f;
    float m_rectMinX = 0.0f;      // origin .. origin + size
    float m_rectMinY = 0.0f;
    float m_rectMaxX = 0.0f;
    float m_rectMaxY = 0.0f;
    std::vector<AGroundDecal> m_groundDecals;   // kGroundDecalCount after the decoration build
    std::vector<AGroundDecal> m_slopeDecals;    // types 4 and 8
    std::vector<AGroundDecal> m_overlayDecals;  // type 1 decals of height steps and one-way slopes
    std::vector<AGroundDecal> m_waterDecals;    // copies of the water areas' decals in the cell
    std::vector<uint32_t> m_cliffDecals;        // indices into m_groundDecals

private:
    int32_t clampColumn(float localX) const;
    // The world x of the samples of a column.
    float sampleX(int32_t column) const;
    int32_t clampRow(float localY) const;
    void paintDecalsInDisc(glm::vec2 point, float radius, uint8_t kind, bool path);
    Color bandColor(AGroundColorView view, int32_t column, int32_t colorRow, int32_t rows) const;
    // The height of the ground at a point: this grid's when it lies inside, else the
    // segment's (0 outside every grid).
    float neighbourHeight(glm::vec2 point, bool insideThisGrid) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::unique_ptr<AGroundPoint[]> m_samples;
    bool m_changedSinceBuilt = true;
    std::string m_keptBuiltState; // empty: none kept
    float m_samplesPerUnitX = 0.0f;
    float m_samplesPerUnitY = 0.0f;
    int32_t m_column = 0;
    int32_t m_row = 0;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    AWorldSegment* m_owner = nullptr;
};
