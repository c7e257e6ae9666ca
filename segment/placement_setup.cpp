// The object-placement steps of the segment set-up (see placement_setup.h).
#include "segment/placement_setup.h"

#include "core/log.h"
#include "segment/level_file.h"
#include "segment/object_pool.h"
#include "segment/object_pool_cache.h"
#include "segment/placement_cell.h"
#include "segment/placement_entry.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// Two passes over the same list: the records whose parent is the global one are placed first, so
// their objects are already in the segment when the other records run. Each pass keeps the file
// order.
void placeLevelPoolEntries(AWorldSegment& segment, AWorldSegmentData& level)
{
    for (const std::unique_ptr<AObjectPoolEntry>& entry : level.m_poolEntries)
        if (entry->m_parent == kGlobalPoolParent)
            placePoolEntry(*entry, segment, level.m_areaIndex, level.m_locationIndex);
    for (const std::unique_ptr<AObjectPoolEntry>& entry : level.m_poolEntries)
        if (entry->m_parent != kGlobalPoolParent)
            placePoolEntry(*entry, segment, level.m_areaIndex, level.m_locationIndex);
}

void fillObjectAreas(AWorldSegment& segment, AWorldSegmentData& level)
{
    if (level.m_objectAreas.empty())
        return;
    AObjectPoolCache* cache = AObjectPoolCache::instance();
    if (cache == nullptr) {
        logError("No object pool cache, cells stay empty: %s\n", segment.getLevelDefinitionName().c_str());
        return;
    }
    // The level's own list keeps its order. The sorted copy is stable, so areas of equal priority
    // stay in file order.
    std::vector<ALevelArea*> areas = level.m_objectAreas;
    std::stable_sort(areas.begin(), areas.end(),
        [](const ALevelArea* a, const ALevelArea* b) { return a->m_priority > b->m_priority; });

    // The pool clones are owned here. The raw pointers handed to cellPools stay valid only because
    // `copies` outlives the fill loop below.
    std::vector<std::unique_ptr<AObjectPool>> copies;
    std::map<int32_t, ACellPools> cellPools; // by cell index: the fill runs in cell order
    for (ALevelArea* area : areas) {
        AObjectPoolSettings& settings = cache->getSettings(area->m_settingsName);
        copies.push_back(cache->getPool(area->m_poolName).clone());
        AObjectPool* pool = copies.back().get();
        pool->resolveRandomLists(segment.m_random);
        // Both bounds at zero means no height filter. Any other pair keeps only cells with a
        // height inside [lowest, highest], both ends inclusive.
        const bool heightRange = area->m_lowestHeight != 0.0f || area->m_highestHeight != 0.0f;
        for (AVoronoiCell* cell : area->m_cells) {
            if (cell->isBlocked())
                continue;
            if (heightRange && (cell->m_height < area->m_lowestHeight || cell->m_height > area->m_highestHeight))
                continue;
            if (!area->containsPoint(cell->m_centre.x, cell->m_centre.y))
                continue;
            // A cell that lies in several areas is given each of their pools in turn, highest
            // priority first.
            cellPools[cell->m_index].assign(area->m_priority, pool, &settings);
        }
    }
    // A std::map walks its keys in ascending order. An index outside the Voronoi graph is skipped
    // rather than looked up.
    for (auto& [index, pools] : cellPools) {
        if (index < 0 || index >= segment.m_voronoiGraph.getCellCount())
            continue;
        createObjectInCell(segment, segment.m_voronoiGraph.getCell(index), pools);
    }
}
