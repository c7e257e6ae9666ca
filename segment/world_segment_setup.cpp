// Building a world segment from its level file (see world_segment.h): the ground,
// the colour scheme, the locations and areas, the carved paths, the spawn points,
// the water, the wind, the path curves and named paths, the slopes, the objects from
// the pools, the entrances, the slope blockers and the decoration. Everything drawn
// comes from generators the set-up seeds itself, in a fixed order, so one room seed,
// rotation, mirror and colour index always give the same scene. Runs on the loader thread. The pools place their objects before the
// entrances and the slope blockers are made, so placement never meets them.
#include "segment/world_segment.h"

#include "core/log.h"
#include "objects/data_name.h"
#include "objects/entrance.h"
#include "objects/object_desc_manager.h"
#include "segment/level_file.h"
#include "segment/placement_setup.h"
#include "segment/water_area.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_zone.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Scheme files are found as folder plus name plus extension. The fallbacks stand in for a missing
// zone generator, and afternoon_sunny also stands in for a name that fails its check or whose file
// fails to load.
constexpr const char* kSchemeFolder = "data/colors/00_schemes/";
constexpr const char* kSchemeExtension = ".png";
constexpr const char* kFallbackScheme = "afternoon_sunny";
constexpr const char* kFallbackCaveScheme = "cave_dark";
// This replaces the water area's own priority, so the stable sort places water work after any area
// or path whose priority is below 9000.
constexpr int32_t kWaterWorkPriority = 9000;  // water areas are applied after everything else
constexpr float kColorRowSpread = 0.7f;       // share of the room's diagonal that spans the 32 colour rows
// This is pi/180, rounded.
constexpr float kDegreesToRadians = 0.0174533f;
constexpr float kSlopeBlockerSpacing = 0.05f; // blockers per world unit of wall
constexpr int32_t kSlopeBlockerMinCount = 3;
constexpr float kSlopeBlockerOffset = 20.0f;  // world units off the wall on each side
constexpr float kSlopeBlockerStep = 100.0f;   // a step above this between the two sides gets a blocker
constexpr float kNarrowPassWidth = 50.0f;
constexpr float kTinyLength = 1e-8f;

// The hook is per thread, so each loader thread reports its own steps. noteStep does nothing while
// no hook is set.
thread_local ASetupStepHook t_stepHook = nullptr;
thread_local void* t_stepContext = nullptr;

void noteStep(const char* step)
{
    if (t_stepHook != nullptr)
        t_stepHook(step, t_stepContext);
}

// One step of the cell-shaping pass: an area or a path, by priority.
struct SetupWorkItem {
    ALevelArea* area = nullptr;
    ALevelPath* path = nullptr;
    int32_t priority = 0;
};

bool isActiveLocation(const ALevelLocation* location)
{
    return location != nullptr && location->m_active;
}

// Returns only x and y. Callers that need the height read m_resolvedZ themselves.
glm::vec2 resolvedOf(const ALevelLocation& location)
{
    return {location.m_resolvedX, location.m_resolvedY};
}

bool ellipseHolds(const ALevelArea& area, glm::vec2 p)
{
    return area.containsPoint(p.x, p.y);
}

} // namespace

// A custom colour takes precedence over the sub-scene flag, which takes precedence over the world
// colour index. Each choice falls back to a fixed name when the zone has no generator.
std::string schemeNameFor(const ALevelScene& scene, int32_t colorIndex, const AWorldZone* zone)
{
    const AWorldGenerator* generator = zone != nullptr && zone->m_generator ? zone->m_generator.get() : nullptr;
    if (scene.m_customColor != 0)
        return generator != nullptr ? generator->getCustomColorName(scene.m_customColor) : kFallbackScheme;
    if (scene.m_subScene)
        return generator != nullptr ? generator->getCaveColorName(colorIndex) : kFallbackCaveScheme;
    return generator != nullptr ? generator->getWorldColorName(colorIndex) : kFallbackScheme;
}

void setSetupStepHook(ASetupStepHook hook, void* context)
{
    t_stepHook = hook;
    // The context is dropped along with the hook, and the setting applies only to the calling
    // thread.
    t_stepContext = hook != nullptr ? context : nullptr;
}

// [SECTION] Areas on the cells

void ALevelArea::applyToCells(AVoronoiGraph& graph)
{
    // The list is cleared first, so an inactive area or a non-ellipse shape leaves it empty. The
    // water pass later reads this list.
    m_cells.clear();
    if (!m_active)
        return;
    std::vector<AQuadTreeItem*> found;
    // The bounding-box query only gathers candidates. The ellipse test below decides which cells
    // are kept.
    graph.getCellIndex().getObjectsInRect(
        ABox{m_centerX - m_halfWidth, m_centerY - m_halfHeight, m_centerX + m_halfWidth, m_centerY + m_halfHeight},
        found);
    if (m_shape != LevelAreaShape::kEllipse)
        return;
    const glm::vec2 centre{m_centerX, m_centerY};
    const glm::vec2 halfAxes{m_halfWidth, m_halfHeight};
    for (AQuadTreeItem* item : found) {
        auto* cell = static_cast<AVoronoiCell*>(item);
        if (!cell->intersectsEllipse(centre, halfAxes))
            continue;
        m_cells.push_back(cell);
        // Clear removes the blocked flag and Fill sets it. Block sets both blocked and
        // hard-blocked.
        if (m_mode == LevelAreaMode::kClear)
            cell->m_cellFlags &= static_cast<uint8_t>(~kCellFlagBlocked);
        else if (m_mode == LevelAreaMode::kFill)
            cell->m_cellFlags |= kCellFlagBlocked;
        else if (m_mode == LevelAreaMode::kBlock)
            cell->m_cellFlags |= kCellFlagBlocked | kCellFlagHardBlocked;
        // Water mode takes the area's height even without m_setHeight.
        if (m_setHeight || m_mode == LevelAreaMode::kWater)
            cell->m_height = m_height;
        if (m_markCells)
            cell->m_cellFlags |= kCellFlagArea;
        else if (m_mode == LevelAreaMode::kClear && m_setHeight)
            cell->m_cellFlags &= static_cast<uint8_t>(~kCellFlagArea);
        // This runs last, so water cells end up neither blocked nor marked as area, whatever the
        // steps above did.
        if (m_mode == LevelAreaMode::kWater)
            cell->m_cellFlags &= static_cast<uint8_t>(~(kCellFlagBlocked | kCellFlagArea));
    }
}

// [SECTION] Paths from the level

void AWorldSegment::buildGroundPaths(const AWorldSegmentData& level)
{
    for (const std::unique_ptr<ALevelPath>& path : level.m_paths) {
        // Only kinds 1 and 2 become curves here. The work loop in the set-up carves kinds 0 and 2,
        // so kind 2 gets both.
        if ((path->m_kind != 1 && path->m_kind != 2) || !isActiveLocation(path->m_start) ||
            !isActiveLocation(path->m_end))
            continue;
        AVoronoiCell* a = m_voronoiGraph.findNearestCell(resolvedOf(*path->m_start));
        AVoronoiCell* b = m_voronoiGraph.findNearestCell(resolvedOf(*path->m_end));
        // A path whose two ends snap to the same cell is skipped.
        if (a == nullptr || b == nullptr || a == b)
            continue;
        ACellPath cells;
        m_voronoiGraph.findPath(a, b, &cells);
        // The greedy search is the fallback when the regular one returns no cells. If both fail,
        // no curve is added.
        if (cells.m_cells.empty())
            m_voronoiGraph.findGreedyPath(a, b, &cells);
        if (!cells.m_cells.empty())
            addPathCurveFromCells(cells.m_cells);
    }
}

void AWorldSegment::buildNamedPaths(const AWorldSegmentData& level)
{
    for (const std::unique_ptr<ALevelPath>& path : level.m_paths) {
        // Kind 6 skips the regular search and goes straight to the greedy one. The path is
        // registered even when no cells are found, and then nodes stays empty.
        if (path->getName().empty() || !isActiveLocation(path->m_start) || !isActiveLocation(path->m_end))
            continue;
        const glm::vec2 from = resolvedOf(*path->m_start);
        const glm::vec2 to = resolvedOf(*path->m_end);
        std::vector<AVoronoiCell*> nodes;
        AVoronoiCell* a = m_voronoiGraph.findNearestCell(from);
        AVoronoiCell* b = m_voronoiGraph.findNearestCell(to);
        if (a != nullptr && b != nullptr) {
            ACellPath cells;
            if (path->m_kind != 6)
                m_voronoiGraph.findPath(a, b, &cells);
            if (cells.m_cells.empty())
                m_voronoiGraph.findGreedyPath(a, b, &cells);
            nodes = std::move(cells.m_cells);
        }
        registerNamedPath(path->getName(), path->m_start->getName(), path->m_end->getName(), from, to,
            std::move(nodes));
    }
}

// [SECTION] The set-up

bool AWorldSegment::setupWorldSegment(AWorldSegmentData& level, int32_t rotation, bool mirror, int32_t colorIndex,
    AWorldZone* zone)
{
    const ALevelScene* scene = level.getScene();
    if (scene == nullptr) {
        logError("Missing scene info, can't setup world segment! %s\n", level.getLevelPath().c_str());
        return false;
    }
    const RoomOrientationFlags orientation = computeOrientationFlags(rotation, mirror);
    m_swapXY = orientation.swapAxes;
    m_flipX = orientation.mirrorX;
    m_flipY = orientation.mirrorY;

    // These three draws come first, in this fixed order. Moving or adding a draw before them
    // changes the ground and the locations of every room.
    const uint32_t locationSeed = m_random.nextUInt32();
    const uint32_t groundSeed = m_random.nextUInt32();
    const uint32_t secondGroundSeed = m_random.nextUInt32();

    // Ground.
    const ARoomRectangle room = scene->getRoomRectangle(m_swapXY);
    // The sizes are truncated, so a room 1050 wide with a cell size of 100 gets 10 columns.
    const int32_t columns = static_cast<int32_t>(room.width / kSegmentCellSize);
    const int32_t rows = static_cast<int32_t>(room.height / kSegmentCellSize);
    if (!setupGround(columns, rows, kSegmentCellSize, kSegmentGridResolution, scene->m_cellDensity, groundSeed,
            secondGroundSeed, scene->getSceneFlags(), scene->m_groundMode, true)) {
        logError("Failed to init world segment.\n");
        return false;
    }
    noteStep("ground");

    // Colour scheme: the room's, else the default one, else the built-in colour.
    std::string scheme = schemeNameFor(*scene, colorIndex, zone);
    // A rejected name is replaced by the fallback before any file path is built from it.
    if (!isConfinedDataName(scheme)) {
        logError("Colour scheme name leaves the data folder: '%s' of zone %s\n", printableForLog(scheme).c_str(),
            zone != nullptr ? zone->m_name.c_str() : "(none)");
        scheme = kFallbackScheme;
    }
    const auto schemePath = [](const std::string& name) {
        return std::string(kSchemeFolder).append(name).append(kSchemeExtension);
    };
    // The fallback file is tried only if the chosen scheme fails, and built-in colours only if
    // both fail.
    if (!loadGroundColors(schemePath(scheme)) && !loadGroundColors(schemePath(kFallbackScheme)))
        useBuiltInColors();
    noteStep("colours");

    std::vector<AVoronoiCell>& cells = m_voronoiGraph.getCells();
    // Every cell starts blocked. The areas and carved paths below decide what opens up.
    for (AVoronoiCell& cell : cells)
        cell.m_cellFlags |= kCellFlagBlocked;

    // Locations.
    level.resolveLocations(m_random, locationSeed, room, m_swapXY, m_flipX, m_flipY);
    for (const std::unique_ptr<ALevelLocation>& location : level.m_locations) {
        // An active location sets its nearest cell's height and becomes a point named area with
        // value 1. Pattern locations are registered whether active or not.
        if (location->m_active) {
            AVoronoiCell* cell = m_voronoiGraph.findNearestCell(resolvedOf(*location));
            if (cell != nullptr) {
                cell->m_height = location->m_resolvedZ;
                location->attachCell(cell);
            }
            ANamedArea named;
            named.m_kind = kAreaPoint;
            named.m_centre = resolvedOf(*location);
            named.m_areaValue = 1.0f;
            named.m_height = location->m_resolvedZ;
            named.m_name = location->getName();
            addNamedArea(named);
        }
        if (!location->m_patternLayoutName.empty())
            addPatternLocation(location->m_patternLayoutName, location->getName(), resolvedOf(*location),
                location->m_patternColor);
    }

    noteStep("locations");

    // Areas, then paths, by priority.
    level.m_objectAreas.clear();
    level.m_waterAreas.clear();
    level.m_windAreas.clear();
    std::vector<ALevelArea*> areas;
    for (const std::unique_ptr<ALevelArea>& area : level.m_areas)
        areas.push_back(area.get());
    // The stable sort keeps file order among equal priorities.
    std::stable_sort(areas.begin(), areas.end(),
        [](const ALevelArea* a, const ALevelArea* b) { return a->m_priority < b->m_priority; });
    std::vector<SetupWorkItem> work;
    for (ALevelArea* area : areas) {
        // An area with no parent location is deactivated, so it gets no named area and no work
        // item.
        if (area->m_location == nullptr) {
            logError("Area has no parent set, invalid setup - should never happen! %s, area '%s'\n",
                m_definitionName.c_str(), printableForLog(area->getName()).c_str());
            area->m_active = false;
            continue;
        }
        area->resolve(m_random, m_swapXY);
        if (!area->m_active)
            continue;
        ANamedArea named;
        named.m_kind = kAreaEllipse;
        named.m_centre = {area->m_centerX, area->m_centerY};
        named.m_halfWidth = area->m_halfWidth;
        named.m_halfHeight = area->m_halfHeight;
        named.m_areaValue = AAreaShape::ellipseAreaValue(area->m_halfWidth, area->m_halfHeight);
        named.m_height = area->m_height;
        named.m_name = area->getName();
        addNamedArea(named);
        // Water areas get the late priority so their cells are applied after the other shaping.
        work.push_back({area, nullptr, area->m_mode == LevelAreaMode::kWater ? kWaterWorkPriority : area->m_priority});
        if (area->m_mode == LevelAreaMode::kObjects)
            level.m_objectAreas.push_back(area);
        else if (area->m_mode == LevelAreaMode::kWater)
            level.m_waterAreas.push_back(area);
        else if (area->m_mode == LevelAreaMode::kWind)
            level.m_windAreas.push_back(area);
    }
    std::vector<ALevelPath*> paths;
    for (const std::unique_ptr<ALevelPath>& path : level.m_paths)
        paths.push_back(path.get());
    std::stable_sort(paths.begin(), paths.end(),
        [](const ALevelPath* a, const ALevelPath* b) { return a->m_priority < b->m_priority; });
    for (ALevelPath* path : paths)
        work.push_back({nullptr, path, path->m_priority});
    // Areas are pushed before paths, so after this stable sort an area comes before a path of
    // equal priority. Each group also keeps its own sorted order.
    std::stable_sort(work.begin(), work.end(),
        [](const SetupWorkItem& a, const SetupWorkItem& b) { return a.priority < b.priority; });
    for (const SetupWorkItem& item : work) {
        if (item.area != nullptr) {
            item.area->applyToCells(m_voronoiGraph);
            continue;
        }
        const ALevelPath& path = *item.path;
        // Only kinds 0 and 2 are carved, and only when both end locations are active.
        if ((path.m_kind != 0 && path.m_kind != 2) || !isActiveLocation(path.m_start) || !isActiveLocation(path.m_end))
            continue;
        AVoronoiCell* from = m_voronoiGraph.findNearestCell(resolvedOf(*path.m_start));
        AVoronoiCell* to = m_voronoiGraph.findNearestCell(resolvedOf(*path.m_end));
        if (from != nullptr && to != nullptr)
            createPathBetweenCells(from, to, path.m_width);
    }

    noteStep("areas and carved paths");

    // Spawn points; the start point is the last start tag's.
    glm::vec2 startPoint{0.0f};
    for (const std::unique_ptr<ALevelTag>& tag : level.m_tags) {
        if (tag->m_location == nullptr)
            continue;
        glm::vec2 at = resolvedOf(*tag->m_location);
        // Tag positions snap to the centre of the nearest cell.
        if (const AVoronoiCell* cell = m_voronoiGraph.findNearestCell(at))
            at = cell->m_centre;
        if (tag->m_kind == LevelTagKind::kStart) {
            addSpawnPointKind1(at);
            startPoint = at;
        } else if (tag->m_kind == LevelTagKind::kGate) {
            addSpawnPointKind2(at);
        }
    }

    // Edge flags are recomputed here, once blocking from areas and paths is settled, and again
    // after water and wind.
    for (AVoronoiCell& cell : cells)
        cell.updateEdgeFlags();

    // Colour rows: bands of distance from the start point.
    const float spread = kColorRowSpread * std::sqrt(m_worldWidth * m_worldHeight);
    const bool sub = (m_flags & kSceneFlagSub) != 0;
    for (AVoronoiCell& cell : cells) {
        // Example: a 1000 by 1000 world gives a spread of 700 with 32 rows. A cell 350 from the
        // start gets band 16, and anything 700 or more away clamps to 31. The cap at 1e6 keeps the
        // cast within int range.
        const float band = glm::distance(cell.m_centre, startPoint) * static_cast<float>(kColorRowCount) / spread;
        cell.m_colorBand = std::clamp(static_cast<int32_t>(std::min(band, 1.0e6f)), 0, kColorRowCount - 1);
        // In sub scenes, blocked cells get their own band instead of a distance band.
        if (sub && cell.isBlocked())
            cell.m_colorBand = kColorRowBlockedSub;
        applyCellToGroundGrids(cell);
    }

    noteStep("spawn points, colour bands and rasterising");

    // Water: the cells inside the water areas' ellipses, then the areas built from
    // them. Building levels the cells and paints the depths into the ground, so it
    // comes before the path curves are stamped and the slopes are placed: both must
    // see the levelled ground.
    for (ALevelArea* area : level.m_waterAreas) {
        for (AVoronoiCell* cell : area->m_cells) {
            // A cell is water if its centre is in the ellipse. Otherwise it needs at least two of
            // the points halfway from its centre to its edge midpoints inside, and the loop stops
            // once it finds them.
            bool water = ellipseHolds(*area, cell->m_centre);
            int32_t inside = 0;
            for (size_t e = 0; !water && e < cell->m_edges.size(); ++e) {
                if (ellipseHolds(*area, (cell->m_centre + cell->m_edges[e].m_midpoint) * 0.5f) && ++inside >= 2)
                    water = true;
            }
            if (!water)
                continue;
            cell->m_cellFlags |= kCellFlagWater;
            if (area->m_shallowWater)
                cell->m_cellFlags |= kCellFlagShallowWater;
            if (area->m_squareWater)
                cell->m_cellFlags |= kCellFlagSquareWater;
        }
    }
    // The areas paint their depths into the ground; the segment keeps them, updates
    // their ripples and shore waves and draws them.
    buildWaterAreas(*this, m_waterAreas);

    // Stored degrees become radians, so 90 gives about 1.571.
    for (ALevelArea* area : level.m_windAreas)
        addWindEmitter({area->m_centerX, area->m_centerY}, {area->m_halfWidth, area->m_halfHeight},
            static_cast<float>(area->m_windDirection) * kDegreesToRadians, area->m_windStrength, area->m_windGust,
            true);

    for (AVoronoiCell& cell : cells)
        cell.updateEdgeFlags();

    noteStep("water and wind");
    buildGroundPaths(level);
    buildNamedPaths(level);
    splitCellsByBlocking();
    noteStep("path curves and named paths");

    for (const std::unique_ptr<ALevelPath>& path : level.m_paths) {
        if (!isActiveLocation(path->m_start) || !isActiveLocation(path->m_end))
            continue;
        // Kind 4 places one-way slopes between the two ends. Kind 5 adds a pattern path only when
        // the start location names a pattern layout.
        if (path->m_kind == 4)
            placeOneWaySlopes(resolvedOf(*path->m_start), resolvedOf(*path->m_end));
        else if (path->m_kind == 5 && !path->m_start->m_patternLayoutName.empty())
            addPatternPath(path->m_start->m_patternLayoutName, path->m_start->getName(), path->m_end->getName());
    }

    placeSlopeBottoms();
    noteStep("slopes");

    // ---- Object placement (segment/placement_*) ----
    placeLevelPoolEntries(*this, level);
    fillObjectAreas(*this, level);
    // ---- end of object placement ----
    noteStep("placement");

    // Entrances.
    for (const std::unique_ptr<ALevelExit>& exit : level.m_exits) {
        if (exit->m_location == nullptr)
            continue;
        // The direction points from the exit's location toward its second location. It is
        // normalised unless the two nearly coincide, and then the raw short vector is kept. Exits
        // with no second location leave the direction unset.
        auto* entrance = new AEntrance();
        entrance->setLinkName(exit->getName());
        const glm::vec2 from = resolvedOf(*exit->m_location);
        if (exit->m_location2 != nullptr) {
            glm::vec2 direction = resolvedOf(*exit->m_location2) - from;
            const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
            if (length > kTinyLength)
                direction /= length;
            entrance->setDirection(direction);
        }
        glm::vec2 at = from;
        if (const AVoronoiCell* cell = m_voronoiGraph.findNearestCell(from))
            at = cell->m_centre;
        entrance->m_segment = this;
        // The height is read at the snapped position, after water levelling, slopes and placement
        // have shaped the ground.
        entrance->setPosition({at.x, at.y, getGroundHeight(at)});
        entrance->m_solvable = exit->m_solvable;
        addEntrance(entrance);
    }

    noteStep("entrances");

    // Slope blockers on the low side of every wall whose ground steps up sharply.
    if (AObjectDescManager* descs = AObjectDescManager::instance()) {
        const AGameObjectDesc* blockerDesc = descs->getObjectDesc("slope_blocker");
        for (AVoronoiCell& cell : cells) {
            for (const AVoronoiEdge& edge : cell.m_edges) {
                // Only wall edges whose neighbour is strictly lower are used, so each step is
                // handled from its higher cell. The negated comparison also skips NaN heights.
                if (!edge.isWall() || edge.m_neighbour == nullptr || !(edge.m_neighbour->m_height < cell.m_height))
                    continue;
                const float length = glm::length(edge.m_direction);
                // The count is 0.05 per unit of length with a minimum of 3. An edge 200 long gets
                // 10 samples at t = 0, 1/9 … 1, and one 40 long gets 3. Because n is at least 3, n
                // - 1 is never zero.
                const int32_t n = std::max(kSlopeBlockerMinCount,
                    static_cast<int32_t>(std::min(length * kSlopeBlockerSpacing, 1.0e6f)));
                for (int32_t i = 0; i < n; ++i) {
                    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
                    const glm::vec2 p = edge.m_start + t * edge.m_direction;
                    // The ground is sampled 20 units to each side along the normal. A blocker goes
                    // on the low side only when the high side is more than 100 above it, and it is
                    // lifted to the high side's height.
                    const glm::vec2 low = p - kSlopeBlockerOffset * edge.m_normal;
                    const glm::vec2 high = p + kSlopeBlockerOffset * edge.m_normal;
                    const float highGround = getGroundHeight(high);
                    if (!(highGround - getGroundHeight(low) > kSlopeBlockerStep))
                        continue;
                    AGameObject* blocker = descs->createGameObject(blockerDesc, low, this, "");
                    if (blocker == nullptr)
                        continue;
                    blocker->setZ(highGround);
                    addStaticObject(blocker, true);
                }
            }
        }
    }
    // Narrow passes stay open.
    for (AVoronoiCell& cell : cells) {
        // Only cells with at least one wall are checked. For each passable edge shorter than 50,
        // blockers are removed at its midpoint and halfway to the cell centre.
        const bool walled = std::any_of(cell.m_edges.begin(), cell.m_edges.end(),
            [](const AVoronoiEdge& edge) { return edge.isWall(); });
        if (!walled)
            continue;
        for (const AVoronoiEdge& edge : cell.m_edges) {
            if (!edge.isPassable() || !(glm::length(edge.m_direction) < kNarrowPassWidth))
                continue;
            removeSlopeBlockersNear(edge.m_midpoint);
            removeSlopeBlockersNear((edge.m_midpoint + cell.m_centre) * 0.5f);
        }
    }
    noteStep("slope blockers");

    buildAfterLoad();
    noteStep("decoration");
    return true;
}

AWorldSegment* createWorldSegment(const std::string& sceneName, const std::string& levelFile, int32_t roomSeed,
    int32_t rotation, bool mirror, int32_t colorIndex, AWorldZone* zone)
{
    AWorldSegmentData level;
    // The name is checked before loading. On failure nothing is seeded or built.
    if (!isConfinedDataName(levelFile) || !level.load(levelFile)) {
        logError("Failed to load world segment from definition file: %s, %s\n", sceneName.c_str(), levelFile.c_str());
        return nullptr;
    }
    noteStep("level file");
    // The global generator is seeded before the segment is constructed and set up, so the same
    // room seed replays the same global draws.
    seedRandom(static_cast<uint32_t>(roomSeed));
    auto* segment = new AWorldSegment(roomSeed);
    segment->m_sceneName = sceneName;
    segment->m_zoneName = zone != nullptr ? zone->m_name : std::string();
    segment->m_zone = zone;
    segment->m_definitionName = levelFile;
    // A failed set-up deletes the partly built segment, and the caller gets null.
    if (!segment->setupWorldSegment(level, rotation, mirror, colorIndex, zone)) {
        logError("World segment not built: %s, %s\n", sceneName.c_str(), levelFile.c_str());
        delete segment;
        return nullptr;
    }
    return segment;
}
