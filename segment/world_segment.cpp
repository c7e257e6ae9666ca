// One scene of a world zone at run time (see world_segment.h): construction,
// teardown, the cell grid and the preparation before caching.
#include "segment/world_segment.h"

#include "core/log.h"
#include "core/noise.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "objects/logic_object.h"
#include "patterns/pattern_layout.h"
#include "segment/water_area.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kQueueReserve = 256; // objects per add or removal queue, reserved at construction

} // namespace

// [SECTION] Construction and teardown

AWorldSegment::AWorldSegment(int32_t id)
    : m_random(static_cast<uint32_t>(id))
    , m_id(id)
{
    m_dynamicObjects.reserve(kSegmentListReserve);
    m_staticObjects.reserve(kSegmentListReserve);
    m_entrances.reserve(kSegmentListReserve);
    for (std::vector<AGameObject*>* queue : {&m_dynamicAddQueue, &m_dynamicRemoveQueue, &m_staticAddQueue,
             &m_staticRemoveQueue, &m_postLoadRequests, &m_runOncePostLoad, &m_pendingPostLoad})
        queue->reserve(kQueueReserve);
    m_logicAddQueue.reserve(kQueueReserve);
    m_logicRemoveQueue.reserve(kQueueReserve);
    m_renderList.reserve(kRenderListReserve);
    m_shadowList.reserve(kShadowListReserve);
    m_queryHits.reserve(kQueryReserve);
    m_targetHits.reserve(kTargetQueryReserve);
    m_windHits.reserve(kQueryReserve);
    m_particles.reset(kSegmentParticleCount);
    m_windParticles.init(kAmbientWindBudget);
    m_windAngle = randomAngle();
    m_ambientWind = -1.0f;
}

AWorldSegment::~AWorldSegment()
{
    clear();
    // The avatar outlives every scene; it must not keep pointing here.
    if (m_avatar != nullptr && m_avatar->m_segment == this) {
        m_quadTree.removeObject(m_avatar);
        m_avatar->m_segment = nullptr;
    }
    releaseGroundColors();
    releaseGroundBrushes();
}

void AWorldSegment::detachOrDelete(AGameObject* object)
{
    if (object->release()) {
        delete object;
        return;
    }
    // Another holder (the world map's queues, a tracked list elsewhere) still keeps
    // it: it leaves the scene and its last holder deletes it.
    if (object->m_node != nullptr)
        m_quadTree.removeObject(object);
    if (object->m_segment == this)
        object->m_segment = nullptr;
}

void AWorldSegment::clearObjects()
{
    m_tearingDown = true;

    // The segment's own extra references first, so that the lists below see the
    // counts of the other holders alone.
    std::vector<AGameObject*> tracked;
    tracked.swap(m_trackedObjects);
    for (AGameObject* object : tracked) {
        if (!object->release())
            continue;
        // The map's reference was the last one of an object already out of the lists.
        const auto held = std::find(m_removedHeldObjects.begin(), m_removedHeldObjects.end(), object);
        if (held != m_removedHeldObjects.end())
            m_removedHeldObjects.erase(held);
        delete object;
    }

    for (std::vector<AGameObject*>* queue : {&m_dynamicAddQueue, &m_staticAddQueue}) {
        std::vector<AGameObject*> objects;
        objects.swap(*queue);
        for (AGameObject* object : objects)
            detachOrDelete(object);
        queue->reserve(kQueueReserve);
    }
    m_postLoadRequests.clear();
    for (ALogicObject* object : m_logicAddQueue)
        delete object;
    m_logicAddQueue.clear();

    m_dynamicRemoveQueue.clear();
    m_staticRemoveQueue.clear();
    m_logicRemoveQueue.clear();
    m_runOncePostLoad.clear();
    m_renderList.clear();
    m_shadowList.clear();

    for (AGameObjectList* list : {&m_dynamicObjects, &m_staticObjects, &m_entrances}) {
        std::vector<AGameObject*> objects(list->objects());
        list->clear();
        for (AGameObject* object : objects)
            detachOrDelete(object);
    }
    m_pendingPostLoad.clear();
    // Out of the lists already, held by others: they no longer have a scene. Before
    // the logic objects go, which may be the last holders of some of them.
    for (AGameObject* object : m_removedHeldObjects) {
        if (object->m_segment == this)
            object->m_segment = nullptr;
    }
    m_removedHeldObjects.clear();
    m_logicObjects.deleteAll();

    m_objectsByName.clear();
    m_namedAreas.clear();
    m_namedPaths.clear();
    m_pathCurves.clear();
    m_messageSender = nullptr;
    m_pusher = nullptr;
    m_tearingDown = false;
}

void AWorldSegment::clear()
{
    clearObjects();
    m_groundGridMap.clear();
    m_groundGrids.clear();
    m_waterAreas.clear();
    m_windEmitters.clear();
    m_entryEntrance = nullptr;
    m_entrySubEntrance = nullptr;
    m_entryGate = nullptr;
    // The exits lived in the lists just emptied.
    m_gates.clear();
    m_spheres.clear();
    m_subEntrances.clear();
}

void AWorldSegment::prepareForSave()
{
    for (size_t i = 0; i < m_logicObjects.size(); ++i)
        m_logicObjects[i]->preSave();
    std::vector<AGameObject*> finished;
    for (AGameObject* object : m_pendingPostLoad) {
        if (object->finishFade())
            finished.push_back(object);
    }
    for (AGameObject* object : finished)
        cancelPostLoadUpdate(object);
}

// [SECTION] Cell grid

void AWorldSegment::setGridSize(int32_t columns, int32_t rows)
{
    columns = std::max(columns, 0);
    rows = std::max(rows, 0);
    if (columns == m_gridWidth && rows == m_gridHeight && !m_groundGridMap.empty())
        return;
    if (m_gridWidth * m_gridHeight > 0)
        clear();
    m_groundGridMap.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), nullptr);
    m_gridWidth = columns;
    m_gridHeight = rows;
    m_worldWidth = static_cast<float>(columns) * m_cellSize;
    m_worldHeight = static_cast<float>(rows) * m_cellSize;
    m_originX = -m_worldWidth / 2.0f;
    m_originY = -m_worldHeight / 2.0f;
    m_rect = {m_originX, m_originY, m_originX + m_worldWidth, m_originY + m_worldHeight};
}

AGroundGrid* AWorldSegment::createGroundGrid(int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || column >= m_gridWidth || row >= m_gridHeight)
        return nullptr;
    auto grid = std::make_unique<AGroundGrid>();
    grid->init(column, row, static_cast<float>(column) * m_cellSize + m_originX,
        static_cast<float>(row) * m_cellSize + m_originY, m_gridResolution, m_cellSize, this);
    AGroundGrid* created = grid.get();
    m_groundGridMap[static_cast<size_t>(row) * static_cast<size_t>(m_gridWidth) + static_cast<size_t>(column)] = created;
    m_groundGrids.push_back(std::move(grid));
    return created;
}

AGroundGrid* AWorldSegment::getGroundGridAt(float x, float y) const
{
    if (m_groundGridMap.empty())
        return nullptr;
    const float column = (x - m_originX) / m_cellSize;
    const float row = (y - m_originY) / m_cellSize;
    // Truncation toward zero puts anything less than a cell below the grid into
    // column or row 0. Written so that a point that is not a number falls outside.
    if (!(column > -1.0f && column < static_cast<float>(m_gridWidth) && row > -1.0f &&
            row < static_cast<float>(m_gridHeight)))
        return nullptr;
    const size_t index = static_cast<size_t>(static_cast<int32_t>(row)) * static_cast<size_t>(m_gridWidth) +
        static_cast<size_t>(static_cast<int32_t>(column));
    return m_groundGridMap[index];
}

void AWorldSegment::setRect(const glm::vec4& rect)
{
    m_rect = rect;
    m_quadTree.initFromRect(kSegmentQuadTreeLevels, ABox{rect.x, rect.y, rect.z, rect.w});
}

// [SECTION] Small operations

void AWorldSegment::addNamedArea(const ANamedArea& area)
{
    m_namedAreas.insert_or_assign(area.m_name, area);
}

float AWorldSegment::randomSigned()
{
    return static_cast<float>(static_cast<double>(m_random.nextUInt32()) * (1.0 / 4294967296.0) * 2.0 - 1.0);
}

const ANamedArea* AWorldSegment::findArea(std::string_view name) const
{
    const auto found = m_namedAreas.find(name);
    return found != m_namedAreas.end() ? &found->second : nullptr;
}

const ANamedPathGroup* AWorldSegment::findPath(std::string_view name) const
{
    const auto found = m_namedPaths.find(name);
    return found != m_namedPaths.end() ? found->second.get() : nullptr;
}

APatternLayout* AWorldSegment::findPatternLayout(std::string_view name) const
{
    const auto found = m_patternLayoutsByName.find(std::string(name));
    return found != m_patternLayoutsByName.end() ? found->second : nullptr;
}

void AWorldSegment::addPatternLocation(const std::string& layoutName, const std::string& locationName,
    glm::vec2 point, int32_t colorIndex)
{
    APatternLayout* layout = findPatternLayout(layoutName);
    if (layout == nullptr) {
        m_patternLayouts.push_back(std::make_unique<APatternLayout>());
        layout = m_patternLayouts.back().get();
        m_patternLayoutsByName[layoutName] = layout;
    }
    layout->addLocation(locationName, point, colorIndex);
}

void AWorldSegment::addPatternPath(const std::string& layoutName, const std::string& fromName,
    const std::string& toName)
{
    if (APatternLayout* layout = findPatternLayout(layoutName))
        layout->addPath(fromName, toName);
}

// [SECTION] Ground noise

float fractalNoise(float x, float y)
{
    double n = simplexNoise2DDouble(static_cast<double>(x) / 512.0, static_cast<double>(y) / 512.0);
    // Octaves at 1/256 to 1/16 of the coordinates, halving in weight: the first four
    // in one four-lane call, the last on its own, summed in the same order.
    constexpr float kScales[5] = {1.0f / 256.0f, 1.0f / 128.0f, 1.0f / 64.0f, 1.0f / 32.0f, 1.0f / 16.0f};
    float xs[4];
    float ys[4];
    for (int32_t i = 0; i < 4; ++i) {
        xs[i] = x * kScales[i];
        ys[i] = y * kScales[i];
    }
    float octaves[4];
    simplexNoise2D4(xs, ys, octaves);
    double weight = 0.5;
    for (const float octave : octaves) {
        n += static_cast<double>(octave) * weight;
        weight *= 0.5;
    }
    n += static_cast<double>(simplexNoise2D(x * kScales[4], y * kScales[4])) * weight;
    return static_cast<float>(n);
}

float fractalNoise01(float x, float y)
{
    return std::clamp((fractalNoise(x, y) + 1.0f) * 0.5f, 0.0f, 1.0f);
}

float fractalNoiseNormalized(float x, float y)
{
    constexpr float kNormalize = 0.30843255f;
    return std::clamp(fractalNoise(x, y) * kNormalize + 0.5f, 0.0f, 1.0f);
}

bool segmentHitsCircle(glm::vec2 p, glm::vec2 q, glm::vec2 c, float r)
{
    const glm::vec2 d = q - p;
    const glm::vec2 f = p - c;
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (f.x * d.x + f.y * d.y);
    const float cc = f.x * f.x + f.y * f.y - r * r;
    const float discriminant = b * b - 4.0f * a * cc;
    if (discriminant < 0.0f)
        return false;
    if (a == 0.0f)
        return cc <= 0.0f; // a point: inside or not
    const float root = std::sqrt(discriminant);
    const float t1 = (-b - root) / (2.0f * a);
    const float t2 = (-b + root) / (2.0f * a);
    return (t1 >= 0.0f && t1 <= 1.0f) || (t2 >= 0.0f && t2 <= 1.0f) || (t1 < 0.0f && t2 > 1.0f);
}
