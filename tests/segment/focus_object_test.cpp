// The focus query of a world segment (what the tutorial's interaction hint points
// at): which kinds count, the height band and the reach with their edges, the
// nearest kept object when a nearer one is of another kind, and the first of two at
// the same distance.
#include "segment/world_segment.h"

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "segment/support/segment_ground.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The query point is the origin. Most things are placed at height kHeight, level with the query,
// so only the height-band cases move off it.
constexpr glm::vec2 kAt{0.0f, 0.0f};
constexpr float kHeight = 50.0f;

// A bare object whose type id, class id, position and radius the test sets directly. The radius
// goes to both the body and the bounding radius, so reach is measured to the body's edge.
class Thing : public AGameObject {
public:
    Thing(uint16_t typeId, int32_t classId, glm::vec3 at, float radius)
    {
        m_agot = kAgotStatic;
        m_typeId = typeId;
        m_classId = classId;
        m_body.radius = radius;
        m_aabbRadius = radius;
        setPosition(at);
    }
};

struct Placed {
    uint16_t typeId;
    int32_t classId;
    glm::vec3 at;
    // With this default radius of 10, the reach cases bracket the limit. A deer at 214 is found
    // and one at 216 is not, so the reach to the body's edge lies between 204 and 206. At (160,
    // 160) the edge is about 216 away, so that case shows the reach is a circle rather than a
    // square.
    float radius = 10.0f;
};

constexpr uint16_t kDeer = kTypeIdDeer;
constexpr uint16_t kRabbit = kTypeIdRabbit;
constexpr uint16_t kSheep = kTypeIdSheep;
constexpr uint16_t kWolf = kTypeIdWolf;
// These type ids come from the class ids, so a case can pair a matching class with them or, as in
// the "another class" case, a mismatched one.
constexpr uint16_t kPyramid = objectClassTypeId(kClassIdAPyramid3d);
constexpr uint16_t kPatternPart = objectClassTypeId(kClassIdACPObject);
constexpr uint16_t kComplexPattern = objectClassTypeId(kClassIdAComplexPattern);
constexpr uint16_t kPattern = objectClassTypeId(kClassIdAPatternStones);

TEST(FocusObject, kindsHeightBandReachAndTies)
{
    struct Case {
        const char* name;
        std::vector<Placed> things;
        int expected; // index into things, -1 for none
    };
    const float z = kHeight;
    const Case cases[] = {
        {"nothing near", {}, -1},
        {"a deer", {{kDeer, kClassIdADeer, {100, 0, z}}}, 0},
        {"a rabbit", {{kRabbit, kClassIdARabbit, {0, 100, z}}}, 0},
        {"a sheep", {{kSheep, kClassIdASheep, {-100, 0, z}}}, 0},
        {"a pyramid", {{kPyramid, kClassIdAPyramid3d, {0, -100, z}}}, 0},
        {"a complex pattern's part", {{kPatternPart, kClassIdACPObject, {70, 70, z}}}, 0},
        {"a part known by its class before its set-up", {{0, kClassIdACPObject, {70, 70, z}}}, 0},
        {"a wolf", {{kWolf, kClassIdAWolf, {100, 0, z}}}, -1},
        {"an unsolved large complex pattern", {{kComplexPattern, kClassIdAComplexPattern, {100, 0, z}}}, -1},
        {"a stone pattern", {{kPattern, kClassIdAPatternStones, {100, 0, z}}}, -1},
        {"the part's type id on another class", {{kPatternPart, kClassIdADeer + 100, {100, 0, z}}}, -1},
        {"100 above", {{kDeer, kClassIdADeer, {100, 0, z + 100.0f}}}, 0},
        {"just over 100 above", {{kDeer, kClassIdADeer, {100, 0, z + 100.5f}}}, -1},
        {"100 below", {{kDeer, kClassIdADeer, {100, 0, z - 100.0f}}}, 0},
        {"just over 100 below", {{kDeer, kClassIdADeer, {100, 0, z - 100.5f}}}, -1},
        {"its body reaches into the radius", {{kDeer, kClassIdADeer, {214, 0, z}}}, 0},
        {"its body stays outside", {{kDeer, kClassIdADeer, {216, 0, z}}}, -1},
        {"in the square but not the circle", {{kDeer, kClassIdADeer, {160, 160, z}}}, -1},
        {"the nearer of two", {{kDeer, kClassIdADeer, {150, 0, z}}, {kRabbit, kClassIdARabbit, {0, -80, z}}}, 1},
        {"a nearer wolf is passed over", {{kWolf, kClassIdAWolf, {20, 0, z}}, {kSheep, kClassIdASheep, {0, 150, z}}}, 1},
        {"a nearer deer out of the band is passed over",
            {{kDeer, kClassIdADeer, {20, 0, z + 150.0f}}, {kDeer, kClassIdADeer, {0, 150, z}}}, 1},
        {"two at the same place: the first", {{kDeer, kClassIdADeer, {90, 40, z}}, {kSheep, kClassIdASheep, {90, 40, z}}},
            0},
    };
    // Each case builds a fresh segment, so no object from an earlier case remains.
    for (const Case& c : cases) {
        AWorldSegment segment(4);
        segmenttest::fillFlatGround(segment, 4, 4, 512.0f, 8, 0.0f);
        segment.setRect(segment.m_rect);
        // The added objects are kept in case order, so a case's expected index picks out the same
        // object.
        std::vector<AGameObject*> added;
        for (const Placed& p : c.things) {
            auto* thing = new Thing(p.typeId, p.classId, p.at, p.radius);
            // A failed add stops the whole test and names the case, since later cases would then
            // compare against the wrong objects.
            ASSERT_TRUE(segment.addObject(thing, true)) << c.name;
            added.push_back(thing);
        }
        AGameObject* found = segment.findNearestFocusObject(kAt, kHeight);
        // An expected index of -1 means no object should be found. In the same-place case, index 0
        // is the one added first.
        AGameObject* expected = c.expected < 0 ? nullptr : added[static_cast<size_t>(c.expected)];
        EXPECT_EQ(found, expected) << c.name;
    }
}

} // namespace
