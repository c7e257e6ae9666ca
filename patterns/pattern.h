// APattern: the base of the puzzle patterns drawn on the ground (stones, destroy and
// water patterns). It reads the arguments every such pattern takes ("d", "a",
// "solv"), keeps the three flags of a pattern's life, turns a layout into the
// pattern's figure of nodes and edges in world units, places invisible blockers,
// draws strokes of lit ground along edges frame by frame, runs the gathering that
// follows a solve and writes and reads the pattern part of the scene-cache record.
// What makes a node done and when the pattern is solved belong to each kind.
#pragma once

#include "objects/game_object.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class APatternLayout;
class ASceneStringTable;
class XKKeyValueMap;

constexpr uint16_t kTypeIdPattern = 4101;         // every pattern object the music and the map look for
constexpr uint32_t kPatternRecordSize = 72;       // bytes: the 52-byte head and the pattern part
constexpr uint32_t kPatternPartOffset = 52;       // bytes into the record
constexpr float kPatternLayoutScale = 30.0f;      // world units per layout unit of a ground pattern
constexpr float kStrokeStepsPerSecond = 700.0f;   // stamps of a stroke per second
constexpr float kStrokeParticlePercent = 5.0f;    // chance of a particle per stamp, percent
constexpr float kStrokePushMargin = 20.0f;        // units beyond the stamp radius that a stamp pushes
constexpr float kMaxPatternCoordinate = 1.0e8f;   // world units: a saved node farther out is damaged
constexpr float kMaxFigureReach = 2048.0f;        // world units a figure may reach beyond its scene's rectangle

// Message codes of the patterns.
constexpr int32_t kPatternMessagePush = 1; // a stroke passes: objects near its stamp move aside

// The gathering that follows a solve (shared by the ground patterns).
constexpr float kGatherRate = 0.2f;           // progress per second
constexpr float kGatherEnd = 1.05f;           // progress at which the action script is handed over
constexpr float kGatherSoundInterval = 0.25f; // seconds between two "pathfinder" sounds
constexpr float kGatherParticleMin = 0.01f;   // seconds between two bursts of particles
constexpr float kGatherParticleMax = 0.04f;
constexpr float kGatherTurn = 0.4f;           // radians the particles turn about the centre at progress 1
constexpr float kGatherHeightMin = 50.0f;     // units above the ground
constexpr float kGatherHeightMax = 220.0f;
constexpr const char* kGatherSound = "pathfinder";

// A point of the figure, in world units.
struct APatternNode {
    int32_t kind = 0;   // the layout location's code: 0 a path point, others the kind's node kinds
    float x = 0.0f;
    float y = 0.0f;
    bool done = false;  // activated
    float hits = 0.0f;  // a counter of the kind (the stones pattern counts stone reports)
};

// A connection of the figure with the positions of its two nodes when it was made.
struct APatternEdge {
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    float startX = 0.0f;
    float startY = 0.0f;
    float endX = 0.0f;
    float endY = 0.0f;
};

// Lit ground being drawn along an edge: `steps` stamps from `from` to `to`.
struct APatternStroke {
    float fromX = 0.0f;
    float fromY = 0.0f;
    float toX = 0.0f;
    float toY = 0.0f;
    int32_t steps = 0;     // a stroke of 0 steps is never made
    int32_t stepsDone = 0; // the next stamp
    uint8_t groundKind = 0;
    float radius = 0.0f;   // of each stamp, world units
    float elapsed = 0.0f;  // seconds since the stroke began
};

class APattern : public AGameObject {
public:
    APattern() = default;
    ~APattern() override;

    // The root set-up, then flag kObjectFlagKeepWhenFaded (spared by scenery
    // clearing) and type id 4101.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "d" (difficulty, 0), "a" (action script), "solv" (1 records a solve in the save
    // slot). A value that is not a number is logged and keeps the default.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // One particle of the kind's look at a stamp or a report; none in the base.
    virtual void emitParticle(glm::vec2 /*point*/, float /*height*/) {}

    // Builds the nodes (layout location order) and edges (layout path order). A file
    // layout is scaled by kPatternLayoutScale, turned by the angle, mirrored as the
    // segment is and moved to the pattern's position; an external one is taken as
    // it stands. A null layout is logged and adds nothing.
    void createLayout(const APatternLayout* layout, float angle, bool external);
    // One "object_blocker" at the point with the collision radius, added at once to
    // the segment's static list; null (logged) when there is no such descriptor.
    AGameObject* createBlockers(glm::vec2 point, float radius);
    // Advances every stroke by its due stamps: ground painted, a particle at times,
    // message 1 to the objects the stamp reaches; finished strokes are dropped.
    void updateEdges(float dt);

    // The whole 72-byte record: head, then at 52 the nodes text and edges text
    // (string-table indices), difficulty, action script (index), solved, finished,
    // solv and a zero byte.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Restores the record; nodes and edges come from their texts (entries that do not
    // read, or edges naming a node that is not there, are skipped with a log line).
    // False for a record too short or whose head does not read, and for a node
    // beyond the pattern's scene (its rectangle grown by kMaxFigureReach), which
    // refuses the whole scene cache file (refuseSceneCacheFile).
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The save texts: nodes "kind,x,y,done,hits" and edges "start,end", each joined by ":".
    std::string makeNodesText() const;
    std::string makeEdgesText() const;
    // Replace the nodes (the edges, taking their positions from the nodes) by those of
    // a text; the number of entries skipped is returned.
    size_t readNodesText(const std::string& text);
    size_t readEdgesText(const std::string& text);

    // Whether the edge has the node at either end.
    static bool edgeTouches(const APatternEdge& edge, size_t node)
    {
        return edge.startIndex == static_cast<int32_t>(node) || edge.endIndex == static_cast<int32_t>(node);
    }

    std::string m_actionName; // the action script handed to the segment when solved
    int32_t m_difficulty = 0;
    bool m_solved = false;    // the kind found every node done
    bool m_finished = false;  // the action script has been handed over
    bool m_solv = false;      // a solve is recorded in the save slot
    std::vector<APatternNode> m_nodes;
    std::vector<APatternEdge> m_edges;
    std::vector<APatternStroke> m_strokes;

protected:
    // An unsolved pattern joins the scene's tracked objects, which the world map marks.
    void trackOnMap();
    // The steps every kind takes once it has found itself solved: the design event
    // "pattern:<kind>:complete", "pattern_activated2", the map marker refresh and,
    // with solv, the scene recorded as solved in the current save slot.
    void announceSolved(const char* kindName);
    // One frame of the gathering after the solve (while solved and not finished):
    // progress grows by kGatherRate per second, "pathfinder" sounds every
    // kGatherSoundInterval, the progress waits at 1 while the avatar is farther than
    // holdDistance, and at kGatherEnd the action script is handed to the segment once.
    // True when the frame is due a burst of gathering particles.
    bool stepGathering(float dt, float holdDistance);
    // Where a gathering particle of a node stands: on the way from the node to the
    // centre, turned counter-clockwise about the centre, both by the progress.
    glm::vec2 gatherPoint(const APatternNode& node, glm::vec2 centre) const;
    // Plays a sound effect unless the credits' or the main menu's music runs; 3-D at
    // the pattern with the avatar's height when asked.
    void playPatternSound(const char* name, bool threeDimensional) const;

    float m_progress = 0.0f;      // of the gathering, 0..kGatherEnd
    float m_particleTimer = 0.0f; // seconds to the next burst
    float m_soundTimer = 0.0f;    // seconds since the last "pathfinder"
    bool m_restored = false;      // read back from a record; the first update with dt > 0 redoes the per-load steps
};

// The state flags of the pattern objects as the scene's queries read them.
// A pattern that is not solved: a large complex pattern that is not complete, a
// ground pattern that is not solved, a birds pattern that has not taken off.
bool isUnsolvedPattern(const AGameObject& object);
// A simple complex pattern that is not complete (the tutorial's hint points at it).
bool isOpenSimplePattern(const AGameObject& object);
// The sound a pattern's carved path plays: the complex pattern's own, empty for any
// other object.
std::string patternPathSound(const AGameObject& object);
