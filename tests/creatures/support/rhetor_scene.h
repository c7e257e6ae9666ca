// A headless scene for the storyteller tests: the scenery test scene over the data
// set (descriptors, flat ground, colour scheme) with the recording effects host and
// an avatar in the quad tree, and storyteller texts of the test installed as the
// process's database, following a save slot the scene holds.
#pragma once

#include "core/key_value_map.h"
#include "creatures/rhetor.h"
#include "creatures/rhetor_text_database.h"
#include "creatures/support/rhetor_fixtures.h"
#include "render/typeface.h"
#include "scenery/gate.h"
#include "scenery/support/portal_scene.h"
#include "streaming/save_slot.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rhetortest {

constexpr float kStep = 1.0f / 60.0f; // seconds per update
const glm::vec2 kTellerAt{200.0f, -300.0f};

using Args = std::map<std::string, std::string>;

inline XKKeyValueMap mapOf(const Args& args)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : args)
        map.setValue(key, value);
    return map;
}

// Eight texts of every kind; the small wolf's are "t0" to "t7".
inline std::string everyKind()
{
    std::string text = blockOf("Wolf", "t", 8);
    for (const char* kind : {"Deer", "Cat", "Rabbit", "Wolf_Storyteller", "Deer_Storyteller", "Cat_Storyteller"})
        text += blockOf(kind, std::string(kind) + "_", 8);
    return text;
}

// The special scene (recording effects, an avatar of its own) with the storyteller
// texts of the test installed as the process's database, following the test's slot.
class TellerScene : public specialtest::SpecialScene {
public:
    explicit TellerScene(const std::string& texts = everyKind())
    {
        initFreeType();
        const std::string root = freshDataRoot();
        writeTexts(root, "en", texts);
        slot = createSaveSlot(1);
        ARhetorTextDatabase::install(
            std::make_unique<ARhetorTextDatabase>("en", root, [this] { return slot.get(); }));
        database().seedRandom(7);
        database().refreshSolvedTexts();
        avatar.setup();
        avatar.m_segment = &segment;
        avatar.place({1500.0f, 1500.0f});
        segment.m_quadTree.insertObject(&avatar);
    }
    ~TellerScene()
    {
        segment.m_quadTree.removeObject(&avatar);
        segment.clear();
        ARhetorTextDatabase::destroy();
    }

    ARhetorTextDatabase& database() { return *ARhetorTextDatabase::instance(); }

    ARhetor* makeTeller(const Args& args, glm::vec2 at = kTellerAt)
    {
        ARhetor* teller = make<ARhetor>("rhetor", at);
        if (teller != nullptr)
            teller->parseExtraArg(mapOf(args));
        return teller;
    }

    // The avatar walks into the storyteller from its east; the storyteller's own
    // step notices the touch.
    void touch(const ARhetor& teller)
    {
        avatar.place(glm::vec2(teller.m_position) + glm::vec2(teller.m_body.radius + avatar.m_body.radius - 4.0f, 0.0f));
        avatar.m_heading = 3.14159265f;
        segment.m_quadTree.insertObject(&avatar);
        segment.update(kStep);
    }
    int32_t countGates()
    {
        std::vector<AGameObject*> gates;
        segment.getDynamicObjectsOfType(AGate::kTypeId, gates);
        return static_cast<int32_t>(gates.size());
    }

    std::unique_ptr<ASaveSlot> slot;
};

} // namespace rhetortest
