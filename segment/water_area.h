// AWaterArea: a connected group of water cells of a world segment. Building it
// levels the cells and their shore neighbours to one water height, chains the
// border edges into closed loops (the outermost is the shore, inner ones are
// islands), turns the shore loop into nested smoothed outlines and splines, lays
// shore decals along them, starts the shore waves, and finally the segment paints
// the water depth into the ground grids as the ground kinds 16 to 20. The area then
// lives with the segment, animating its shore waves and the ripples others start.
//
// Building draws from the segment's generator (reseeded for every area, so equal
// areas come out equal) and from the global one (the shore waves).
#pragma once

#include "objects/quad_tree_item.h"
#include "segment/ground_grid.h"
#include "segment/water_particles.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class AVoronoiCell;
struct AVoronoiEdge;
class AWorldSegment;
class XKImageAnimation;

constexpr int32_t kWaterOutlineCount = 5;  // bounds of the ground kinds 16..20
constexpr int32_t kWaveOutlineCount = 4;   // lines the shore waves run along
constexpr int32_t kShoreWaveCapacity = 256;
constexpr int32_t kSquareWaveCapacity = 8;
constexpr float kLoopJoinDistanceSq = 1e-12f;  // loop edges meet when their ends are this close (squared)
constexpr float kInsideLoopMargin = 512.0f;    // the crossing test starts this far left of the area
constexpr float kShoreWaveDepth = 4.4f;        // below the water level
constexpr float kRippleDepth = 4.6f;           // callers start ripples this far below the level

// One vertex of an outline; the normal points into the water.
struct AWaterOutlineVertex {
    float x = 0.0f;
    float y = 0.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    float bend = 0.0f;   // radians, at least 0; 0 on border vertices
    uint8_t border = 0;  // 1: from an edge on the border of the segment's cells
};

// One cubic piece of a closed spline: a3 t^3 + a2 t^2 + a1 t + a0, t in [0, 1].
struct AWaterSplinePiece {
    float a3x = 0.0f, a3y = 0.0f, a2x = 0.0f, a2y = 0.0f, a1x = 0.0f, a1y = 0.0f, a0x = 0.0f, a0y = 0.0f;

    glm::vec2 pointAt(float t) const;
    glm::vec2 directionAt(float t) const;
};

using AWaterOutline = std::vector<AWaterOutlineVertex>;
using AWaterSpline = std::vector<AWaterSplinePiece>;

class AWaterArea {
public:
    AWaterArea() = default;
    ~AWaterArea();
    AWaterArea(const AWaterArea&) = delete;
    AWaterArea& operator=(const AWaterArea&) = delete;

    // Levels, chains, outlines, decals and waves of the area. A border that does not
    // close into loops logs "couldn't connect water area edges in circle, bad." and
    // leaves the cells levelled with a zero rectangle and no outlines.
    void build(AWorldSegment& segment);
    // The base outline, outlines, wave outlines, splines, rectangle and shore decals.
    void buildOutlines();
    // One offsetting and smoothing step (offset a, noise amount b, bend amount c).
    void offsetOutline(float offset, float noiseAmount, float bendAmount, const AWaterOutline& source,
        AWaterOutline& target) const;
    // A closed cubic spline through the outline, one piece per vertex.
    static void toSpline(const AWaterOutline& outline, AWaterSpline& spline);
    // Decals along the spline, `distance` outside it. With an empty brush set (no
    // image to draw) nothing is laid.
    void placeShoreDecals(const AWaterSpline& spline, uint32_t color, float distance, float scale, float height,
        float scaleJitter, float spacing, int32_t brushImageCount, uint16_t decalType);
    void spawnShoreWaves();
    // Whether the point lies inside outline k (0..4); outline 4 answers false for a
    // shallow-only area. Islands are not considered (see isInHole).
    bool isInsideOutline(int32_t k, glm::vec2 point) const;
    // Whether the point lies on one of the area's islands.
    bool isInHole(glm::vec2 point) const;

    void update(float dt);
    void draw(const glm::vec4& viewRect) const;

    ABox m_rect;                       // zero until built
    AWorldSegment* m_segment = nullptr;
    float m_waterLevel = 0.0f;
    std::vector<AVoronoiCell*> m_cells;          // ascending by cell index once built
    std::vector<AVoronoiEdge*> m_loopEdges;      // the shore loop
    std::vector<std::vector<glm::vec2>> m_holes; // islands: corners of each inner loop
    AWaterOutline m_baseOutline;
    std::array<AWaterOutline, kWaterOutlineCount> m_outlines;
    std::array<AWaterOutline, kWaveOutlineCount> m_waveOutlines;
    std::array<AWaterSpline, kWaterOutlineCount> m_outlineSplines;
    std::array<AWaterSpline, kWaveOutlineCount> m_waveSplines;
    std::vector<AGroundDecal> m_decals;
    std::vector<XKImageAnimation*> m_shortFaders; // retained
    std::vector<XKImageAnimation*> m_longFaders;  // retained
    AShoreWaveSet m_waves;
    ARippleSet m_ripples;
    bool m_shallowOnly = false;
    bool m_squareFill = false;

private:
    bool chainLoops(const std::vector<AVoronoiEdge*>& border);
    void levelCells(std::vector<AVoronoiCell*>& changed);
};

// Crossing test of a point against a closed outline, from referenceX along its row.
bool isInsideLoop(const AWaterOutline& outline, glm::vec2 point, float referenceX);
// Even-odd test of a point against a closed polygon.
bool isInsidePolygon(const std::vector<glm::vec2>& polygon, glm::vec2 point);

// What building the water areas does to the ground's samples.
enum class AWaterKinds : int32_t {
    kPaint,  // paints the water kinds (and lowers the water's samples)
    kStored, // leaves them: the samples come from a scene cache that stores them painted
};

// Groups the segment's water cells (flag 4) into areas, appends them to `out` and
// builds each from the segment's second ground seed, leaving the segment's generator
// where it was; each area's decals join the grids it covers, and with kPaint its
// kinds are painted.
void buildWaterAreas(AWorldSegment& segment, std::vector<std::unique_ptr<AWaterArea>>& out,
    AWaterKinds kinds = AWaterKinds::kPaint);
// The graded kinds 16..20 of a normal area, and kind 19 over a square area.
void paintWaterKinds(AWorldSegment& segment, const AWaterArea& area);
void fillWaterKinds(AWorldSegment& segment, const AWaterArea& area);
// Writes a block of the kind mask into the grid (bytes of 16 or more; 18..20 also
// lower the sample) and copies the area's decals that lie in the grid.
void applyKindMap(AGroundGrid& grid, const uint8_t* kinds, int32_t stride, const AWaterArea& area);
// Copies the area's decals that lie in the grid.
void copyWaterDecals(AGroundGrid& grid, const AWaterArea& area);
// The first area whose rectangle holds the point (bounds included), or null.
AWaterArea* findWaterArea(const std::vector<std::unique_ptr<AWaterArea>>& areas, glm::vec2 point);
