// APatternWater: a puzzle pattern of floating water-lily flowers, laid out from one
// of the scene's own layouts (named after the pattern) on a pond. A flower stands at
// every node; the player lights the flowers by touching them and keeps them glowing
// with ripples. A flower that has glowed long and brightly enough reports; when every
// registered flower is ready at once, every node lights up on the map, the flowers
// lock lit and the pattern is solved and, after the gathering, hands its action
// script to the scene. The flowers are saved as objects of their own; the pattern
// claims them again on its first update after a set-up or a load.
#pragma once

#include "core/color.h"
#include "core/color_grid.h"
#include "objects/object_classes.h"
#include "patterns/pattern.h"

#include <cstdint>
#include <span>
#include <vector>

class AWaterLilyFlower;
class XKImageAnimation;

namespace PatternWaterRules {

constexpr int32_t kMessageFlower = 171;       // to a flower: take the sender as pattern; from it: ready
constexpr int32_t kMessageFlowersLock = 172;  // to the flowers: stay lit for good
constexpr uint16_t kTypeFlower = 151;
constexpr float kClaimHalfSize = 50.0f;       // units: the square round a node whose flowers are claimed
constexpr float kWhiteShare = 0.2f;           // the gathering colours move this far toward white
constexpr float kHoldDistance = 500.0f;       // units: the gathering waits for an avatar farther away
constexpr float kPaletteHeightRange = 300.0f; // units of height across the palette's rows
constexpr const char* kFlowerDescriptor = "waterlily_flower";

} // namespace PatternWaterRules

class APatternWater : public APattern {
public:
    static constexpr int32_t kClassId = kClassIdAPatternWater;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternWater() = default;
    // Gives back the animations and leaves the palette view.
    ~APatternWater() override;

    // 171: a flower reports that it is ready (only while not solved).
    void onMessage(int32_t code) override;
    // The base arguments, then the scene's layout of the pattern's own name and a
    // flower at every node.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    // 171 registers the sender as a flower of the pattern: true when it is new, false
    // when it is listed already. Any other code is accepted and changes nothing.
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;
    Color getColorAtHeight(float height) const override;
    // An effect particle (the pattern has no strokes, so only callers outside use it).
    void emitParticle(glm::vec2 point, float height) override;

    // The pattern part of the record as the base reads it, then the assets; the
    // first update puts it on the map and claims the saved flowers again.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The palette and the particle animations.
    void loadAssets();
    // A "waterlily_flower" at every node, added to the scene at once.
    void placeFlowers();
    // Every flower whose home lies within the square round a node takes the
    // pattern and registers, wherever it has drifted.
    void claimFlowers();
    // The node lights on the map with its edges; the last one solves the pattern.
    void activateNode(size_t nodeIndex);
    // Locked, or lit long and brightly enough.
    static bool isFlowerReady(const AWaterLilyFlower& flower);

    std::vector<AWaterLilyFlower*> m_flowers; // registered, each once; not owned

private:
    void forgetDeletedFlowers();
    void emitGatherParticles();
    uint32_t paletteColor(int32_t column, float rowFraction) const;
    uint32_t gatherColor(float rowFraction) const;

    XKColorGrid m_palette; // "water_pattern_particle" inside the scene's colour scheme
    std::vector<XKImageAnimation*> m_effectAnims; // retained
    std::vector<XKImageAnimation*> m_gatherAnims; // retained
    uint64_t m_checkedDeletions = 0; // the scene's deletion count when the flowers were checked
};
