// AFish: a fish that swims in schools in the middle and deep water of a room. Each
// fish swims toward a target point while keeping to its neighbours (alignment,
// cohesion, separation), darts off when touched, pushes water lilies aside, gives the
// avatar charge and speed when it swims alongside, sheds algae and bubbles, and can
// follow a named path, fading out at its end and back in at its start. A dead fish
// leaves a water lily. A move onto dry land or the shallowest water is taken back.
// Built on the animal base; it moves itself rather than through the base's chain.
#pragma once

#include "creatures/animal.h"
#include "creatures/animal_record.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class XKImageAnimation;
class XKKeyValueMap;

// [SECTION] Tunables

constexpr const char* kFishSwimGroup = "data/animations/fish/swim"; // whatever the descriptor names
constexpr const char* kFishBurstEffect = "data/particles/circular/05";
constexpr const char* kFishBubbleEffect = "data/particles/vaporize/03";
constexpr const char* kFishAlgaeEffect = "data/particles/water/algea/01";

constexpr uint32_t kFishRecordSize = 80;        // bytes
constexpr size_t kFishRecordPathName = 72;      // u32 string index, "" without a path
constexpr size_t kFishRecordPathIndex = 76;     // u16
constexpr size_t kFishRecordNodeIndex = 78;     // u16
constexpr APathCursorFields kFishPathFields{kFishRecordPathName, kFishRecordPathIndex, kFishRecordNodeIndex};

constexpr size_t kFishSchoolMax = 48;           // neighbours a fish keeps to at most
// Hits a fish's searches hold without growing: a search finds every fish (or lily)
// in its radius before the school is cut to kFishSchoolMax, and a crowded lake holds
// far more than a school.
constexpr size_t kFishFoundReserve = 512;
constexpr float kFishSwimSmoothing = 0.975f;    // share of the swim direction kept per 1/60 s
constexpr float kFishDepthShare = 0.1f;         // of the way to the swim height per 1/60 s
constexpr float kFishNeighbourRadius = 800.0f;
// World units above or below its own depth within which a fish schools with its
// neighbours: fish of one layer of water (deep water swims 90 above middle water
// over the same ground) keep to each other, the other layer's fish do not count.
constexpr float kFishSchoolDepthBand = 80.0f;
constexpr float kFishTouchRadius = 250.0f;
constexpr float kFishDartPush = 150.0f;
constexpr float kFishDartSpeed = 800.0f;        // x size factor

// The fish's states by name.
namespace FishState {
constexpr const char* kRest = "rest";
constexpr const char* kFollowPath = "follow_path";
} // namespace FishState

// Message codes the fish answers besides the shared ones.
namespace FishCode {
constexpr int32_t kTouched = 4;
constexpr int32_t kPushed = 7;       // sent to the water lilies it pushes
constexpr int32_t kAppeared = 8;
} // namespace FishCode

// One set of schooling weights: how far and how wide a fish looks for neighbours,
// and how strongly it aligns with, closes on and keeps apart from them.
struct AFishSchoolingSet {
    float viewGap;
    float viewAngle;   // radians either side of the heading
    float alignment;
    float cohesion;
    float separation;
};

class AFish : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdAFish;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AFish();
    // Gives back the animation, effects and faded colours.
    ~AFish() override;

    // [SECTION] Root operations

    // The animal body with the faded colours for the call.
    void draw() override;
    // Fish cast no shadow.
    void drawShadow() override {}
    // Nothing in "die" or "dead"; else the shared messages, then 4 (dart off from a
    // near sender) and 8 (fade in with appear particles).
    void onMessage(int32_t code) override;
    // The animal set-up, a random heading, a palette, a size class from the room's
    // generator, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_path": follow that path.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // The state, then the fade.
    void update(float dt) override;
    // 32 a burst, 34 and 35 as every animal.
    void spawnEffect(int32_t code) override;
    // Fish pass through every movable body.
    bool canPassMovable(AGameObject* /*other*/, float /*dt*/) override { return true; }

    // [SECTION] Record

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Operations

    // Tuning, states, animation, effects and colours; resting.
    void init();
    void enterRest();
    // Follows the named path from its node nearest the fish; nothing for an unknown name.
    void setPath(const std::string& groupName);
    // One swim step: neighbours, schooling, pull toward the target, turn, speed,
    // move (refused onto land), walk cycle, lilies and avatar boost, particles.
    void swim(float dt, float pullLimit, const AFishSchoolingSet& set);
    glm::vec2 computeSchooling(const AFishSchoolingSet& set) const;
    void setFade(float level);
    void restartPath();
    void emitWaterParticle();
    const std::string& pathName() const;

    // [SECTION] States

    void stateRest(float dt);
    void stateFollowPath(float dt);
    void stateFishDie(float dt);

    // [SECTION] Fields

    ShadowedAnimation m_swimAnimation;       // no shadow group
    XKAnimationCursor m_swimCursor;
    XKImageAnimation* m_burstEffect = nullptr;  // counted reference
    std::vector<XKImageAnimation*> m_bubbleEffects; // counted references
    std::vector<XKImageAnimation*> m_algaeEffects;  // counted references
    AWorldPathCursor m_pathCursor;
    std::vector<AGameObject*> m_neighbours;  // fish within 800, refreshed every 2.5 s; at most kFishSchoolMax
    glm::vec2 m_target{0.0f};
    glm::vec2 m_swimDirection{0.0f};         // smoothed desired direction (not normalised)
    float m_neighbourTime = 0.0f;
    std::vector<uint32_t> m_fishColors;      // the palette row blended toward the water colour
    float m_fade = 0.0f;                     // 0 water colour, 1 own colours
    float m_lilyTime = 0.0f;
    float m_bubbleTime = 0.0f;
    float m_sizeFactor = 1.0f;
    bool m_newTarget = true;
    bool m_restart = false;

    AStateMachine m_states;

private:
    void releaseLooks();
    // The path's node at the cursor, or null.
    const AVoronoiCell* cursorCell() const;
    glm::vec2 nodeTarget(const AVoronoiCell& cell, float share) const;

    std::vector<AGameObject*> m_found;       // reused by the searches
    uint64_t m_neighbourDeletions = 0;       // the room's deletion count when the list was made
};
