// A room for the avatar's tests: the resource and shadow managers over the
// generated data set (so the avatar has its real animations), the input state the
// test writes its synthetic input into, a stand-in engine host that records the
// camera modes and screen grades, a death-hole maker that records the holes, and a
// segment with a flat ground whose ground kinds a test may paint (water).
#pragma once

#include "core/service.h"
#include "objects/avatar.h"
#include "objects/logic_object.h"
#include "objects/moving_object.h"
#include "objects/object_desc_manager.h"
#include "objects/scene_effects_host.h"
#include "platform/input_state.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/ground_grid.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "support/image_folder_fixtures.h"

#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace avatartest {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kGround = 25.0f;       // the flat ground's height
constexpr float kHalfSize = 2048.0f;   // the room is 4096 x 4096 about the origin
constexpr float kCell = 512.0f;
constexpr int32_t kResolution = 16;    // samples per cell side: 32 units apart

class FakeHost : public ASceneEffectsHost {
public:
    float getSunAngle() const override { return 0.0f; }
    void setSunAngle(float) override {}
    void setHsvGrade(float hue, float saturation, float value) override
    {
        grades.push_back({hue, saturation, value});
    }
    void setHueBlend(const Color&, float, float, float) override {}
    void setBlurAmount(float amount) override { blend = amount; }
    void resetPostEffects() override { ++resets; }
    void snapCameraToAvatar() override {}
    void setCameraMode(int32_t mode) override { modes.push_back(mode); }

    std::vector<glm::vec3> grades;
    std::vector<int32_t> modes;
    int32_t resets = 0;
    float blend = -1.0f;
};

// What the avatar asked for when a hole opened.
struct HoleRecord {
    glm::vec2 centre;
    float halfSide, radius, duration;
    bool restores, takesGround;
    size_t objectCount;
    AGameObject* victim;
};

inline std::vector<HoleRecord>& recordedHoles()
{
    static std::vector<HoleRecord> holes;
    return holes;
}

class HoleStandIn : public ALogicObject {};

inline ALogicObject* recordHole(AWorldSegment& /*segment*/, const AAvatarDeathHole& hole)
{
    recordedHoles().push_back({hole.centre, hole.halfSide, hole.radius, hole.duration, hole.restores,
        hole.takesGround, hole.objects != nullptr ? hole.objects->size() : 0u, hole.victim});
    return new HoleStandIn();
}

// An object that records what it is sent and answers requests with `answer`.
template <typename Base>
class Recorder : public Base {
public:
    Recorder(uint16_t typeId, glm::vec3 at, float radius = 20.0f, ACollisionKind kind = kStatic)
    {
        this->m_typeId = typeId;
        this->m_body.radius = radius;
        this->m_body.height = 60.0f;
        this->m_body.kind = kind;
        this->m_aabbRadius = radius;
        this->setPosition(at);
    }
    void onMessage(int32_t code) override
    {
        codes.push_back(code);
        senders.push_back(this->m_segment != nullptr ? this->m_segment->getMessageSender() : nullptr);
    }
    void applyImpulse(float strength, glm::vec2 direction) override
    {
        impulses.push_back(strength);
        impulseDirection = direction;
    }
    int32_t count(int32_t code) const
    {
        int32_t n = 0;
        for (int32_t c : codes)
            n += c == code ? 1 : 0;
        return n;
    }
    std::vector<int32_t> codes;
    std::vector<AGameObject*> senders;
    std::vector<float> impulses;
    glm::vec2 impulseDirection{0.0f};
};

using Thing = Recorder<AGameObject>;
using Animal = Recorder<AMovingObject>;

// The six image layers, defined before any segment loads its own animations.
struct Layers {
    explicit Layers(XKResourceMgr& resources)
    {
        fixtures::defineEngineLayers(resources);
    }
};

class Rig {
public:
    explicit Rig(bool withAnimations = true)
        : host(static_cast<FakeHost&>(ASceneEffectsHost::install(std::make_unique<FakeHost>())))
    {
        segment.setRect({-kHalfSize, -kHalfSize, kHalfSize, kHalfSize});
        const int32_t cells = static_cast<int32_t>(2.0f * kHalfSize / kCell);
        segmenttest::fillFlatGround(segment, cells, cells, kCell, kResolution, kGround);
        segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png");
        recordedHoles().clear();
        previousMaker = setDeathHoleMaker(recordHole);
        avatar.retain(); // the engine root's reference
        avatar.setup();
        if (withAnimations)
            avatar.loadEffects(1);
        else
            avatar.respawn(true);
        segment.placeAvatar(&avatar);
        place({0.0f, 0.0f});
        avatar.m_heading = 0.0f;
        avatar.m_targetHeading = 0.0f;
        avatar.m_inputDir = {1.0f, 0.0f};
    }
    ~Rig()
    {
        // The partners go back to the segment, which deletes them with itself.
        avatar.releaseMount(false);
        avatar.releaseJumpCarrier();
        avatar.releaseFollowers();
        setDeathHoleMaker(previousMaker);
        recordedHoles().clear();
        ASceneEffectsHost::destroy();
        avatar.release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void place(glm::vec2 at)
    {
        avatar.setPosition({at.x, at.y, segment.getGroundHeight(at)});
        segment.m_quadTree.updateObject(&avatar);
    }

    // Paints the ground kind of every sample within the rectangle (water: 18..20).
    void paintKind(glm::vec4 rect, uint8_t kind)
    {
        for (float y = rect.y; y <= rect.w; y += kCell / kResolution) {
            for (float x = rect.x; x <= rect.z; x += kCell / kResolution) {
                if (AGroundPoint* p = segment.getGroundPoint(x, y))
                    p->kind = kind;
            }
        }
    }

    void stick(float x, float y, bool run = false)
    {
        input->m_axisX = x;
        input->m_axisY = y;
        input->m_runHeld = run;
    }

    // The segment's frame (it updates the avatar) n times.
    void run(int32_t frames, float dt = kDt)
    {
        for (int32_t i = 0; i < frames; ++i)
            segment.update(dt);
    }
    // Until the predicate holds or the frames run out; the frames taken.
    int32_t runUntil(const std::function<bool()>& done, int32_t maxFrames = 2000, float dt = kDt)
    {
        int32_t n = 0;
        while (!done() && n < maxFrames) {
            segment.update(dt);
            ++n;
        }
        return n;
    }

    void send(AGameObject& to, int32_t code, AGameObject* sender, float value = 0.0f)
    {
        segment.setMessageSender(sender);
        segment.m_messageValue = value;
        to.onMessage(code);
        segment.setMessageSender(nullptr);
        segment.m_messageValue = 0.0f;
    }

    // A recorder added to the segment's dynamic list (the segment owns it).
    template <typename T>
    T* add(T* object)
    {
        object->m_agot = kAgotDynamic;
        segment.addDynamicObject(object, true);
        return object;
    }

    XKServiceScope<XKInputState> input;
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<XKShadowMgr> shadows;
    Layers layers{*resources};
    FakeHost& host;
    AAvatar avatar; // outlives the segment, as in the game: the segment takes it out of its tree
    AWorldSegment segment{4711};
    ADeathHoleMaker previousMaker = nullptr;
};

} // namespace avatartest
