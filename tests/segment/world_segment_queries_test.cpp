// A world segment's queries against brute force over a built room of the data set
// with objects scattered over it: objects in a radius and in a rectangle, the
// nearest object of a type, ground heights against the ground grids, line of sight
// and the free-place test.
#include "segment/world_segment.h"

#include "core/random.h"
#include "core/service.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "segment/support/segment_ground.h"
#include "support/data_set_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The probes take the types kProbeType to kProbeType + 2 (see SetUp), so the nearest-of-type query
// has to pass over about two thirds of them.
constexpr uint16_t kProbeType = 77;

// A static object with a body of the given radius, collision kind, type and flags, a fixed height
// of 50, its box radius equal to its body radius, and placed at ground level z 0.
class Probe : public AGameObject {
public:
    Probe(glm::vec2 at, float radius, ACollisionKind kind, uint16_t typeId, uint32_t flags)
    {
        m_agot = kAgotStatic;
        m_typeId = typeId;
        m_body.radius = radius;
        m_body.height = 50.0f;
        m_body.kind = kind;
        m_aabbRadius = radius;
        m_flags = flags;
        setPosition({at.x, at.y, 0.0f});
    }
};

// Returns an empty string when the data set lists no level file, which SetUp rejects before
// building anything.
std::string firstLevelFile()
{
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    return files.empty() ? std::string() : files.front();
}

class WorldSegmentQueries : public ::testing::Test {
protected:
    // Builds the first room of the data set, then scatters 600 probes uniformly over its rect from
    // the fixed seed 3, so every run queries the same layout. Radii run from 5 to 65 and the kinds
    // are drawn from five collision kinds.
    void SetUp() override
    {
        const std::string file = firstLevelFile();
        ASSERT_FALSE(file.empty());
        m_segment.reset(createWorldSegment("queries", file, 99, 0, false, 0, nullptr));
        ASSERT_NE(m_segment, nullptr) << file;
        XKRandom random(3);
        const glm::vec4 r = m_segment->m_rect;
        const ACollisionKind kinds[] = {kStatic, kStaticSoft, kMovable, kStaticSoftSmall, kTrigger};
        for (int i = 0; i < 600; ++i) {
            const glm::vec2 at{r.x + random.float01() * (r.z - r.x), r.y + random.float01() * (r.w - r.y)};
            // A draw of 0 out of 8 hides the probe, so roughly one probe in eight carries
            // kObjectFlagHidden.
            const uint32_t flags = random.nextUInt32() % 8 == 0 ? kObjectFlagHidden : 0u;
            auto* probe = new Probe(at, 5.0f + random.float01() * 60.0f, kinds[random.nextUInt32() % 5],
                static_cast<uint16_t>(kProbeType + random.nextUInt32() % 3), flags);
            // m_probes keeps only the pointers, for the brute-force nearest search, which looks at
            // probes alone.
            m_segment->addObject(probe, true);
            m_probes.push_back(probe);
        }
    }

    // Every object of the two lists (the room's own and the probes).
    std::vector<AGameObject*> everyObject() const
    {
        // Concatenates the static, dynamic and entrance lists. Order does not matter because every
        // comparison sorts both sides first.
        std::vector<AGameObject*> all(m_segment->getStaticObjects().objects());
        const auto& dynamic = m_segment->getDynamicObjects().objects();
        all.insert(all.end(), dynamic.begin(), dynamic.end());
        const auto& entrances = m_segment->getEntrances().objects();
        all.insert(all.end(), entrances.begin(), entrances.end());
        return all;
    }

    std::unique_ptr<AWorldSegment> m_segment;
    std::vector<AGameObject*> m_probes;
    XKServiceScope<AObjectDescManager> m_descriptors;
};

// Sorts by pointer value, so two lists holding the same objects compare equal whatever order the
// query returned them in. A duplicate in one list still makes the comparison fail.
std::vector<AGameObject*> sorted(std::vector<AGameObject*> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Planar distance between the body centre and p, ignoring height.
float distanceOf(const AGameObject& object, glm::vec2 p)
{
    return std::hypot(object.m_body.x - p.x, object.m_body.y - p.y);
}

// Each query checks the disc, box and nearest queries from one random point and radius, with radii
// from 0 to 400.
TEST_F(WorldSegmentQueries, radiusAndRectangleQueriesFindWhatBruteForceFinds)
{
    XKRandom random(11);
    const glm::vec4 r = m_segment->m_rect;
    for (int q = 0; q < 200; ++q) {
        const glm::vec2 p{r.x + random.float01() * (r.z - r.x), r.y + random.float01() * (r.w - r.y)};
        const float radius = random.float01() * 400.0f;
        // Even queries exclude nothing, so hidden objects must be found too. Odd queries exclude
        // hidden ones.
        const uint32_t exclude = q % 2 == 0 ? 0u : kObjectFlagHidden;
        std::vector<AGameObject*> found;
        m_segment->getObjectsInRadiusList(p, radius, exclude, found);
        std::vector<AGameObject*> expected;
        for (AGameObject* object : everyObject()) {
            // An object counts when its body circle reaches the disc. With a query radius of 100
            // and a body radius of 20, a centre up to 120 away is found.
            if ((object->m_flags & exclude) == 0 && distanceOf(*object, p) <= radius + object->m_body.radius)
                expected.push_back(object);
        }
        EXPECT_EQ(sorted(found), sorted(expected)) << "radius query " << q;

        // The box is twice as wide as it is tall: a radius of 400 gives 800 by 400. The overlap
        // test below is inclusive, so boxes that only touch an edge count.
        const ABox box{p.x - radius, p.y - radius * 0.5f, p.x + radius, p.y + radius * 0.5f};
        found.clear();
        m_segment->getObjectsInRect(box, found);
        expected.clear();
        for (AGameObject* object : everyObject()) {
            const ABox& b = object->m_box;
            if (b.minX <= box.maxX && b.maxX >= box.minX && b.minY <= box.maxY && b.maxY >= box.minY)
                expected.push_back(object);
        }
        EXPECT_EQ(sorted(found), sorted(expected)) << "rectangle query " << q;

        AGameObject* nearest = m_segment->findNearestObjectOfType(p, radius, kProbeType);
        AGameObject* bruteNearest = nullptr;
        // The search starts at the query radius and uses <=, so a probe exactly at the radius is
        // still found, and on a tie the later probe wins.
        float best = radius;
        for (AGameObject* object : m_probes) {
            if (object->m_typeId == kProbeType && (object->m_flags & kObjectFlagHidden) == 0 &&
                distanceOf(*object, p) <= best) {
                best = distanceOf(*object, p);
                bruteNearest = object;
            }
        }
        // Ties can pick a different probe, so when both searches find one, only the distances are
        // compared. Otherwise both must be null.
        if (bruteNearest != nullptr && nearest != nullptr)
            EXPECT_NEAR(distanceOf(*nearest, p), best, 1e-3f) << "nearest query " << q;
        else
            EXPECT_EQ(nearest, bruteNearest) << "nearest query " << q;
    }
}

TEST_F(WorldSegmentQueries, groundHeightIsTheSampleOfTheCellsGridAndZeroOutside)
{
    XKRandom random(5);
    const glm::vec4 r = m_segment->m_rect;
    for (int q = 0; q < 500; ++q) {
        const glm::vec2 p{r.x + random.float01() * (r.z - r.x), r.y + random.float01() * (r.w - r.y)};
        // Truncation gives the grid column. With an origin of -1024, a cell size of 512 and x of
        // -100, the quotient is 1.8, giving column 1. Points are drawn inside the rect, so the
        // quotient is not negative.
        const int32_t column = static_cast<int32_t>((p.x - m_segment->m_originX) / m_segment->m_cellSize);
        const int32_t row = static_cast<int32_t>((p.y - m_segment->m_originY) / m_segment->m_cellSize);
        // The ground grid map is row-major with m_gridWidth columns.
        AGroundGrid* grid = m_segment->m_groundGridMap[static_cast<size_t>(row * m_segment->m_gridWidth + column)];
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(m_segment->getGroundGridAt(p.x, p.y), grid);
        EXPECT_EQ(m_segment->getGroundHeight(p), grid->getHeightAt(p.x, p.y));
    }
    // Points 600 left of the rect, just past its top, past its far corner, and a NaN x must all
    // find no grid, no ground point and height 0.
    for (const glm::vec2 outside : {glm::vec2{r.x - 600.0f, 0.0f}, glm::vec2{0.0f, r.w + 1.0f},
             glm::vec2{r.z + 10.0f, r.w + 10.0f}, glm::vec2{std::nanf(""), 0.0f}}) {
        EXPECT_EQ(m_segment->getGroundGridAt(outside.x, outside.y), nullptr) << outside.x << "," << outside.y;
        EXPECT_EQ(m_segment->getGroundHeight(outside), 0.0f);
        EXPECT_EQ(m_segment->getGroundPoint(outside.x, outside.y), nullptr);
    }
}

// a and b are 600 apart on the x axis. Each case adds one blocker between them, queries, and
// removes it again.
TEST(WorldSegmentLineOfSight, solidAndSoftBodiesBlockOthersDoNot)
{
    // A segment with no ground, only a rect, is enough for line-of-sight queries.
    AWorldSegment segment(1);
    segment.setRect({-1000.0f, -1000.0f, 1000.0f, 1000.0f});
    Probe a({-300.0f, 0.0f}, 10.0f, kMovable, 1, 0);
    Probe b({300.0f, 0.0f}, 10.0f, kMovable, 1, 0);
    struct Case {
        const char* name;
        glm::vec2 at;
        float radius;
        ACollisionKind kind;
        uint32_t flags;
        bool blocks;
    };
    const Case cases[] = {
        {"rock on the line", {0.0f, 5.0f}, 20.0f, kStatic, 0, true},
        {"bush on the line", {0.0f, 0.0f}, 20.0f, kStaticSoft, 0, true},
        {"rock beside the line", {0.0f, 40.0f}, 20.0f, kStatic, 0, false},
        {"rock behind the target", {400.0f, 0.0f}, 20.0f, kStatic, 0, false},
        {"small soft plant", {0.0f, 0.0f}, 20.0f, kStaticSoftSmall, 0, false},
        {"another walker", {0.0f, 0.0f}, 20.0f, kMovable, 0, false},
        {"trigger", {0.0f, 0.0f}, 20.0f, kTrigger, 0, false},
        {"hidden rock", {0.0f, 0.0f}, 20.0f, kStatic, kObjectFlagHidden, false},
        {"rock touching the line", {0.0f, 20.0f}, 20.0f, kStatic, 0, true},
    };
    for (const Case& c : cases) {
        auto* blocker = new Probe(c.at, c.radius, c.kind, 2, c.flags);
        segment.addObject(blocker, true);
        EXPECT_EQ(segment.isLineBlocked(a, b), c.blocks) << c.name;
        segment.removeObject(blocker);
        // A zero time step runs after each removal, before the next case adds its blocker.
        segment.update(0.0f);
    }
}

TEST(WorldSegmentFreePlace, needsPlainGroundAndRoomForTheBody)
{
    AWorldSegment segment(1);
    // Two by two flat ground grids, 512 units wide with 16 samples across, at height 0.
    segmenttest::fillFlatGround(segment, 2, 2, 512.0f, 16, 0.0f);
    segment.setRect(segment.m_rect);
    // A path sample under one corner of the ground.
    segment.getGroundPoint(-400.0f, -400.0f)->kind = kGroundPath;
    auto* rock = new Probe({100.0f, 100.0f}, 40.0f, kStatic, 2, 0);
    segment.addObject(rock, true);
    struct Case {
        const char* name;
        glm::vec2 at;
        float factor;
        bool free;
    };
    const Case cases[] = {
        {"open ground", {-200.0f, 200.0f}, 1.0f, true},
        {"on the rock", {110.0f, 100.0f}, 1.0f, false},
        {"grazing the rock", {165.0f, 100.0f}, 1.0f, false},
        {"grazing it with a smaller body", {165.0f, 100.0f}, 0.5f, true},
        {"on path ground", {-400.0f, -400.0f}, 1.0f, false},
        {"outside the ground", {900.0f, 0.0f}, 1.0f, false},
    };
    for (const Case& c : cases) {
        // The candidate's body radius is 30. On the rock's centre line, 65 from the rock, the full
        // body needs 30 + 40 = 70 and is refused. At factor 0.5 the cases expect 15 + 40 = 55 to
        // leave room.
        Probe candidate(c.at, 30.0f, kMovable, 3, 0);
        EXPECT_EQ(segment.isPlaceFree(&candidate, c.factor), c.free) << c.name;
    }
    // A null candidate is never a free place.
    EXPECT_FALSE(segment.isPlaceFree(nullptr, 1.0f));
}

} // namespace
