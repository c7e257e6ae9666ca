// AGate: a placed portal, a ring of 35 rocks that circle the gate's centre and drip
// liquid. The avatar within 100 units is carried to the partner gate of the same scene,
// or the scene change is handed to the game flow, which loads the destination scene and
// places the avatar at the linked gate there. Cool-downs keep an arriving avatar from
// being sent straight back; a gate opened under the avatar pushes it out first.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ASceneStringTable;
class XKImageAnimation;

class AGate : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAGate;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 72;       // bytes
    static constexpr int32_t kRingRockCount = 35;
    static constexpr float kTriggerRadius = 100.0f;   // units from the centre
    static constexpr float kReleaseRadius = 160.0f;   // a cool-down ends only beyond this
    static constexpr float kPushRadius = 180.0f;      // a push-away ends beyond this
    static constexpr float kLandingDistance = 120.0f; // beside the partner
    static constexpr float kLandingHeightBand = 80.0f;
    static constexpr int32_t kLandingTries = 64;      // directions tried before landing on the partner
    static constexpr int32_t kParticleCount = 256;

    // Message codes.
    static constexpr int32_t kMessageAppear = 8;
    static constexpr int32_t kMessageRegister = 240;
    static constexpr int32_t kMessageArrival = 241;   // arrival cool-down
    static constexpr int32_t kMessageOpen = 242;      // opened at run time under the avatar
    static constexpr int32_t kMessageDismount = 132;  // to the avatar before a teleport
    static constexpr int32_t kMessageFollowers = 150; // to the avatar after a teleport

    AGate();
    // Forgets the ring (the segment owns the rocks) and gives back the animation.
    ~AGate() override;

    // The root set-up, type id 4202, flag 0x400, the ring of rocks and the drops.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_dest": the destination kind; then the gate registers with its scene.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    void draw() override;
    void onMessage(int32_t code) override;
    // A gate as the sender becomes the partner, whatever the code; always true.
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;
    // After a cache read: finds the ring rocks and the partner by name. Always done.
    bool postLoadUpdate(float dt) override;

    void setDestinationScene(const std::string& name);
    void setDestinationGate(const std::string& name) { m_destGate = name; }

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The ring radius at an age for rock i: wobbles about 40 and grows from 0 in the
    // first second.
    static float ringRadius(float age, int32_t index);
    // Adds the gate to its segment's gate list and lets the world manager choose its
    // destination (with reload the destination scene is also queued for loading).
    void registerWithWorld(bool reload);

    AGate* m_partner = nullptr;        // not owned; null for a gate that leads out of the scene
    std::string m_destKind = "normal"; // "cv_dest"
    std::string m_destScene;           // the scene behind the gate; empty until resolved
    std::string m_destGate;            // the gate there at which the avatar arrives
    float m_age = 0.0f;                // seconds since set-up or the last message 242
    float m_coolDown = 0.0f;           // seconds
    std::vector<AGameObject*> m_ringRocks; // not owned
    std::string m_partnerName;         // from a record, resolved after loading
    AParticlePool m_particles;
    XKImageAnimation* m_liquidAnimation = nullptr; // retained
    std::string m_pendingRingNames;    // ":"-joined, from a record
    bool m_pendingFixUp = false;
    bool m_coolingDown = false;
    bool m_pushingAway = false;

private:
    void loadParticles();
    void moveRing(float dt);
    void emitDrops();
    void teleportAvatar();
};
