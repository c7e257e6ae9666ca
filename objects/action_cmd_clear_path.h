// AActionCmdClearPath ("clear_path", "clear_path_find"): carves a walkable path of
// ground cells between two named areas, one cell after the other: each cell opens
// as the carving passes it, the path ground is painted along a curve through the
// cells, vaporize particles rise and a sound follows the carving, and the objects
// near the carving are sent message 1. While the activator is farther than
// kClearPathActivatorReach from the current cell the carving waits for it. With one
// area only the cell nearest to the area's centre is cleared. "clear_path" walks
// greedily from cell to cell; "clear_path_find" searches with A* first and walks
// greedily only when A* finds no route.
#pragma once

#include "objects/action_cmd.h"
#include "objects/voronoi_graph.h"
#include "segment/named_path.h"

#include <glm/vec2.hpp>

#include <memory>
#include <string>
#include <vector>

class AGameObject;
class AQuadTreeItem;
class XKImageAnimation;

constexpr float kClearPathActivatorReach = 600.0f; // world units from the current cell's centre
constexpr float kClearPathCellSpeed = 300.0f;      // world units of cell radius per second
constexpr int32_t kClearPathPaintSamples = 25;     // paint stamps per curve piece
constexpr float kClearPathPaintStep = 0.04f;       // curve parameter between two stamps
constexpr float kClearPathParticleInterval = 0.01f; // seconds between vaporize particles
constexpr float kClearPathSoundInterval = 0.25f;   // seconds between two plays of the sound
constexpr float kClearPathOpenProgress = 0.1f;     // a blocked cell opens past this progress
constexpr float kClearPathQueryScale = 1.25f;      // cell box widened by this about its centre
constexpr float kClearPathMinRadius = 220.0f;      // world units: the clear radius of small cells
constexpr float kClearPathRadiusScale = 1.2f;
constexpr float kClearPathRadiusGrowth = 1.75f;    // the clear radius reaches full size at progress 1/1.75
constexpr float kClearPathDirectionEpsilon = 1e-8f;
constexpr int32_t kVaporizeAnimationCount = 5;
constexpr float kVaporizeLift = 20.0f;             // world units above the surface
constexpr float kVaporizeLiftRange = 200.0f;
constexpr float kVaporizeMinRadius = 4.0f;         // world units around the curve point
constexpr float kVaporizeMaxRadius = 42.0f;
constexpr const char* kClearPathDefaultSound = "pathfinder";
constexpr const char* kClearPathCellSound = "treegroup_shrink";
constexpr const char* kVaporizeAnimationFolder = "data/particles/vaporizebig/";
constexpr size_t kClearPathQueryReserve = 1024;    // objects one query expects at most

class AActionCmdClearPath : public AActionCmd {
public:
    explicit AActionCmdClearPath(bool useAStar);
    // Gives the animations back and leaves the segment's sender slot when the probe
    // is still in it.
    ~AActionCmdClearPath() override;

    void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator) override;
    // Finished without a context, and when no cell is left; stops the sound then.
    bool update(float dt) override;

    const ACellPath& getCellPath() const { return m_path; }
    const AVoronoiCell* getCurrentCell() const { return m_currentCell; }
    const APathCurve* getCurve() const { return m_curve.get(); }
    float getProgress() const { return m_progress; }
    int32_t getPaintedCount() const { return m_painted; }
    const std::string& getSoundName() const { return m_soundName; }

private:
    // One vaporize particle at the point (four draws of the global generator, also
    // when the animations could not be loaded).
    void spawnVaporizeParticle(AWorldSegment& segment, glm::vec2 point);
    // The sound at the point, unless the music plays the credits or the main menu.
    void playSound(const char* name, glm::vec2 point) const;
    // Where the clearing of the current cell centres: the midpoint of the edge that
    // faces the context, or the cell's centre.
    glm::vec2 clearPoint() const;

    ACellPath m_path;
    AVoronoiCell* m_currentCell = nullptr; // null between cells
    uint32_t m_nextIndex = 0;              // the path's cell to take next
    std::vector<AQuadTreeItem*> m_found;   // query results, reused every frame
    float m_progress = 0.0f;               // through the current cell
    float m_particleTimer = 0.0f;          // seconds
    float m_soundTimer = 0.0f;             // seconds
    int32_t m_painted = 0;                 // stamps of the current piece
    std::unique_ptr<APathCurve> m_curve;   // null when no path was built
    std::vector<XKImageAnimation*> m_animations; // retained
    std::string m_soundName;
    std::unique_ptr<AGameObject> m_probe;  // the sender of the clearing messages
    // The context's segment at init: the destructor must not reach it through the
    // context, which a segment being torn down deletes before its scripts.
    AWorldSegment* m_probeSegment = nullptr;
    bool m_useAStar = false;               // "clear_path_find"
};
