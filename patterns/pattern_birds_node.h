// APatternBirdsNode: one node of a birds pattern: a bush with a pattern bird perched on
// it. When the bird takes off the node sends a swirl of particles out to circle the
// avatar and tints its bush; when the bird is home again the swirl flies back and
// the tint fades. It passes take-offs and landings on to its pattern and, once the
// pattern is activated, lets its bird fly free and keeps its bush tinted.
//
// parseExtraArg only takes the pattern's name; the node makes its bush and bird and
// registers with its pattern in its post-load update, on the main thread, when every
// object of the scene is in the name map. A node read back from the scene cache
// claims its pattern, bird and bush by name there instead.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "scenery/color_blend.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class APatternBirds;
class ASceneStringTable;
class XKImageAnimation;
class XKKeyValueMap;

constexpr const char* kPatternBirdsBush = "bushround_pattern_bird";
constexpr const char* kPatternBirdsBird = "bird_pattern";

constexpr uint32_t kPatternBirdsNodeRecordSize = 68;
constexpr size_t kPatternBirdsNodeRecordPattern = 52;  // u32 string index of "cv_pattern"
constexpr size_t kPatternBirdsNodeRecordMessage = 56;  // i32: 0, 168, 169 or 170
constexpr size_t kPatternBirdsNodeRecordBird = 60;     // u32 string index of the bird's name
constexpr size_t kPatternBirdsNodeRecordBush = 64;     // u32 string index of the bush's name

enum class ASwirlMode : int32_t { kRest = 0, kFollow = 1, kReturn = 2 };

class APatternBirdsNode : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatternBirdsNode;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternBirdsNode() = default;
    // Leaves the post-load list, gives back the bird, the bush and the animations.
    ~APatternBirdsNode() override;

    // 168 and 169 from the bird, 170 from the pattern.
    void onMessage(int32_t code) override;
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_pattern"; the rest waits for the post-load update.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // Set-up (or, after a read from the cache, the claims by name) on the main thread.
    bool postLoadUpdate(float dt) override;
    // The tint and the swirl.
    void update(float dt) override;
    // A colour of the blend (white while not bound).
    Color getRandomColor() override;

    // Finds and joins the pattern; makes the bush and the bird.
    void link();
    // Claims pattern, bird and bush of the saved names.
    void relink();
    void createBird();
    void loadAssets();
    void emitPuff();

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    APatternBirds* m_pattern = nullptr;  // not retained
    AGameObject* m_bird = nullptr;       // retained; null after activation
    AGameObject* m_sitObject = nullptr;  // retained
    ColorBlend m_blend;
    std::string m_sitDescriptor;
    std::string m_patternName;           // "cv_pattern"
    std::string m_birdName;
    std::string m_bushName;
    int32_t m_lastMessage = 0;
    ASwirlMode m_mode = ASwirlMode::kRest;
    glm::vec3 m_swirl{0.0f};
    float m_swirlTime = 0.0f;
    float m_swirlAngle = 0.0f;
    float m_blendFactor = 0.0f;
    float m_swirlHeading = 0.0f;
    std::vector<XKImageAnimation*> m_spinAnims;  // retained
    std::vector<XKImageAnimation*> m_curveAnims; // retained
    std::vector<XKImageAnimation*> m_puffAnims;  // retained
    bool m_pendingLink = false;   // set up, waiting for the post-load update
    bool m_pendingRelink = false; // read back, waiting for the post-load update

private:
    void emitSwirl(float moved, glm::vec3 from);
    void spawn(glm::vec2 at, float depth, float angle, float scale, float speed,
        const std::vector<XKImageAnimation*>& anims);
    glm::vec3 bushTop() const;
};
