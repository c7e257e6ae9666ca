// AComplexPattern: a puzzle pattern built from real objects. For every location of a
// pattern layout it places a node object drawn from the pattern pool and, beside
// each node, a touchable part (ACPObject); the layout's paths are its edges.
// Simple form ("s" = 1): one touch fires it: every edge lights up, the effect named
// by "a" runs and 1.25 s later it resets, ready to fire again. Large form: the
// player draws the edges one by one between the parts; with the last edge the
// pattern gathers for 5.25 s and hands its action script ("a") to the scene.
// The pattern itself is invisible; its timing runs in its post-load update.
#pragma once

#include "core/color.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "patterns/pattern_pool.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ACPObject;
class AParticleLine;
class APatternLayout;
class ASceneStringTable;
class XKImageAnimation;
struct AObjectPoolItem;
struct APatternLayoutRef;

namespace ComplexPatternRules {

// Messages between the pattern, its parts, its nodes and the toucher.
constexpr int32_t kCodeTouch = 4;           // the avatar touches a part
constexpr int32_t kCodeTouchFirstPart = 5;  // to the pattern: as if its first part were touched
constexpr int32_t kCodeDeselect = 6;        // to a part: drop the live line
constexpr int32_t kCodeNodeShake = 7;       // to the nodes: the pattern completed
constexpr int32_t kCodeToggle = 9;          // to a tree ring: toggle
constexpr int32_t kCodeFreeze = 34;
constexpr int32_t kCodeTransform = 35;
constexpr int32_t kCodeTransformStatic = 36;
constexpr int32_t kCodeToucherPlain = 64;   // to the toucher: a pattern fired
constexpr int32_t kCodeToucherDone = 143;   // to the toucher: the touch was taken
constexpr int32_t kCodeHold = 160;          // to the toucher: a part holds it
constexpr int32_t kCodeLetGo = 161;         // to the toucher: the part lets it go
constexpr int32_t kCodePlacedAsNode = 162;  // to a node object
constexpr int32_t kCodeAvatarWide = 256;    // the avatar's wide broadcast: a large pattern resets
constexpr int32_t kCodeSpeed = 512;         // to the toucher: the speed effect
constexpr int32_t kCodeGravityRocks = 513;  // to the toucher: the gravity effect
constexpr int32_t kCodeAvatarReset = 1024;  // to a part: the avatar reset itself

constexpr uint16_t kTypeIdToggleTrees = 4201;  // the tree ring that "tree_toggle" toggles

constexpr float kResetDelay = 1.25f;            // seconds from a simple pattern's firing to its reset
constexpr float kGatherRate = 0.2f;             // gathering progress per second
constexpr float kGatherEnd = 1.05f;             // progress at which the action script runs
constexpr float kGatherHoldDistance = 350.0f;   // units: gathering waits at 1 for an avatar farther away
constexpr float kGatherSoundInterval = 0.25f;   // seconds
constexpr float kSparkleMin = 0.01f;            // seconds between two bursts of sparkles
constexpr float kSparkleMax = 0.04f;
constexpr float kSparkleHeightMin = 50.0f;      // units above a node
constexpr float kSparkleHeightMax = 220.0f;
constexpr float kSparkleTurn = 2.0f;            // radians the sparkles turn about the centre at progress 1
constexpr int32_t kWrongTouchLimit = 3;         // wrong touches in a row that drop the live line
constexpr float kToggleReach = 50.0f;           // units: a tree ring this close is toggled
constexpr float kFreezeRadius = 2000.0f;        // units
constexpr float kTransformRadius = 1500.0f;     // units
constexpr float kLiveLineHeight = 65.0f;        // height offset of a live line and its colour
constexpr float kDrawnLineHeight = 60.0f;       // of a line rebuilt after a load
constexpr float kFiredLineHeight = 10.0f;       // of a simple pattern's lines
constexpr float kEdgeParticleHeight = 40.0f;    // above a node when an edge is drawn
constexpr float kCompleteParticleHeight = 200.0f;
constexpr float kBurstHeight = 120.0f;          // of a part's selection burst
constexpr size_t kMaxSavedEdges = 16384;        // edges of one record; more is a damaged file
constexpr size_t kMaxSavedNodes = 4096;         // node names of one record; more is a damaged file
constexpr float kMaxGroundRadius = 100000.0f;   // units: a saved paint radius beyond this is damaged

} // namespace ComplexPatternRules

// An edge: indices into the nodes (and equally the parts).
struct AComplexPatternEdge {
    int32_t start = 0;
    int32_t end = 0;
    bool done = false;
};

class AComplexPattern : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAComplexPattern;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 76; // bytes of the scene-cache record

    AComplexPattern() = default;
    // Gives the animations back and deletes its own line; the nodes and parts stay the
    // scene's, and its references to its lines are given back.
    ~AComplexPattern() override;

    // 5: the first part is touched. 256: a large pattern that is not complete resets.
    void onMessage(int32_t code) override;
    // The root set-up; the pattern takes its name now (its nodes are named after it).
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "s", "d", "a", "coi", "solv", then the assets, "fx" and the layout. A value that
    // is not a number is logged and keeps its default.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // The first update of a frame on the main thread takes what the set-up on the
    // loader thread must not touch (see runMainThreadSteps).
    void update(float dt) override;
    // The post-load pass and the timing: scenery clearing, the rebuild after a load,
    // a simple pattern's reset countdown, a large pattern's gathering.
    bool postLoadUpdate(float dt) override;
    // The colour at that height of a node drawn at random; white without nodes.
    Color getColorAtHeight(float height) const override;

    // The 76-byte record and its reading (a record whose fields do not read is logged
    // and read with defaults; false only for a record too short or a head that does not read).
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    void loadAssets();
    void setupPattern(int32_t coi, int32_t fx);
    void createParts();
    void reset();
    // A fresh line retained by the pattern (not yet in the scene); null once complete.
    AParticleLine* createLine();
    void releaseLine(AGameObject* line);
    void selectPart(ACPObject* part);
    // A part touched while another is selected: the edge between them, when open.
    bool linkParts(ACPObject* touched);
    void checkCompletion();
    void runAction();
    // Takes the saved nodes back by name, each at its saved index (a missing one
    // leaves its slot empty), the saved edges, the parts and the drawn lines.
    void rebuildAfterLoad();
    void emitNodeParticle(glm::vec2 point, float height, float spread, Color color);
    void emitBurst(glm::vec2 point, Color color);
    void emitSparkle(glm::vec2 point, float height, Color color);

    // The two save texts.
    std::string makeEdgeText() const;
    // Replaces the edges by those of a text; items that do not read are skipped and counted.
    size_t readEdgeText(const std::string& text);

    int32_t partIndex(const ACPObject* part) const;
    // Whether the index names a node the pattern has (a slot may be empty: a node
    // that could not be made, or that a load did not find).
    bool hasNodeAt(int32_t index) const;
    // Edges not drawn that can never be: an end without a node. They do not hold a
    // large pattern back from completion.
    int32_t undrawableEdges() const;
    // Adds a node object to the scene's list of its kind; one of a kind the scene has
    // no list for is logged and held by the pattern, which deletes it with itself.
    // False when held.
    bool addNodeToScene(AGameObject* node);

    std::string m_kind;          // the effect (simple) or action script (large)
    int32_t m_difficulty = 1;
    bool m_complete = false;
    bool m_simple = false;
    bool m_actionStarted = false;
    bool m_groundPainted = false;
    float m_groundRadius = 0.0f;
    bool m_countsAsSolved = false;
    std::vector<AGameObject*> m_nodes;          // the scene holds them; null for a missing node
    std::vector<AComplexPatternEdge> m_edges;
    std::vector<ACPObject*> m_parts;            // the scene holds them; null where the node is missing
    int32_t m_edgesDrawn = 0;
    int32_t m_wrongTouches = 0;
    ACPObject* m_selectedPart = nullptr;
    AParticleLine* m_ownLine = nullptr;         // owned, never in the scene
    std::vector<AGameObject*> m_lines;          // one reference each
    float m_progress = 0.0f;
    float m_sparkleTimer = 0.0f;
    float m_soundTimer = 0.0f;
    bool m_clearSceneryPending = false;
    bool m_rebuildPending = false;
    std::string m_savedNodeNames;
    std::string m_savedEdgeText;
    XKImageAnimation* m_nodeParticleAnim = nullptr; // retained
    XKImageAnimation* m_burstAnim = nullptr;        // retained
    std::vector<XKImageAnimation*> m_sparkleAnims;  // retained; large patterns only
    // The sound of the gathering and the carved path ("pathfinder", "pathfinderB" or
    // "pathfinderC"; empty until the main thread has handed one out).
    std::string m_pathfinderSound;

private:
    // What the set-up and the record reader leave to the main thread: the gathering
    // sound's name (the audio manager's turn), the world map's tracking of an unsolved
    // large pattern and the action script of one read back complete but not started.
    void runMainThreadSteps();
    void applySimpleEffect(AGameObject* toucher);
    void drawAllLines();
    void stepGathering(float dt, bool& done);
    void queueLineRemoval(AGameObject* line);
    AGameObject* makeNodeObject(const APatternLayoutRef& ref, const std::vector<const AObjectPoolItem*>& entry,
        glm::vec2 at);
    bool addToScene(AGameObject* object);
    void playSound(const char* name, bool threeDimensional, float height) const;
    void layOut(const APatternLayoutRef& ref, const APatternLayout& layout, APatternPoolSegment poolSegment,
        int32_t coi, int32_t fx);

    bool m_mainThreadPending = false; // runMainThreadSteps is due
    bool m_trackOnMap = false;        // join the tracked objects on the main thread
    // Node objects of a list kind the scene has no list for: held (one reference
    // each) and deleted with the pattern, so that every index keeps its node.
    std::vector<AGameObject*> m_unplacedNodes;
};
