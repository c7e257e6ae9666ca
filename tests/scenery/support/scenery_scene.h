// A scene for scenery tests: the process's resource manager and descriptor registry
// over the generated data set, a segment with a flat ground and a colour scheme,
// and a stand-in for the avatar and the animals that records what it is sent.
#pragma once

#include "core/service.h"
#include "objects/game_object.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "support/image_folder_fixtures.h"

#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scenerytest {

constexpr float kGroundHeight = 25.0f;
constexpr const char* kColorScheme = "data/colors/00_schemes/afternoon_sunny.png";

// Records the messages and requests it gets; answers requests with `answer`.
class Recorder : public AGameObject {
public:
    explicit Recorder(uint16_t typeId, glm::vec2 at = glm::vec2(0.0f))
    {
        m_typeId = typeId;
        m_position = glm::vec3(at, kGroundHeight);
        m_body.x = at.x;
        m_body.y = at.y;
        m_body.z = kGroundHeight;
        m_body.radius = 10.0f;
        m_body.height = 50.0f;
        m_aabbRadius = 10.0f;
        updateBox();
    }
    void onMessage(int32_t code) override { messages.push_back(code); }
    bool request(AGameObject* sender, int32_t code, int32_t /*argument*/ = 0) override
    {
        requests.push_back(code);
        lastRequester = sender;
        return answer;
    }
    void updateBox()
    {
        m_box = {m_position.x - m_aabbRadius, m_position.y - m_aabbRadius, m_position.x + m_aabbRadius,
            m_position.y + m_aabbRadius};
    }

    std::vector<int32_t> messages;
    std::vector<int32_t> requests;
    AGameObject* lastRequester = nullptr;
    bool answer = false;
};

class Scene {
public:
    Scene()
    {
        fixtures::defineEngineLayers(*resources);
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 2, kGroundHeight);
        segment.loadGroundColors(kColorScheme);
    }

    // An object of the descriptor at the point, added to its list at once.
    template <typename T = AGameObject>
    T* make(const std::string& desc, glm::vec2 at, const std::string& name = "")
    {
        AGameObject* object = registry->createGameObjectByName(desc, at, &segment, name);
        EXPECT_NE(object, nullptr) << desc;
        if (object == nullptr)
            return nullptr;
        segment.addObject(object, true);
        T* typed = dynamic_cast<T*>(object);
        EXPECT_NE(typed, nullptr) << desc;
        return typed;
    }

    // Sends a message with the sender set as the segment's message sender.
    void send(AGameObject& to, int32_t code, AGameObject* sender)
    {
        segment.setMessageSender(sender);
        to.onMessage(code);
        segment.setMessageSender(nullptr);
    }

    bool onPostLoadList(const AGameObject* object) const
    {
        for (const AGameObject* o : segment.m_postLoadRequests) {
            if (o == object)
                return true;
        }
        for (const AGameObject* o : segment.m_pendingPostLoad) {
            if (o == object)
                return true;
        }
        return false;
    }

    bool onRunOnceList(const AGameObject* object) const
    {
        for (const AGameObject* o : segment.m_runOncePostLoad) {
            if (o == object)
                return true;
        }
        return false;
    }

    // Updates until the object has left the post-load lists or the steps run out.
    int32_t settle(const AGameObject* object, float dt = 1.0f / 60.0f, int32_t maxSteps = 20000)
    {
        int32_t steps = 0;
        segment.update(dt);
        while (onPostLoadList(object) && steps < maxSteps) {
            segment.update(dt);
            ++steps;
        }
        return steps;
    }

    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> registry;
    AWorldSegment segment{4711};
};

} // namespace scenerytest
