// ASubEntrance: the way from a room into a sub-room (a cave or a secret room) and back.
// A closed one is an opening in a cliff: at placement it moves to the nearest fitting
// cliff edge in its direction and on its first update carves the opening into the
// ground; liquid runs down the cliff. A free one is a hole in open ground with liquid
// rising from it, optionally guarded by a pattern tree. The avatar stepping onto
// either asks the game flow to change scene; the world generator picks the scene
// from the destination kind.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>

class ASceneStringTable;
class XKImageAnimation;

class ASubEntrance : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASubEntrance;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 88;   // bytes
    static constexpr int32_t kParticleCount = 256;
    static constexpr float kArrivalCoolDown = 0.4f; // seconds after message 243
    static constexpr float kHeightBand = 50.0f;   // the avatar's height must lie within this
    static constexpr float kReleaseMargin = 10.0f; // a cool-down ends only beyond radius + this
    static constexpr float kSearchBack = 600.0f;  // the cliff search line, behind and ahead
    static constexpr float kSearchAhead = 2000.0f;
    static constexpr float kSearchHalfSize = 800.0f; // wall edges inside this square are looked at
    static constexpr float kShortEdge = 200.0f;   // shorter cliff edges try their neighbours

    static constexpr int32_t kMessageRegister = 240;
    static constexpr int32_t kMessageArrival = 243;

    ASubEntrance();
    // Gives back the particles and the animation; the guard is the segment's.
    ~ASubEntrance() override;

    // The root set-up, type id 4203 and the particles.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The keys, the guard or the cliff placement, then the registration.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    void draw() override;
    void onMessage(int32_t code) override;
    // 1 for a free one or a "secret" one (the map's marker and the music), else 0.
    int32_t getAmbienceCode() const override;

    void setDestinationScene(const std::string& name) { m_destScene = name; }
    void setLinkName(const std::string& name) { m_entryName = name; }

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The depth of the opening at a point for a cliff height: grows with the height and
    // with a sparse voronoi, varied by the ground noise.
    float openingDepth(glm::vec2 p, float height) const;
    // The search direction of "se_dir" turned like the room (swapped or flipped axes).
    glm::vec2 searchDirection() const;
    // Moves a closed sub-entrance to the nearest fitting cliff edge; false (nothing
    // moved) when no edge fits.
    bool placeAtCliff();
    // Adds the sub-entrance to its scene and lets the world manager resolve its scene.
    void registerWithWorld();

    std::string m_destKind;       // "se_dest": "secret", "sub", "none" or empty (back to the parent)
    std::string m_entryName;      // "se_entr": the link name the arrival asks for
    std::string m_destScene;      // filled by the world generator
    std::string m_guardName;      // the guard made on a free one
    glm::vec2 m_wall{0.0f};       // foot of the cliff; the own position until placed
    float m_direction = 0.0f;     // "se_dir", radians in [-pi, pi]: out of the cliff when placed
    float m_wallHeight = 0.0f;    // height step at the cliff edge; 0 without an edge
    bool m_free = false;          // "se_free": a hole in open ground
    bool m_guarded = false;       // "se_obj"
    float m_coolDown = 0.0f;      // seconds
    AParticlePool m_particles;
    XKImageAnimation* m_liquidAnimation = nullptr; // retained
    AGameObject* m_guard = nullptr; // not owned; found again by name after a cache read
    bool m_coolingDown = false;
    bool m_firstUpdatePending = false;

private:
    void loadParticles();
    void firstUpdate();
    void emitRising();
    void emitRunning();
    void checkExit(float dt);
    void makeGuard();
};
