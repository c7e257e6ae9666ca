// APatternDestroy: a puzzle pattern whose paths are lined with breakable pattern
// ferns. Ferns stand in rows along every edge between two path points (the fern
// edges); edges with a target node at an end carry none (the lead edges). Each
// destroyed fern clears a strip of path ground across its place, throws up particles
// that grow with the heat of quick destruction, gives the avatar charge and speed
// and, when the avatar broke it, sends out a shock ring that breaks the ferns near
// it. An edge whose ferns are all gone is complete: it glows, its end points light
// up and lines grow along the lead edges toward targets of kind 1. When every fern
// edge is complete the pattern is solved and, after the gathering, hands its action
// script to the scene. The ferns are saved as objects of their own; the pattern links
// them again on its first update after a set-up or a load.
#pragma once

#include "core/color.h"
#include "core/color_grid.h"
#include "objects/object_classes.h"
#include "patterns/pattern.h"

#include <cstdint>
#include <span>
#include <vector>

class XKImageAnimation;

namespace PatternDestroyRules {

constexpr int32_t kMessageFernDestroyed = 165; // from a fern the avatar broke; as a request: the fern takes the pattern
constexpr int32_t kMessageFernCleared = 166;   // from a fern a ring broke; to everything a ring reaches
constexpr uint16_t kTypePatternFern = 110;
constexpr float kHeatPerReport = 7.0f;         // heat sizes the bursts: spread and lift in units
constexpr float kMaxHeat = 150.0f;
constexpr float kHeatFall = 75.0f;             // per second
constexpr float kChargePerFern = 1.0f;         // avatar stamina per broken fern
constexpr float kBoostPerFern = 20.0f;         // avatar speed boost per broken fern, units per second
constexpr float kRingMaxRadius = 110.0f;       // units
constexpr float kRingGrowth = 300.0f;          // units per second
constexpr float kRingInterval = 0.1f;          // seconds between two broadcasts of a ring
constexpr float kMinFernSize = 5.0f;           // units: the least spacing radius of the row
constexpr float kRowClearerRadius = 90.0f;     // a clearer at every second fern
constexpr float kLinkBoxFactor = 0.52f;        // of the edge length: half the box searched round the middle
constexpr float kLinkDistance = 0.01f;         // units off the edge that still count as on it
constexpr float kStripRadius = 45.0f;          // stamps of the path strip and of the lead lines
constexpr float kLeadStepsPerUnit = 0.5f;
constexpr float kGlowTime = 0.75f;             // seconds a completed edge glows
constexpr float kGlowChancePercent = 20.0f;    // per frame and glowing edge
constexpr float kGlowParticlesPerUnit = 0.05f;
constexpr float kGlowSpread = 50.0f;           // units at the end of the glow
constexpr float kCompleteParticlesPerUnit = 0.08f;
constexpr float kHoldDistance = 500.0f;        // units: the gathering waits for an avatar farther away
constexpr float kPaletteHeightRange = 300.0f;  // units of height across the palette's rows
constexpr int32_t kLeadTargetKind = 1;         // lead lines grow only toward targets of this kind

} // namespace PatternDestroyRules

// The ferns on one edge of the figure.
struct APatternEdgeGroup {
    std::vector<AGameObject*> objects; // not owned: the ferns are objects of the scene
    std::vector<bool> destroyed;       // one per object
    float glowTimer = 0.0f;            // seconds of glow left
    bool complete = false;
    bool lead = false;                 // a target at an end: no ferns
};

// A shock ring round a fern the avatar broke.
struct APatternRing {
    float x = 0.0f;
    float y = 0.0f;
    float maxRadius = PatternDestroyRules::kRingMaxRadius;
    float radius = 0.0f;
    float timer = 0.0f; // seconds since the last broadcast
};

class APatternDestroy : public APattern {
public:
    static constexpr int32_t kClassId = kClassIdAPatternDestroy;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternDestroy();
    // Gives back the animations and leaves the palette view.
    ~APatternDestroy() override;

    // 165 and 166: a fern report (the fern is the message sender).
    void onMessage(int32_t code) override;
    // The base arguments, then "fx": 0 or more picks a layout of the "destroy" set
    // (1-based group index, 0 a group of the bag), a negative value takes the scene's
    // external layout of the pattern's own name. Then the ferns and their clearers.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    Color getColorAtHeight(float height) const override;
    // A burst particle where a fern broke or a lead line stamps.
    void emitParticle(glm::vec2 point, float height) override;
    // A glow particle of the given colour.
    virtual void emitTintedParticle(glm::vec2 point, float height, Color color);

    // The pattern part of the record as the base reads it, then the assets; the
    // first update puts it on the map and links the saved ferns again.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The palette and the particle animations.
    void loadAssets();
    // Rows of ferns along every fern edge, a clearer at every second one.
    void placeDestroyObjects();
    // The groups: every fern edge takes the ferns lying on it (they take the pattern
    // as theirs); a fern edge that holds none counts as complete, with a log line;
    // ferns already hidden are replayed without effects. A figure whose fern edges
    // are then all complete is solved, unless it was already.
    void linkObjects();
    // A fern is gone: its bit on every edge that holds it, the path strip across it
    // and, when that was an edge's last fern, the edge completes.
    void onObjectDestroyed(AGameObject* object, bool withEffects);
    // The edge glows (with effects), lights both its ends and counts; the last fern
    // edge lights every node and, with effects, solves the pattern.
    void completeEdge(size_t edgeIndex, bool withEffects);
    // Once every fern edge is complete: every node lights (with effects, those not
    // lit yet) and, with effects, an unsolved pattern is solved.
    void completeFigure(bool withEffects);
    // The node lights on the map; its lead edges complete and grow toward targets.
    void lightNode(size_t nodeIndex);

    bool isLeadEdge(const APatternEdge& edge) const;

    float m_heat = 0.0f;
    std::vector<APatternEdgeGroup> m_groups; // one per edge once linked
    std::vector<APatternRing> m_rings;

private:
    // One particle of the effect animations, lifted 0 to 50 above the depth.
    void spawnEffectParticle(glm::vec2 point, float depth, Color color);
    void paintStrip(const AGameObject& object, glm::vec2 direction, bool withEffects);
    void updateGlow(const APatternEdge& edge, APatternEdgeGroup& group, float dt);
    void updateRings(float dt);
    void emitGatherParticles();
    void forgetDeletedObjects();
    uint32_t paletteColor(int32_t column, float rowFraction) const;
    AGameObject* firstObject(const APatternEdgeGroup& group) const;

    XKColorGrid m_palette; // "ground_pattern_particle" inside the scene's colour scheme
    std::vector<XKImageAnimation*> m_effectAnims; // retained
    std::vector<XKImageAnimation*> m_gatherAnims; // retained
    uint64_t m_linkedDeletions = 0; // the scene's deletion count when the groups were checked
};
