// APatternStones: a puzzle pattern on the ground: nodes joined by edges, each node a
// patch of pattern ground strewn with pushable pattern stones. A stone that leaves
// the patch reports to the pattern, which credits the first open node within reach;
// a node that has collected more reports than its kind needs is bashed: its ground
// lights up, the stones still on it are thrown off and lit strokes grow from it
// along its edges. When every node is bashed the pattern is solved and, after the
// gathering, hands its action script to the scene.
#pragma once

#include "core/color_grid.h"
#include "objects/object_classes.h"
#include "patterns/pattern.h"

#include <cstdint>
#include <span>
#include <vector>

class XKImageAnimation;

namespace PatternStonesRules {

constexpr int32_t kMessageRegister = 163;     // to the stones: the sender is their pattern
constexpr int32_t kMessageReport = 164;       // from a stone: it left the patch; to the stones: thrown off
constexpr float kRegisterRadius = 1000.0f;    // units around a node whose stones take the pattern
constexpr float kReportReach = 400.0f;        // a report counts for an open node this close to the stone
constexpr float kThrowRadius = 475.0f;        // units around a bashed node whose objects are thrown off
constexpr float kUnblockRadius = 375.0f;      // the cells under this disc around a node are opened
constexpr float kPathStampRadius = 25.0f;     // pattern ground along edges between path points
constexpr float kPathStampsPerUnit = 0.5f;
constexpr float kPathClearerRadius = 35.0f;
constexpr float kPathClearersPerUnit = 0.025f;
constexpr float kStrokeRadius = 25.0f;
constexpr float kStrokeStepsPerUnit = 0.5f;   // a stroke stamps every two units
constexpr int32_t kRingStamps = 100;          // stamps of a ring of ground
constexpr float kHoldDistance = 350.0f;       // units: the gathering waits for an avatar farther away
constexpr float kPaletteHeightRange = 300.0f; // units of height across the palette's rows

} // namespace PatternStonesRules

class APatternStones : public APattern {
public:
    static constexpr int32_t kClassId = kClassIdAPatternStones;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternStones() = default;
    // Gives back the animations and leaves the palette view.
    ~APatternStones() override;

    void onMessage(int32_t code) override;
    // The base arguments, then "fx": 0 or more picks a layout of the "stone" set
    // (1-based group index, 0 a group of the bag), a negative value takes the scene's
    // external layout of the pattern's own name. Then the ground, clearers and stones.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    Color getColorAtHeight(float height) const override;
    // A spark where a stone reported or a stroke stamped.
    void emitParticle(glm::vec2 point, float height) override;

    // The pattern part of the record as the base reads it, then the assets and the
    // ground of the nodes again, without clearers (the stones come back as objects
    // of their own);
    // the first update puts it on the map, sends the stones 163 and repaints the lit
    // edges.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The palette and the particle animations.
    void loadAssets();
    // Pattern ground and open cells around every node and along the edges between
    // path points; with clearers, the blockers that keep the scenery off them too.
    // A figure read back from a record makes none: its scene was cleared when it was
    // built, and what was planted there since must stay.
    void buildNodes(bool withClearers);
    // The stones of every node's fills; then every node's stones take the pattern.
    void placeStones();
    // Lights a node: its ground, the throw, its strokes; the last one solves.
    void onNodeHit(size_t nodeIndex);
    // A stroke along every edge at the node, to the edge's middle when the other end
    // is a node of its own.
    void startStrokes(size_t nodeIndex);
    // Reports a node of the kind needs (more than this many); 0 for kinds without a row.
    static float reportsNeeded(int32_t kind);

private:
    void stampNodeGround(const APatternNode& node, uint8_t kind, bool withDecals);
    void placeNodeClearers(const APatternNode& node);
    void paintBashedNode(const APatternNode& node);
    void repaintLitEdges();
    void sendToStones(int32_t code, glm::vec2 point, float radius);
    void emitGatherParticle(glm::vec2 point, float height, uint32_t color);
    uint32_t paletteColor(int32_t column, float rowFraction) const;

    XKColorGrid m_palette; // "ground_pattern_particle" inside the scene's colour scheme
    std::vector<XKImageAnimation*> m_circularAnims; // retained
    std::vector<XKImageAnimation*> m_gatherAnims;   // retained
};
