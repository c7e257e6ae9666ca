// ARabbit: the small animal that moves in bursts of hops. On its own it wanders
// between random points of the voronoi cells around it ("rest"). Touched by the
// avatar it asks to become its pet: it greets, circles its owner wherever it goes,
// eats a round bush when touched and plants a new one on the next touch, and gives
// its owner up when left far behind. Placed with a named path it guides the avatar
// along it; a complex pattern can take it as a piece ("pattern_object": single hops
// about its place); the rabbit boss hands rabbits out as bound pets that never leave.
// A dying rabbit leaves a round pink bush. Rabbits are saved in the scene cache.
//
// Set-up and the record reader run on the world loader thread while a scene is
// built, the rest on the main thread. A rabbit can also be deleted on the loader
// thread (its scene is unloaded there): its farewell to an avatar owner is then
// handed over to the main thread (AAvatar::noteFollowerGone).
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ANamedPathGroup;
class ASceneStringTable;
class XKImageAnimation;
class XKKeyValueMap;

// [SECTION] Names, codes and tunables

namespace RabbitState {
constexpr const char* kRest = "rest";
constexpr const char* kPet = "pet";
constexpr const char* kPetGreet = "pet_greet";
constexpr const char* kPetAction = "pet_action";
constexpr const char* kFollowPath = "follow_path";
constexpr const char* kPatternObject = "pattern_object";
} // namespace RabbitState

// The codes the rabbit answers beyond the avatar's and the shared animal ones.
namespace RabbitCode {
constexpr int32_t kBindAsPet = 144;     // from the rabbit boss (or the avatar): become the sender's bound pet
constexpr int32_t kPatternPiece = 162;  // from a complex pattern: hop about this place from now on
} // namespace RabbitCode

constexpr const char* kRabbitWalkAnimation = "data/animations/rabbit/walk";
constexpr const char* kRabbitSitAnimation = "data/animations/rabbit/sit";
constexpr const char* kRabbitPuffEffect = "data/particles/circular/05";
constexpr const char* kRabbitEatEffect = "data/particles/vaporize/08";
constexpr const char* kRabbitBushDescriptor = "bushround_pink";

constexpr uint32_t kRabbitRecordSize = 88;    // bytes
constexpr size_t kRabbitRecordPathName = 72;  // u32 string index of the path group's name
constexpr size_t kRabbitRecordPathIndex = 76; // u16
constexpr size_t kRabbitRecordPathNode = 78;  // u16
constexpr size_t kRabbitRecordAreaName = 80;  // u32 string index
constexpr size_t kRabbitRecordPattern = 84;   // byte: 1 in "pattern_object"
constexpr size_t kRabbitRecordAreaReached = 85; // byte

constexpr float kRabbitBaseSpeed = 190.0f;      // world units per second, times the speed factor
constexpr float kRabbitStrideLength = 190.0f;
constexpr int32_t kRabbitLandingFrame = 4;      // the walk cycle's landing frame
constexpr float kRabbitSitPause = 0.85f;        // seconds between bursts
constexpr float kRabbitSwayRate = 1.5f;         // radians of neck bend per second
constexpr float kRabbitSwayLimit = 0.31415927f;
constexpr float kRabbitSwaySettle = 0.3f;       // the last seconds of a pause: the sway eases out
constexpr float kRabbitSwayEase = 0.9f;         // bend kept per 1/60 s while easing out
constexpr float kRabbitGreetTurnShare = 0.2f;   // of the way to the owner's bearing per 1/60 s
constexpr float kRabbitRunFactor = 2.5f;
constexpr float kRabbitGuideRunFactor = 1.75f;
constexpr float kRabbitGuideSpeedFactor = 1.3f;
constexpr float kRabbitTouchReach = 160.0f;     // horizontal reach of a touch that asks to be a pet
constexpr float kRabbitTouchHeight = 100.0f;    // height difference a touch may have, either way
constexpr float kRabbitPetGiveUp = 2000.0f;     // an unbound pet left this far behind rests again
constexpr float kRabbitPetRunDistance = 350.0f;
constexpr float kRabbitPetOrbitDistance = 280.0f;
constexpr float kRabbitOrbitLead = 0.62831855f; // radians: the circling target runs a tenth of a turn ahead
constexpr float kRabbitPetSoundPeriod = 6.0f;
constexpr float kRabbitOwnerTimeout = 20.0f;    // seconds a resting rabbit still heads for a former owner
constexpr float kRabbitBushReach = 800.0f;
constexpr float kRabbitBushSearch = 2000.0f;
constexpr float kRabbitBushHeight = 100.0f;
constexpr float kRabbitActionTimeout = 16.0f;
constexpr float kRabbitMealPause = 0.25f;
constexpr float kRabbitDashTime = 1.0f;
constexpr float kRabbitGuideTick = 0.1f;         // seconds between the guide's decisions
constexpr float kRabbitGuideWaitDistance = 700.0f;
constexpr float kRabbitGuideNodeReach = 200.0f;
constexpr float kRabbitDieTime = 1.0f;
constexpr float kRabbitDiePuffPeriod = 0.1f;
constexpr float kRabbitEffectDepth = 88.0f;
constexpr float kRabbitWaterDepth = 17.0f;

class ARabbit : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdARabbit;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // The animal base, the states registered, the seek behaviour steering.
    ARabbit();
    // An owner that is not the rabbit boss hears that the pet is gone (an avatar
    // owner through its hand-over, so that its follower list changes only on the
    // main thread); then the animations, effects and bush target are given back.
    ~ARabbit() override;

    // [SECTION] Root operations

    // Codes 4, 8, 140, 142, 144, 149, 150 and 162; every code first goes to the
    // animal base, and none is handled while the rabbit dies or is dead.
    void onMessage(int32_t code) override;
    // The animal set-up, the palette, a random heading, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_path", "cv_snap" and "cv_area".
    void parseExtraArg(const XKKeyValueMap& args) override;
    // 32 a puff, 34 a freeze and 35 a vaporize particle.
    void spawnEffect(int32_t code) override;
    // After a move to another segment: no path, no bush target, the new palette and
    // the spawn point here.
    void onTransfer() override;
    // While dashing the rabbit runs through soft bodies, fading each out.
    bool canPassSoft(AGameObject* other, float dt) override;
    // While dashing small soft bodies are destroyed.
    void onTouchSmallSoft(AGameObject* other, float dt) override;

    // [SECTION] Life

    // The initialisation shared by set-up and the record reader.
    void init();
    // Guides along the segment's path group of that name (nothing when there is
    // none); with snap from the path node nearest to the rabbit.
    void startFollowPath(const std::string& name, bool snap);

    // [SECTION] Record

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] States

    void stateRest(float dt);
    void stateDieRabbit(float dt);
    void statePet(float dt);
    void statePetGreet(float dt);
    void statePetAction(float dt);
    void stateFollowPath(float dt);
    void statePatternObject(float dt);

    // The hop locomotion that ends every moving state's frame.
    void hopMove(float dt);
    void steerToTarget(float dt);
    void enterRest();
    void enterPetGreet();
    void onPetTouched();
    // The speed the rabbit steers for while it moves.
    float cruiseSpeed() const;
    bool isState(const char* name) const;

    // [SECTION] Fields

    const ANamedPathGroup* m_path = nullptr; // not owned; null: no guiding
    uint32_t m_pathIndex = 0;
    uint32_t m_pathNode = 0;
    std::string m_areaName;                  // the avatar enters it before guiding starts
    bool m_areaReached = false;
    float m_speedFactor = 1.0f;
    ShadowedAnimation m_walkAnimation;
    ShadowedAnimation m_sitAnimation;
    XKImageAnimation* m_puffEffect = nullptr; // counted reference
    XKImageAnimation* m_eatEffect = nullptr;  // counted reference
    ASteeringSeek m_seek;
    AGameObject* m_owner = nullptr;          // not retained: the avatar or the rabbit boss
    float m_petSoundTime = 0.0f;
    int32_t m_hopsLeft = 0;
    float m_pauseTime = 0.0f;                // exactly 0 while moving
    float m_swayDirection = 1.0f;
    float m_orbitAngle = 0.0f;
    float m_orbitRadius = 0.0f;
    float m_runFactor = kRabbitRunFactor;
    float m_dashTime = 0.0f;
    bool m_needsTarget = true;
    bool m_running = false;
    bool m_inPetAction = false;
    bool m_singleHops = false;
    bool m_plantNext = false;
    bool m_boundPet = false;
    AGameObject* m_bushTarget = nullptr;     // retained

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    void releaseBushTarget();
    // Sends the code to the object with the rabbit as the segment's sender.
    void sendAsSender(AGameObject* target, int32_t code);
    void plantBush();
    void eatBushesAhead();
    void emitAppearPuffs();
    // The guide's decision every 0.1 s once the avatar reached the area.
    void guideTowardsAvatar();
    // The next node of the path; false when the guiding ended.
    bool advancePathNode();

    std::vector<AGameObject*> m_found; // reused by the bush queries
};
