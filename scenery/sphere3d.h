// ASphere3d: the portal between world zones: six interleaved lit icosahedra turning
// above the ground with drops around their equator. Walking into its trigger or
// touching it starts an activation (the sphere shrinks, the sun swings, the picture is
// graded) and then the game flow travels to the destination zone and scene. A used
// sphere stays behind small and pulsing as the way back. With other states the same
// class is a world-select sphere of the hub: locked, open or complete by the save
// slot's progress. Spheres can also be invisible or fire by themselves.
//
// States (m_kind): 1 idle portal, 2 activating, 3 used (the way back), 4 returning,
// 5 world locked, 6 world open, 7 world activating, 8 world complete, 9 read back as 8.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"
#include "scenery/scene_effects.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class ASceneStringTable;
class XKImageAnimation;
struct XKMeshGeometry;

namespace SphereState {
constexpr int32_t kIdle = 1;
constexpr int32_t kActivating = 2;
constexpr int32_t kUsed = 3;
constexpr int32_t kReturning = 4;
constexpr int32_t kWorldLocked = 5;
constexpr int32_t kWorldOpen = 6;
constexpr int32_t kWorldActivating = 7;
constexpr int32_t kWorldComplete = 8;
constexpr int32_t kWorldCompleteRead = 9;
} // namespace SphereState

class ASphere3d : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASphere3d;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 76;     // bytes
    static constexpr float kSize = 200.0f;          // icosahedron radius
    static constexpr float kLift = 100.0f;          // centre above the ground
    static constexpr float kUsedScale = 0.25f;
    static constexpr float kCompleteScale = 0.5f;
    static constexpr float kTouchHeightBand = 150.0f;
    static constexpr float kBlockerRadius = 400.0f;
    static constexpr float kTriggerRadius = 230.0f;
    static constexpr float kAutomaticDelay = 8.0f;  // seconds after the avatar was placed
    static constexpr float kReturnTravel = 1.5f;    // seconds of the trip back
    static constexpr int32_t kParticleCount = 1024;
    static constexpr int32_t kCopies = 6;

    static constexpr int32_t kMessageOpen = 3;
    static constexpr int32_t kMessageTouch = 4;
    static constexpr int32_t kMessageWayBack = 190;
    static constexpr int32_t kMessageRegister = 240;

    ASphere3d();
    ~ASphere3d() override;

    // The root set-up, state 1, a palette row, the blocker and the trigger.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_auto", "cv_hidden", "cv_block", "cv_active", "cv_clst", "cv_wrld"; the
    // graphics, then the registration.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;
    void onMessage(int32_t code) override;
    // The state number (the map's markers and the music read it).
    int32_t getAmbienceCode() const override { return m_kind; }

    void setDestinationScene(const std::string& name) { m_destScene = name; }
    void setDestinationZone(const std::string& name) { m_destZone = name; }

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The mesh, animations and pool; with track an idle sphere joins the segment's
    // tracked objects (the world map's markers) once.
    void buildGraphics(bool track);
    // Sets the state's look for a world-select sphere by the slot's progress; an
    // open one has its trigger armed again (see armTrigger).
    void checkWorldSelect();
    // The sphere's trigger ("trigger_for_" + its name) fires again at the next
    // walk into it.
    void armTrigger();
    // The diagonal sun direction nearest to the current sun (turned a quarter first).
    void aimSun(bool quarterTurn);
    // The colour of a state.
    static Color stateColor(int32_t state);
    // The collision radius follows the scale.
    void setScale(float scale);
    // Adds the sphere to its scene's list and lets the world manager resolve it.
    void registerWithWorld();

    int32_t m_kind = SphereState::kIdle; // the state
    float m_spin = 0.0f;                 // radians about the vertical axis
    bool m_returnPlaced = false;         // the way back stands in the destination zone
    bool m_isReturn = false;             // this sphere is itself a way back
    std::string m_destScene;             // filled by the world manager
    std::string m_destZone;
    std::string m_linkedSphere;          // the sphere at the other end
    SpecialObject::APaletteRow m_colors;
    int32_t m_clusterIndex = 1;          // "cv_clst": the world-select group, 1..15
    int32_t m_worldIndex = 1;            // "cv_wrld": the world in the group, 1..15
    float m_scale = 1.0f;
    float m_sunStart = 0.0f;             // radians
    float m_sunTarget = 0.0f;
    std::unique_ptr<XKMeshGeometry> m_mesh;
    XKImageAnimation* m_flashAnimation = nullptr;           // retained
    std::array<XKImageAnimation*, 8> m_dropAnimations{};   // retained
    AParticlePool m_particles;
    float m_phase = 0.0f;                // seconds in the activation or travel
    float m_dropTimer = 0.0f;
    float m_placementTimer = 0.0f;       // paces the way-back placement
    float m_placedTime = 0.0f;           // seconds since the avatar was placed (automatic spheres)
    bool m_automatic = false;            // "cv_auto"
    bool m_hidden = false;               // "cv_hidden", or automatic
    bool m_returnTrip = false;           // set by the world manager for a "return" destination
    bool m_spawnEntry = false;           // arrivals stand at the scene's last start point
    bool m_tracked = false;              // retained by the segment's tracked list
    bool m_trackPending = false;         // read back idle: tracked at the first update

private:
    void emitDrops();
    void dropStep(float dt, float minInterval, float maxInterval);
    void shrinkAndTravel(float dt);
    void travelBack(float dt);
    void updateHidden(float dt);
    void finishActivation();
    void startActivation();
    void createTrigger();
    void releaseAnimations();
};
