// Ground decoration of a world segment (see ground_grid.h and world_segment.h):
// the 400 brush decals of every ground grid, the overlay decals across height
// steps, the slope decals and the invisible slope-bottom objects below every wall,
// and the recolouring near one-way slopes. Every draw comes from the segment's own
// generator, reseeded with the ground seed, so a scene decorates the same way
// whether it is built from its level file or read back from its cache.
#include "segment/ground_grid.h"

#include "core/color.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "render/image_set.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Maps a 32-bit word onto [0, 1): the largest word, 4294967295, gives 4294967295 / 4294967296,
// just under 1.
constexpr double kWordScale = 1.0 / 4294967296.0;
constexpr double kTwoPi = 6.283185307179586;
// Used in sin(kPi * t) for the one-way bulges, which are 0 at t = 0 and largest at t = 0.5.
constexpr float kPi = 3.14159265358979f;
constexpr float kEdgeStepLow = 30.0f;       // height steps between decal points that get overlay decals
constexpr float kEdgeStepHigh = 100.0f;
constexpr float kEdgeStepSpacing = 15.0f;   // world units of height per overlay decal
// Colour factor for plain cells whose drop to a neighbour exceeds kCliffDrop, skipped in vis
// scenes and on the blocked colour row.
constexpr float kCliffDarkening = 0.8f;
constexpr float kShadowedTypePercent = 20.0f;
constexpr float kAccentPercent = 3.0f;
constexpr float kSlopeDropSpacing = 35.0f;  // world units of drop per slope decal
constexpr float kSlopeLineStop = 30.000002f; // ground this far below the top (and above the line) ends a line
// Chance per slope step of an extra ornament decal on the same spot, drawn whether or not it is
// placed.
constexpr float kOrnamentPercent = 5.0f;
constexpr float kOneWayOverlayPercent = 30.0f;
constexpr float kWallStepLength = 18.0f;    // world units along a wall per slope line
constexpr float kWallPush = 18.0f;          // the wall's corners pushed outward
// Peak outward push of a one-way wall's far points in the decal pass: kOneWayBulge * sin(kPi * t),
// so 35 at t = 0.5.
constexpr float kOneWayBulge = 35.0f;
// Per-line bulge of the three extra slope-bottom lines on one-way walls, giving peaks of 10, 20
// and 30 at the wall's middle.
constexpr float kOneWayBottomBulge = 10.0f;
// Half-side of the square around a one-way edge's midpoint whose decals may be recoloured; the
// recolour chance falls with distance inside it.
constexpr float kOneWayRecolourReach = 200.0f;
// A slope-bottom line of span length L gets max(1, L / 30) objects: a 95-unit span gives 3.
constexpr float kSlopeBottomSpacing = 30.0f;
constexpr float kSlopeBottomRadius = 15.3f;
constexpr float kSlopeBottomShare = 0.65f;  // share of a line's reach the bottoms stand on

double unit(uint32_t word)
{
    return static_cast<double>(word) * kWordScale;
}

float percentOf(uint32_t word)
{
    return static_cast<float>(unit(word) * 100.0);
}

float angleOf(uint32_t word)
{
    return static_cast<float>(unit(word) * kTwoPi);
}

// Picks an image by word modulo the set's image count, or 0 when the set is null or empty, so
// there is no division by zero.
uint16_t imageIndex(uint32_t word, const XKImageSet* set)
{
    const uint32_t count = set != nullptr ? static_cast<uint32_t>(set->getImageCount()) : 0u;
    return static_cast<uint16_t>(count > 0 ? word % count : 0u);
}

// Stores the angle as fixed-point cosine and sine scaled by kDecalTrigScale, truncated toward
// zero; every decal is passed here after its angle is final.
void setTrig(AGroundDecal& decal)
{
    decal.cosine = static_cast<int16_t>(std::cos(decal.angle) * kDecalTrigScale);
    decal.sine = static_cast<int16_t>(std::sin(decal.angle) * kDecalTrigScale);
}

// Scales only r, g and b, leaving any other field of the colour as it was; callers here pass
// factors of at most 0.8.
Color scaled(Color color, float factor)
{
    color.r = static_cast<uint8_t>(static_cast<float>(color.r) * factor);
    color.g = static_cast<uint8_t>(static_cast<float>(color.g) * factor);
    color.b = static_cast<uint8_t>(static_cast<float>(color.b) * factor);
    return color;
}

// A vector of length 1e-8 or less comes back unchanged, so a zero vector stays zero instead of
// being divided by zero.
glm::vec2 unitOr(glm::vec2 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 1e-8f ? v / length : v;
}

// Snaps a colour row onto the table: rows * colorRow / 32, truncated, then divided by rows. With
// rows = 20 and colorRow = 3, 1.875 truncates to 1, giving 0.05. With rows = 0 or fewer it returns
// 0, so there is no division by zero.
float bandOf(int32_t rows, uint8_t colorRow)
{
    if (rows <= 0)
        return 0.0f;
    return static_cast<float>(static_cast<int32_t>(static_cast<float>(rows) * 0.03125f * static_cast<float>(colorRow))) /
        static_cast<float>(rows);
}

// Slope-line constants shared by the decals and the bottoms.
struct ASlopeLineShape {
    // Number of steps along the line; decals and stop tests are made for steps 1 through count - 1
    // only.
    int32_t count;
    float row;   // slope-table row (0..1)
    float reach; // how far down the line runs, in multiples of Q - P
};

// Draws nothing from the generator, so the decal pass and the slope-bottom pass get the same shape
// for the same p, drop, oneWay and density. count is max(3, |drop| / 35), so a drop of -140 gives
// 4 and -70 gives 3. c is 4 for density 4 or less, 2 at density 5 and 0 from 6. With m =
// min(count, c + 8), the reach is (0.3w + 0.5) * m * 1.1 + 1.
ASlopeLineShape slopeLineShape(glm::vec2 p, float drop, bool oneWay, float density)
{
    const int32_t count = std::max(3, static_cast<int32_t>(std::fabs(drop) / kSlopeDropSpacing));
    const float c = std::clamp(4.0f - (density - 4.0f) * 2.0f, 0.0f, 4.0f);
    const float m = std::min(static_cast<float>(count), c + 8.0f);
    float w = fractalNoise(2.0f * p.x, 2.0f * p.y);
    const float row = std::clamp(w * 0.3f + 0.5f, 0.0f, 1.0f);
    // One-way lines replace the noise only for the reach, after row has used it: w = 0.2 gives
    // 0.616m + 1, so 3.464 for m = 4.
    if (oneWay)
        w = 0.2f;
    return {count, row, (w * 0.3f + 0.5f) * m * 1.1f + 1.0f};
}

// Calls visit(cell, edge) for every wall edge that falls to a lower neighbour, in
// the graph's order of cells and edges.
template <typename Visit>
void forEachDownhillWall(AVoronoiGraph& graph, Visit visit)
{
    for (AVoronoiCell& cell : graph.getCells()) {
        for (AVoronoiEdge& edge : cell.m_edges) {
            if (!edge.isWall())
                continue;
            // A wall without a neighbour counts as having height 0. Equal heights are skipped, so
            // only strict drops are visited; the third argument passed to visit is that lower
            // height.
            const float neighbourHeight = edge.m_neighbour != nullptr ? edge.m_neighbour->m_height : 0.0f;
            if (neighbourHeight < cell.m_height)
                visit(cell, edge, neighbourHeight);
        }
    }
}

// The steps along a wall edge: t = k / n for k = 0, 1, ... while k < n, with n =
// max(2, length / kWallStepLength).
template <typename Step>
void forEachWallStep(const AVoronoiCell& cell, const AVoronoiEdge& edge, Step step)
{
    const float length = std::sqrt(edge.m_direction.x * edge.m_direction.x + edge.m_direction.y * edge.m_direction.y);
    // Steps run while k < n: n = 2 gives t = 0 and 0.5, and a 50-unit edge gives n ≈ 2.78 and t =
    // 0, 0.36, 0.72. t never reaches 1, so the end corner is never stepped.
    const float n = std::max(2.0f, length / kWallStepLength);
    const glm::vec2 a = unitOr(edge.m_start - cell.m_centre);
    const glm::vec2 b = unitOr(edge.m_end - cell.m_centre);
    // Each corner is pushed 18 units outward along its direction from the cell centre; q runs
    // along this pushed edge while p runs along the real one.
    const glm::vec2 pushedA = edge.m_start + kWallPush * a;
    const glm::vec2 pushedB = edge.m_end + kWallPush * b;
    // The normalised mean of the two corner directions, passed to each step for the one-way
    // bulges.
    const glm::vec2 middle = unitOr((a + b) * 0.5f);
    for (int32_t k = 0; static_cast<float>(k) < n; ++k) {
        const float t = static_cast<float>(k) / n;
        const glm::vec2 p = edge.m_start + (edge.m_end - edge.m_start) * t;
        const glm::vec2 q = pushedA + (pushedB - pushedA) * t;
        step(t, p, q, middle);
    }
}

} // namespace

// [SECTION] Ground decals

float AGroundGrid::neighbourHeight(glm::vec2 point, bool insideThisGrid) const
{
    // Points inside this grid read its own height samples; points past its border ask the segment,
    // so steps across grid borders are still seen.
    return insideThisGrid ? getHeightAt(point.x, point.y) : m_owner->getGroundHeight(point.x, point.y);
}

// Every draw made here comes from the owner's shared generator, and buildAfterLoad continues with
// the same generator for the wall decals. Adding, removing or reordering any draw therefore
// changes every later decal of the scene. m_changedSinceBuilt is set even when the early return is
// taken.
void AGroundGrid::buildDecals()
{
    m_changedSinceBuilt = true;
    if (m_owner == nullptr || !m_samples)
        return;
    XKRandom& random = m_owner->m_random;
    const XKImageSet* topview = m_owner->getBrushSet(kBrushTopview);
    const XKImageSet* pathTopview = m_owner->getBrushSet(kBrushPathTopview);
    const XKImageSet* water = m_owner->getBrushSet(kBrushWater);
    const XKColorGrid& groundTable = m_owner->getColorView(kColorViewGround);
    const XKColorGrid& waterTable = m_owner->getColorView(kColorViewWater);
    const int32_t rows = groundTable.height();
    const bool vis = (m_owner->m_flags & kSceneFlagVis) != 0;

    // Every decal slot is reset to defaults before refilling, and the three extra decal lists are
    // emptied.
    m_groundDecals.assign(kGroundDecalCount, AGroundDecal{});
    m_slopeDecals.clear();
    m_overlayDecals.clear();
    m_cliffDecals.clear();
    // Starts at the largest float so that any sample's height replaces it.
    m_lowestHeight = std::numeric_limits<float>::max();
    m_highestHeight = std::numeric_limits<float>::min();

    // Both axes use the spacing taken from m_sizeX; each decal starts at its cell's centre and is
    // then jittered by up to 5 units each way.
    const float g = m_sizeX / static_cast<float>(kDecalsPerSide);
    const float half = g / 2.0f;
    const int32_t last = kDecalsPerSide - 1;
    for (int32_t i = 0; i < kDecalsPerSide; ++i) {
        for (int32_t j = 0; j < kDecalsPerSide; ++j) {
            AGroundDecal& decal = m_groundDecals[static_cast<size_t>(i * kDecalsPerSide + j)];
            const float jx = static_cast<float>(unit(random.nextUInt32()) * 10.0 - 5.0);
            const float jy = static_cast<float>(unit(random.nextUInt32()) * 10.0 - 5.0);
            const float localX = static_cast<float>(j) * g + half + jx;
            const float localY = static_cast<float>(i) * g + half + jy;
            decal.x = m_originX + localX;
            decal.y = m_originY + localY;
            // The height sample is read at the jittered local position, clamped into the grid and
            // indexed row-major with m_width.
            const AGroundPoint& sample = m_samples[static_cast<size_t>(clampRow(localY) * m_width + clampColumn(localX))];
            const float height = static_cast<float>(sample.height);
            const uint8_t row = sample.colorRow;
            if (height < m_lowestHeight)
                m_lowestHeight = height;
            if (height > m_highestHeight)
                m_highestHeight = height;

            // The else-if below depends on the order of the kinds: every kind up to
            // kGroundPattern2 after plain is path or pattern, and anything above it is shore,
            // water or beach.
            if (sample.kind == kGroundPlain) {
                Color color = groundTable.sampleNormalized(fractalNoise01(decal.x, decal.y), bandOf(rows, row));
                // The neighbour tests use the unjittered cell centre, so neighbours are exactly g
                // apart.
                const glm::vec2 p{m_originX + static_cast<float>(j) * g + half,
                    m_originY + static_cast<float>(i) * g + half};
                const float e = getHeightAt(p.x, p.y);
                const glm::vec2 leftPoint{p.x - g, p.y};
                const glm::vec2 upPoint{p.x, p.y - g};
                const float left = neighbourHeight(leftPoint, j != 0);
                const float right = neighbourHeight({p.x + g, p.y}, j < last);
                const float up = neighbourHeight(upPoint, i != 0);
                const float down = neighbourHeight({p.x, p.y + g}, i < last);
                // Counts as an edge when the neighbour differs by more than 30 and at most 100 in
                // either direction. With e = 100, a neighbour at 150 or at 0 qualifies, but one at
                // 130 or at -1 does not.
                const auto isEdge = [e](float n) {
                    const float d = n - e;
                    return (d >= -kEdgeStepHigh && d < -kEdgeStepLow) || (d > kEdgeStepLow && d <= kEdgeStepHigh);
                };
                // Only the left and upper neighbours are stamped, so each adjacent pair is looked
                // at only from its right or lower member. stampSlopeEdge draws from the same
                // generator before this decal's own draws below.
                if (isEdge(left))
                    stampSlopeEdge(p, leftPoint, left - e, e, left, color);
                if (isEdge(up))
                    stampSlopeEdge(p, upPoint, up - e, e, up, color);
                // All four sides count toward the cliff test; the cell index goes into
                // m_cliffDecals even when darkening is skipped.
                if (e - left > kCliffDrop || e - right > kCliffDrop || e - up > kCliffDrop || e - down > kCliffDrop) {
                    if (!vis && row != kColorRowBlockedSub)
                        color = scaled(color, kCliffDarkening);
                    m_cliffDecals.push_back(static_cast<uint32_t>(i * kDecalsPerSide + j));
                }
                // These five draws are made in this order whatever the outcome: a jitters the
                // height by ±3, b picks the image, c the angle and d a scale from 0.8 to 1.2.
                const uint32_t a = random.nextUInt32();
                const uint32_t b = random.nextUInt32();
                const uint32_t c = random.nextUInt32();
                const uint32_t d = random.nextUInt32();
                const uint32_t typeWord = random.nextUInt32();
                // A 20% chance of the shadowed type, except in vis scenes or on the blocked row;
                // typeWord is drawn either way.
                decal.type = percentOf(typeWord) < kShadowedTypePercent && !vis && row != kColorRowBlockedSub
                    ? kDecalGroundShadowed
                    : kDecalGround;
                decal.image = imageIndex(b, topview);
                decal.angle = angleOf(c);
                decal.scale = static_cast<float>(0.8 + unit(d) * 0.4);
                decal.height = static_cast<float>(height + unit(a) * 6.0 - 3.0);
                decal.color = color.packed();
            } else if (sample.kind <= kGroundPattern2) {
                const AGroundColorView view = sample.kind == kGroundPath ? kColorViewPath
                    : sample.kind == kGroundPattern                      ? kColorViewPattern
                                                                         : kColorViewPattern2;
                const XKColorGrid& table = m_owner->getColorView(view);
                // Each percent() call uses a draw. An accent (3%) forces the shadowed type and
                // picks a column from 1 to width - 1: with width 5 that is word % 4 + 1. Tables
                // narrower than 3 use column 1 and make no extra draw, so the draw count depends
                // on the table width.
                bool shadowed = random.percent() < kShadowedTypePercent;
                int32_t column = 0;
                if (random.percent() < kAccentPercent) {
                    shadowed = true;
                    column = table.width() < 3 ? 1
                                               : static_cast<int32_t>(
                                                     random.nextUInt32() % static_cast<uint32_t>(table.width() - 1)) +
                            1;
                }
                // Drawn before b, c and d even though the colour needs no draw; a gives the ±1
                // height jitter.
                const uint32_t a = random.nextUInt32();
                const Color color = table.sampleColumn(column, bandOf(rows, row));
                const uint32_t b = random.nextUInt32();
                const uint32_t c = random.nextUInt32();
                const uint32_t d = random.nextUInt32();
                if (sample.kind == kGroundPath)
                    decal.type = shadowed ? kDecalPathShadowed : kDecalPath;
                else
                    decal.type = shadowed ? kDecalPatternShadowed : kDecalPattern;
                // Path and pattern decals both take their image from the path topview set.
                decal.image = imageIndex(b, pathTopview);
                decal.angle = angleOf(c);
                decal.scale = static_cast<float>(0.8 + unit(d) * 0.4);
                decal.height = static_cast<float>(height + unit(a) * 2.0 - 1.0);
                decal.color = color.packed();
            } else {
                // Water kinds use three draws each: b and c here, and a after the switch. Shore
                // and shallow kinds keep scale 0 and colour 0.
                const uint32_t b = random.nextUInt32();
                const uint32_t c = random.nextUInt32();
                decal.image = imageIndex(b, water);
                decal.angle = angleOf(c);
                decal.scale = 0.0f;
                decal.color = 0;
                switch (sample.kind) {
                case kGroundShore:
                    decal.type = kDecalShore;
                    decal.height = height - 4.0f;
                    break;
                case kGroundShore2:
                    decal.type = kDecalShore;
                    decal.height = height - 4.3f;
                    break;
                case kGroundWaterShallow:
                    decal.type = kDecalWaterShallow;
                    decal.height = height + 15.0f;
                    break;
                case kGroundWaterMedium:
                    decal.type = kDecalWaterMedium;
                    decal.height = height + 29.5f;
                    decal.scale = 1.0f;
                    decal.color = waterTable.getColorAt(3, 0).packed();
                    break;
                case kGroundWaterDeep:
                    decal.type = kDecalWaterDeep;
                    decal.height = height + 120.0f;
                    decal.scale = 1.0f;
                    decal.color = waterTable.getColorAt(4, 0).packed();
                    break;
                // Any other kind here becomes beach at the sample height with scale 1.
                default:
                    decal.type = kDecalBeach;
                    decal.height = height;
                    decal.scale = 1.0f;
                    break;
                }
                const uint32_t a = random.nextUInt32();
                // Every water-kind decal gets a last jitter of ±0.1 on its final height.
                decal.height = static_cast<float>(decal.height + unit(a) * 0.2 - 0.1);
            }
            setTrig(decal);
        }
    }
}

// count is |diff| / 15 truncated, and decals are made for i = 1 to count - 1. A diff of 50 gives
// count 3 and decals at t = 1/3 and 2/3; below 30 there are none, and no draws are made. The walk
// always starts at the higher of the two points and steps downward: with diff = -50 and heightP =
// 200, the heights are about 183.3 and 166.7.
void AGroundGrid::stampSlopeEdge(glm::vec2 p, glm::vec2 n, float diff, float heightP, float heightN, Color color)
{
    m_changedSinceBuilt = true;
    const int32_t count = static_cast<int32_t>(std::fabs(diff) / kEdgeStepSpacing);
    if (count < 2)
        return;
    XKRandom& random = m_owner->m_random;
    const XKImageSet* topview = m_owner->getBrushSet(kBrushTopview);
    const bool fromP = diff <= 0.0f;
    const glm::vec2 from = fromP ? p : n;
    const glm::vec2 to = fromP ? n : p;
    const float base = fromP ? heightP : heightN;
    const float step = fromP ? diff : -diff;
    // Positions advance by t * k while heights advance by t, so the decals' spread along from-to
    // varies with the noise while their heights stay evenly spaced.
    const float k = fractalNoise01(from.x, from.y) * 2.0f;
    for (int32_t i = 1; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count);
        // Each decal uses six draws, including a shade of 0.65 to 0.8 of the cell colour.
        const uint32_t a = random.nextUInt32();
        const Color shade = scaled(color, static_cast<float>(0.65 + unit(a) * 0.15));
        const float jitterAngle = angleOf(random.nextUInt32());
        const float jitterRadius = static_cast<float>(unit(random.nextUInt32()) * 5.0);
        const uint32_t d = random.nextUInt32();
        const uint32_t e = random.nextUInt32();
        const uint32_t f = random.nextUInt32();
        AGroundDecal decal;
        decal.type = kDecalGround;
        decal.image = imageIndex(e, topview);
        const glm::vec2 at = from + (to - from) * (t * k) +
            glm::vec2(std::cos(jitterAngle), std::sin(jitterAngle)) * jitterRadius;
        decal.x = at.x;
        decal.y = at.y;
        decal.angle = angleOf(d);
        decal.scale = static_cast<float>(0.8 + unit(f) * 0.4);
        decal.height = base + t * step;
        decal.color = shade.packed();
        setTrig(decal);
        m_overlayDecals.push_back(decal);
    }
}

// Heights fall from top by t * drop; with top 300 and drop -140 (count 4) they are 265, 230 and
// 195. Positions run from p toward q scaled by shape.reach, so a line can pass well beyond q.
// Extra draws for ornaments and, on one-way lines, overlays follow each step.
void AGroundGrid::stampSlopeLine(glm::vec2 p, glm::vec2 q, float drop, float top, bool oneWay)
{
    m_changedSinceBuilt = true;
    XKRandom& random = m_owner->m_random;
    const ASlopeLineShape shape = slopeLineShape(p, drop, oneWay, m_owner->m_voronoiDensity);
    const XKColorGrid& slopeTable = m_owner->getColorView(kColorViewSlope);
    const XKImageSet* slope = m_owner->getBrushSet(kBrushSlope);
    const XKImageSet* deco = m_owner->getBrushSet(kBrushSlopeDeco);
    const XKImageSet* topview = m_owner->getBrushSet(kBrushTopview);
    for (int32_t i = 1; i < shape.count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(shape.count);
        const float h = top + t * drop;
        const uint32_t a = random.nextUInt32();
        // The colour column is t scaled by 0.8 to 1.2 and clamped to [0, 1]; the row comes from
        // the shape's noise.
        Color color = slopeTable.sampleNormalized(
            std::clamp(static_cast<float>((0.8 + unit(a) * 0.4) * static_cast<double>(t)), 0.0f, 1.0f), shape.row);
        glm::vec2 x = p + (q - p) * (t * shape.reach);
        const float ground = m_owner->getGroundHeight(x.x, x.y);
        // The whole line ends at the first step whose ground is more than 30 below the top yet
        // above that step's height. Draw a has already been made by then.
        if (ground < top - kSlopeLineStop && ground > h)
            return;
        // The jitter is applied after the stop test, so placeSlopeBottomLine can repeat the same
        // test on the same unjittered points.
        const float jitterAngle = angleOf(random.nextUInt32());
        const float jitterRadius = static_cast<float>(unit(random.nextUInt32()) * 5.0);
        x += glm::vec2(std::cos(jitterAngle), std::sin(jitterAngle)) * jitterRadius;

        AGroundDecal decal;
        decal.type = kDecalSlope;
        decal.x = x.x;
        decal.y = x.y;
        decal.image = imageIndex(random.nextUInt32(), slope);
        decal.angle = angleOf(random.nextUInt32());
        decal.scale = static_cast<float>(0.8 + unit(random.nextUInt32()) * 0.4);
        decal.height = h;
        if (oneWay) {
            Color groundColor = m_owner->getGroundColor(x);
            lightenColor(groundColor, 0.0f, 0.0f, 0.0f);
            // The blend weight is clamp(1 - 1.2t, 0, 1): 0.7 at t = 0.25, and 0 from about t =
            // 0.83 onward.
            color = blendColorYiq(color, groundColor, std::clamp(1.0f - 1.2f * t, 0.0f, 1.0f));
        }
        decal.color = color.packed();
        setTrig(decal);
        m_slopeDecals.push_back(decal);

        if (percentOf(random.nextUInt32()) < kOrnamentPercent) {
            AGroundDecal ornament;
            ornament.type = kDecalSlopeDeco;
            ornament.x = x.x;
            ornament.y = x.y;
            ornament.image = imageIndex(random.nextUInt32(), deco);
            ornament.angle = angleOf(random.nextUInt32());
            ornament.scale = static_cast<float>(0.8 + unit(random.nextUInt32()) * 0.3);
            ornament.height = h - 0.1f;
            ornament.color = color.packed();
            setTrig(ornament);
            m_slopeDecals.push_back(ornament);
        }
        // The overlay draw is only made on one-way lines, because of the && short-circuit.
        if (oneWay && percentOf(random.nextUInt32()) < kOneWayOverlayPercent) {
            AGroundDecal overlay;
            overlay.type = kDecalGround;
            overlay.x = x.x;
            overlay.y = x.y;
            overlay.image = imageIndex(random.nextUInt32(), topview);
            overlay.angle = angleOf(random.nextUInt32());
            overlay.scale = random.floatRange(0.9f, 1.1f);
            overlay.color = blendColorYiq(m_owner->getGroundColor(x), kColorWhite, 0.3f).packed();
            // drop / count is negative, so this sits half a step back up the slope: a drop of -140
            // over 4 steps gives h + 17.5.
            overlay.height = h - (drop / static_cast<float>(shape.count)) * 0.5f;
            setTrig(overlay);
            m_overlayDecals.push_back(overlay);
        }
    }
}

// Uses the same shape and stop test as stampSlopeLine, but at unjittered points and without
// drawing from the generator. The line ends at 0.65 of the reach, or 0.65 of the distance of the
// first stopping step. With reach 3.464 the default end is at about p + 2.25 (q - p).
void AGroundGrid::placeSlopeBottomLine(glm::vec2 p, glm::vec2 q, float drop, float top, float bottom, bool oneWay)
{
    AObjectDescManager* descs = AObjectDescManager::instance();
    if (descs == nullptr || m_owner == nullptr)
        return;
    const ASlopeLineShape shape = slopeLineShape(p, drop, oneWay, m_owner->m_voronoiDensity);
    glm::vec2 end = p + (q - p) * (kSlopeBottomShare * shape.reach);
    for (int32_t i = 1; i < shape.count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(shape.count);
        const glm::vec2 x = p + (q - p) * (t * shape.reach);
        const float ground = m_owner->getGroundHeight(x.x, x.y);
        if (ground < top - kSlopeLineStop && ground > top + t * drop) {
            end = p + (q - p) * (t * kSlopeBottomShare * shape.reach);
            break;
        }
    }
    const glm::vec2 span = end - p;
    // Pieces sit at j / pieces along the span for j = 1 to pieces, so none stands at p and the
    // last one is at the end point.
    const int32_t pieces =
        std::max(1, static_cast<int32_t>(std::sqrt(span.x * span.x + span.y * span.y) / kSlopeBottomSpacing));
    const AGameObjectDesc* desc = descs->getObjectDesc("slope_bottom");
    for (int32_t j = 1; j <= pieces; ++j) {
        const glm::vec2 at = p + span * (static_cast<float>(j) / static_cast<float>(pieces));
        AGameObject* piece = descs->createGameObject(desc, at, m_owner, "");
        // A failed creation stops this line; pieces already added stay.
        if (piece == nullptr)
            return;
        piece->m_body.radius = kSlopeBottomRadius;
        piece->m_aabbRadius = std::max(piece->m_aabbRadius, kSlopeBottomRadius);
        piece->setPosition({at.x, at.y, bottom});
        // Only the last piece of each line is requested to run once after load.
        if (j == pieces)
            m_owner->requestRunOncePostLoad(piece);
        m_owner->addStaticObject(piece, true);
    }
}

// [SECTION] The segment's decoration passes

void AWorldSegment::buildAfterLoad()
{
    // Saving the generator state and seeding with the ground seed makes every draw below depend
    // only on the seed. The order is all grids' base decals, in m_groundGrids order, then walls in
    // graph order; changing that order changes the result.
    m_random.pushState();
    m_random.seed(m_groundSeed);
    for (const std::unique_ptr<AGroundGrid>& grid : m_groundGrids)
        grid->buildDecals();
    std::vector<AGroundGrid*> grids;
    std::vector<AGroundDecal*> decals;
    const XKColorGrid& slopeTable = getColorView(kColorViewSlope);
    // drop is always negative, since only walls falling to a lower neighbour are visited.
    forEachDownhillWall(m_voronoiGraph, [&](const AVoronoiCell& cell, const AVoronoiEdge& edge, float low) {
        const float drop = low - cell.m_height;
        const bool oneWay = (edge.m_flags & kEdgeFlagOneWay) != 0;
        forEachWallStep(cell, edge, [&](float t, glm::vec2 p, glm::vec2 q, glm::vec2 middle) {
            if (oneWay)
                q += middle * (kOneWayBulge * std::sin(kPi * t));
            // A line is stamped into the grid holding its start p, even where its decals run past
            // that grid.
            if (AGroundGrid* grid = getGroundGridAt(p.x, p.y))
                grid->stampSlopeLine(p, q, drop, cell.m_height, oneWay);
        });
        if (!oneWay)
            return;
        const glm::vec2 m = edge.m_midpoint;
        grids.clear();
        getGroundGridsInRect(ABox{m.x - kOneWayRecolourReach, m.y - kOneWayRecolourReach,
                                 m.x + kOneWayRecolourReach, m.y + kOneWayRecolourReach},
            grids);
        for (AGroundGrid* grid : grids) {
            decals.clear();
            grid->collectDecalsInRect(decals, m.x - kOneWayRecolourReach, m.y - kOneWayRecolourReach,
                m.x + kOneWayRecolourReach, m.y + kOneWayRecolourReach);
            for (AGroundDecal* decal : decals) {
                const glm::vec2 d{decal->x - m.x, decal->y - m.y};
                // Only decals strictly on the side the edge normal points to are considered; the
                // negated test also rejects NaN.
                if (!(edge.m_normal.x * d.x + edge.m_normal.y * d.y > 0.0f))
                    continue;
                // The chance falls with distance: 1.0 at the midpoint, 0.65 at 100, 0.3 at 200 and
                // about 0.01 at the square's corners. A draw is made for every decal that passes
                // the normal test.
                const float f = (1.0f - std::sqrt(d.x * d.x + d.y * d.y) * 0.005f) * 0.7f + 0.3f;
                if (!(m_random.percent() < f * 100.0f))
                    continue;
                const float v = std::clamp(fractalNoise(2.0f * decal->x, 2.0f * decal->y) * 0.3f + 0.5f, 0.0f, 1.0f);
                Color c = slopeTable.sampleNormalized(0.0f, v);
                c = blendColorYiq(c, kColorWhite, 0.2f);
                // The new colour is slope column 0 on a noise row, blended 0.2 toward white, then
                // blended with the old colour by f * 0.5.
                decal->color = blendColorYiq(c, Color::fromPacked(decal->color), f * 0.5f).packed();
            }
        }
    });
    m_random.popState();
    // The ground is now what building it again gives; what objects paint from here
    // on they paint again after every load.
    for (const std::unique_ptr<AGroundGrid>& grid : m_groundGrids)
        grid->markBuilt();
}

void AWorldSegment::placeSlopeBottoms()
{
    // Brackets the placement with the same seed and saved state as buildAfterLoad. It walks the
    // same walls and steps, but the main line uses the unbulged q.
    m_random.pushState();
    m_random.seed(m_groundSeed);
    forEachDownhillWall(m_voronoiGraph, [&](const AVoronoiCell& cell, const AVoronoiEdge& edge, float low) {
        const float drop = low - cell.m_height;
        const bool oneWay = (edge.m_flags & kEdgeFlagOneWay) != 0;
        forEachWallStep(cell, edge, [&](float t, glm::vec2 p, glm::vec2 q, glm::vec2 middle) {
            AGroundGrid* grid = getGroundGridAt(p.x, p.y);
            if (grid == nullptr)
                return;
            grid->placeSlopeBottomLine(p, q, drop, cell.m_height, low, oneWay);
            if (!oneWay)
                return;
            // The three extra lines push q by 10, 20 and 30 times sin(kPi * t); at t = 0 this is
            // 0, so there they repeat the main line exactly.
            const float s = kOneWayBottomBulge * std::sin(kPi * t);
            for (int32_t extra = 1; extra <= 3; ++extra)
                grid->placeSlopeBottomLine(p, q + middle * (s * static_cast<float>(extra)), drop, cell.m_height, low,
                    true);
        });
    });
    m_random.popState();
}
