// Every water pattern of the data set can be played in every room seed: the room seed
// shapes the pond, and every flower of the pattern's figure must still float where
// the avatar wades round it. Rooms are found by the pattern objects their level files
// place, so a new water room is checked as soon as it is in the data set.
//
// A room is built as the game builds it but without the object descriptors, so the
// set-up places no objects: the ground, its water and the figure, which the pattern
// takes from the room's layout of its own name, are laid before any object and are
// all the check reads (the built pattern sets its flowers' homes on the figure's
// nodes, and its flowers and their water are what the pattern play test plays).
#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_layout.h"
#include "patterns/pattern_water.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/level_file.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "support/data_set_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A touch of the avatar lights a flower closer than this (world units). Wherever the
// avatar stands to light one, it must wade: on land or in the shore rings its steps
// make no ripples, and in deep water it swims and makes none either, so the flower
// goes dark again before it has glowed long enough.
constexpr float kTouchReach = 120.0f;
constexpr int32_t kSeeds = 40; // room seeds 1 to 40, each room in the eight orientations in turn

// A water pattern of the data set: its room's level file and the pattern's name,
// which is also the name of the room's layout that holds its figure.
struct WaterPattern {
    std::string file;
    std::string name;
};

std::vector<WaterPattern> waterPatternsOfDataSet()
{
    XKServiceScope<AObjectDescManager> descriptors;
    std::vector<WaterPattern> found;
    for (const std::string& file : fixtures::dataSetLevelFiles()) {
        AWorldSegmentData level;
        if (!level.load(file))
            continue;
        for (const std::unique_ptr<AObjectPoolEntry>& entry : level.m_poolEntries) {
            for (const std::string& object : entry->m_objects) {
                const AGameObjectDesc* desc = descriptors->getObjectDesc(object);
                if (desc != nullptr && desc->m_classId == APatternWater::kClassId) {
                    found.push_back({file, entry->getName()});
                    break;
                }
            }
        }
    }
    return found;
}

bool isWading(const AGroundPoint* sample)
{
    return sample != nullptr && (sample->kind == kGroundWaterShallow || sample->kind == kGroundWaterMedium);
}

const char* groundName(const AGroundPoint* sample)
{
    if (sample == nullptr)
        return "outside the room";
    switch (sample->kind) {
    case kGroundShore:
    case kGroundShore2: return "the shore";
    case kGroundWaterShallow: return "the shallowest water";
    case kGroundWaterMedium: return "wading water";
    case kGroundWaterDeep: return "deep water";
    default: return "land";
    }
}

// What is wrong with a flower's home, or empty: the home must be water a flower
// floats on (a flower takes the shallowest water for the shore) and the avatar
// wades in, and every ground sample within the touch's reach must be wading water.
std::string faultAt(const AWorldSegment& segment, glm::vec2 home)
{
    const AGroundPoint* under = segment.getGroundPoint(home.x, home.y);
    const float step = segment.m_cellSize / static_cast<float>(segment.m_gridResolution);
    const int32_t reach = static_cast<int32_t>(std::ceil(kTouchReach / step));
    float nearest = kTouchReach;
    const AGroundPoint* nearestSample = nullptr;
    for (int32_t j = -reach; j <= reach; ++j) {
        for (int32_t i = -reach; i <= reach; ++i) {
            const float d = step * std::sqrt(static_cast<float>(i * i + j * j));
            if (d >= nearest)
                continue;
            const AGroundPoint* sample =
                segment.getGroundPoint(home.x + step * static_cast<float>(i), home.y + step * static_cast<float>(j));
            if (!isWading(sample)) {
                nearest = d;
                nearestSample = sample;
            }
        }
    }
    if (under != nullptr && under->kind == kGroundWaterMedium && nearest >= kTouchReach)
        return "";
    char text[160];
    std::snprintf(text, sizeof(text), "in %s (kind %d)", groundName(under), under != nullptr ? under->kind : -1);
    std::string fault = text;
    if (nearest < kTouchReach) {
        std::snprintf(text, sizeof(text), ", %s %.0f away", groundName(nearestSample), nearest);
        fault += text;
    }
    return fault;
}

} // namespace

TEST(WaterPatternPonds, everyFlowerFloatsInWadingWaterAllRoundItInEveryRoomSeed)
{
    const std::vector<WaterPattern> patterns = waterPatternsOfDataSet();
    EXPECT_GE(patterns.size(), 3u) << "the deer world's secret pool and the master rooms of lilies and of pads";

    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectPoolCache> pools;
    std::string faults;
    int32_t flowers = 0;
    int32_t faulty = 0;
    for (const WaterPattern& pattern : patterns) {
        for (int32_t seed = 1; seed <= kSeeds; ++seed) {
            const int32_t rotation = seed % 4;
            const bool mirror = (seed / 4) % 2 == 1;
            const std::string room = pattern.file + " seed " + std::to_string(seed) + " (turn "
                + std::to_string(rotation) + (mirror ? ", mirrored)" : ")");
            std::unique_ptr<AWorldSegment> segment(
                createWorldSegment("room", pattern.file, seed, rotation, mirror, 0, nullptr));
            ASSERT_NE(segment, nullptr) << room;
            const APatternLayout* figure = segment->findPatternLayout(pattern.name);
            ASSERT_NE(figure, nullptr) << room << ": no figure of the pattern " << pattern.name;
            ASSERT_GT(figure->getLocationCount(), 0u) << room;
            for (const APatternLocation& node : figure->getLocations()) {
                ++flowers;
                const std::string fault = faultAt(*segment, {node.x, node.y});
                if (fault.empty())
                    continue;
                ++faulty;
                faults += "\n  " + room + ", flower " + node.name + ": " + fault;
            }
        }
    }
    EXPECT_EQ(faulty, 0) << "of " << flowers << " flowers:" << faults;
}
