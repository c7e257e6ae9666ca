// Placement area shapes: containment on and off the rim by kind, random points that
// stay inside (fixed seeds), the draw order of the rectangle and the ellipse, the
// location that neither contains nor draws, and the widening of a rectangle.
#include "objects/area_shape.h"

#include "core/random.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

AAreaShape makeShape(int32_t kind, glm::vec2 centre, float halfWidth, float halfHeight)
{
    AAreaShape shape;
    shape.m_kind = kind;
    shape.m_centre = centre;
    shape.m_halfWidth = halfWidth;
    shape.m_halfHeight = halfHeight;
    if (kind == kAreaEllipse)
        shape.m_areaValue = AAreaShape::ellipseAreaValue(halfWidth, halfHeight);
    return shape;
}

} // namespace

TEST(AreaShape, containsByKindWithRimsIncluded)
{
    const AAreaShape ellipse = makeShape(kAreaEllipse, {100.0f, -50.0f}, 200.0f, 100.0f);
    const AAreaShape rect = makeShape(kAreaRect, {100.0f, -50.0f}, 200.0f, 100.0f);
    const AAreaShape point = makeShape(kAreaPoint, {100.0f, -50.0f}, 0.0f, 0.0f);
    const AAreaShape unknown = makeShape(7, {100.0f, -50.0f}, 200.0f, 100.0f);
    struct Case {
        const char* what;
        glm::vec2 p;
        bool inEllipse;
        bool inRect;
    };
    const Case cases[] = {
        {"centre", {100.0f, -50.0f}, true, true},
        {"ellipse rim on x", {300.0f, -50.0f}, true, true},
        {"ellipse rim on y", {100.0f, 50.0f}, true, true},
        {"just past the x rim", {300.01f, -50.0f}, false, false},
        {"rectangle corner", {300.0f, 50.0f}, false, true},
        {"rectangle lower corner", {-100.0f, -150.0f}, false, true},
        {"beyond y", {100.0f, 50.01f}, false, false},
        {"inside both", {150.0f, -20.0f}, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ellipse.contains(c.p), c.inEllipse) << c.what;
        EXPECT_EQ(rect.contains(c.p), c.inRect) << c.what;
        EXPECT_FALSE(point.contains(c.p)) << c.what;
        EXPECT_FALSE(unknown.contains(c.p)) << c.what;
    }
}

TEST(AreaShape, randomPointsStayInsideWithAFixedSeed)
{
    const AAreaShape shapes[] = {
        makeShape(kAreaEllipse, {-300.0f, 700.0f}, 250.0f, 40.0f),
        makeShape(kAreaEllipse, {0.0f, 0.0f}, 10.0f, 10.0f),
        makeShape(kAreaRect, {-300.0f, 700.0f}, 250.0f, 40.0f),
        makeShape(kAreaRect, {5000.0f, -5000.0f}, 1.0f, 900.0f),
    };
    XKRandom random(20240611);
    for (const AAreaShape& shape : shapes) {
        // Points fill the whole shape, not only its middle.
        int32_t outerHalf = 0;
        for (int32_t i = 0; i < 4000; ++i) {
            const glm::vec2 p = shape.randomPoint(random);
            ASSERT_TRUE(shape.contains(p)) << "kind " << shape.m_kind << " point " << p.x << ", " << p.y;
            const float u = (p.x - shape.m_centre.x) / shape.m_halfWidth;
            const float v = (p.y - shape.m_centre.y) / shape.m_halfHeight;
            if (u * u + v * v > 0.5f)
                ++outerHalf;
        }
        // Uniform over an ellipse: half of it lies beyond radius sqrt(0.5); of a
        // rectangle 1 - pi / 8, about 61 %.
        EXPECT_GT(outerHalf, shape.m_kind == kAreaEllipse ? 1800 : 2250) << shape.m_kind;
        EXPECT_LT(outerHalf, shape.m_kind == kAreaEllipse ? 2200 : 2600) << shape.m_kind;
    }
}

TEST(AreaShape, drawOrderIsReproducible)
{
    const AAreaShape rect = makeShape(kAreaRect, {10.0f, 20.0f}, 30.0f, 5.0f);
    XKRandom a(77);
    XKRandom b(77);
    const glm::vec2 p = rect.randomPoint(a);
    EXPECT_EQ(p, rect.randomPoint(b));
    // The y offset is drawn first, then the x offset.
    XKRandom c(77);
    const float dy = c.floatRange(-5.0f, 5.0f);
    const float dx = c.floatRange(-30.0f, 30.0f);
    EXPECT_EQ(p, glm::vec2(10.0f + dx, 20.0f + dy));

    // The ellipse: angle, then the two radius fractions.
    XKRandom d(91);
    XKRandom e(91);
    const glm::vec2 offset = randomPointInEllipse(d, 8.0f, 4.0f);
    const float angle = e.float01() * kAreaTwoPi;
    float radius = e.float01() + e.float01();
    if (radius > 1.0f)
        radius = 2.0f - radius;
    EXPECT_FLOAT_EQ(offset.x, radius * 8.0f * std::cos(angle));
    EXPECT_FLOAT_EQ(offset.y, radius * 4.0f * std::sin(angle));
    EXPECT_EQ(d.nextUInt32(), e.nextUInt32());
}

TEST(AreaShape, locationGivesItsCentreWithoutADraw)
{
    const AAreaShape point = makeShape(kAreaPoint, {-12.5f, 8.0f}, 0.0f, 0.0f);
    XKRandom used(5);
    XKRandom untouched(5);
    EXPECT_EQ(point.randomPoint(used), glm::vec2(-12.5f, 8.0f));
    EXPECT_EQ(used.nextUInt32(), untouched.nextUInt32());
    EXPECT_FLOAT_EQ(point.m_areaValue, 1.0f);
}

TEST(AreaShape, ellipseAreaValueAndRectangleWidening)
{
    EXPECT_FLOAT_EQ(AAreaShape::ellipseAreaValue(2.0f, 3.0f), 3.0f * 2.0f * 3.1415927f);
    ABox box{10.0f, 20.0f, 30.0f, 60.0f};
    EXPECT_FLOAT_EQ(growRect(box, 5.0f, 2.5f), 17.5f);
    EXPECT_FLOAT_EQ(box.minX, 5.0f);
    EXPECT_FLOAT_EQ(box.maxX, 35.0f);
    EXPECT_FLOAT_EQ(box.maxY, 62.5f);
    // Negative amounts narrow it about the same centre.
    EXPECT_FLOAT_EQ(growRect(box, -5.0f, -2.5f), 20.0f);
    EXPECT_FLOAT_EQ(box.minX, 10.0f);
}
