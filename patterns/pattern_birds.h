// APatternBirds: a puzzle pattern solved by making all of its birds fly at the same
// time. Its nodes (APatternBirdsNode) each keep a bush with a pattern bird on it and
// register with the pattern; the pattern counts the node birds in the air and, the
// moment all of them are up at once, activates: every node lets its bird go, and
// after a gathering of sparkles that draws in from the nodes the pattern hands its
// action script to the scene.
//
// The pattern and its nodes keep their state in the scene cache: the pattern its
// name, action, activation and hand-over and how many nodes it had, each node its
// pattern's name, the last message of its bird and the names of its bird and bush.
// A node read back claims its pattern, bird and bush again by name in its post-load
// update, so a pattern that went through the cache can still be solved.
//
// Set-up and the record readers run on the world loader thread while a scene is
// built; what touches other objects (a node's registration, its bush and bird) runs
// in the post-load update on the main thread.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class APatternBirdsNode;
class ASceneStringTable;
class XKImageAnimation;
class XKKeyValueMap;

namespace PatternBirdsRules {
constexpr int32_t kRegister = 167;    // node to pattern (request): count me; node to bird: become mine
constexpr int32_t kTookOff = 168;     // bird to node, node to pattern
constexpr int32_t kLanded = 169;      // bird to node, node to pattern
constexpr int32_t kActivated = 170;   // pattern to node, node to bird: fly free
constexpr float kGatherRate = 0.2f;   // progress per second
constexpr float kGatherEnd = 1.05f;   // the action runs once progress reaches this
constexpr float kHoldDistance = 350.0f; // the gathering waits at 1 for an avatar farther away
constexpr float kSoundInterval = 0.25f;
} // namespace PatternBirdsRules

constexpr uint32_t kPatternBirdsRecordSize = 64;
constexpr size_t kPatternBirdsRecordAction = 52;     // u32 string index of the action script
constexpr size_t kPatternBirdsRecordActivated = 56;  // byte
constexpr size_t kPatternBirdsRecordStarted = 57;    // byte: the action was handed over
constexpr size_t kPatternBirdsRecordNodeCount = 58;  // u16: nodes registered when saved
constexpr size_t kPatternBirdsRecordProgress = 60;   // f32: gathering progress

class APatternBirds : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatternBirds;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternBirds() = default;
    // Gives back the nodes and the sparkle animations.
    ~APatternBirds() override;

    // 168 one more bird in the air (all of them: activate), 169 one fewer.
    void onMessage(int32_t code) override;
    // The root set-up, the type id, a kept name and the sparkles.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "a": the action script.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // The gathering after activation, then the hand-over of the action.
    void update(float dt) override;
    // 167 from a node: it joins the pattern (once).
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;

    void loadAssets();
    void activate();
    // The nodes the pattern needs in the air at once: those registered, and after a
    // read from the cache at least as many as it had when saved.
    size_t nodesNeeded() const;

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Every bird of the pattern took off at once: the state flag the scene's queries
    // read (pattern_state.h).
    bool m_activated = false;
    bool m_actionStarted = false;
    std::string m_action;
    std::vector<AGameObject*> m_nodes; // retained, in registration order
    int32_t m_birdsFlying = 0;
    float m_progress = 0.0f;
    float m_sparkleTimer = 0.0f;
    float m_soundTimer = 0.0f;
    std::vector<XKImageAnimation*> m_sparkleAnims; // retained
    size_t m_savedNodeCount = 0;       // read back from the cache; 0 otherwise

private:
    void emitSparkle(glm::vec2 point, float height, uint32_t color);
};
