// The loose quad tree: its geometry and refused set-ups, the level each box is filed
// on, filing, moving and removing items across node boundaries, every query against
// a brute-force scan of random objects (fixed seed), the fixed-reach and collision
// rules, handlers that file, move and remove items while a message or wind push is
// delivered, and that queries, moves and deliveries allocate nothing once warm.

// The replaced global allocation functions below pair malloc with free throughout;
// GCC cannot see that through inlined constructors and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "segment/quad_tree.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "render/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {
std::atomic<int64_t> g_allocations{0};
} // namespace

void* operator new(size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using Items = std::vector<AQuadTreeItem*>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kSegmentLevels = 7;
constexpr float kRoomSize = 5120.0f; // a room centred on the origin: -2560 .. 2560
constexpr float kHalfRoom = kRoomSize * 0.5f;

volatile bool g_sink = false; // keeps answers of the allocation test from being optimised away

// A game object that records the messages and pushes it gets and can run a
// handler on a message.
class Probe : public AGameObject {
public:
    Probe(float x, float y, float aabbRadius, float bodyRadius = -1.0f) { place(x, y, aabbRadius, bodyRadius); }

    // Box = (x, y) +- aabb radius, body centre (x, y); the body radius defaults to
    // the aabb radius.
    void place(float x, float y, float aabbRadius, float bodyRadius = -1.0f)
    {
        m_position = {x, y, m_position.z};
        m_aabbRadius = aabbRadius;
        m_box = {x - aabbRadius, y - aabbRadius, x + aabbRadius, y + aabbRadius};
        m_body.x = x;
        m_body.y = y;
        m_body.radius = bodyRadius < 0.0f ? aabbRadius : bodyRadius;
    }
    void setFoot(float z, float height)
    {
        m_position.z = z;
        m_body.z = z;
        m_body.height = height;
    }

    void onMessage(int32_t code) override
    {
        m_messages.push_back(code);
        if (m_onMessage)
            m_onMessage(*this, code);
    }
    void applyImpulseTop(float strength, glm::vec2 direction) override
    {
        m_pushes.push_back({strength, direction.x, direction.y});
    }

    struct Push {
        float strength, dx, dy;
    };
    std::vector<int32_t> m_messages;
    std::vector<Push> m_pushes;
    std::function<void(Probe&, int32_t)> m_onMessage;
};

AQuadTreeNode* rootOf(const AQuadTree& tree)
{
    return tree.getNode(0, 0, 0);
}

// A node's items as a vector, in node order.
Items listOf(const AQuadTreeNode* node)
{
    return Items(node->begin(), node->end());
}

Items sorted(Items items)
{
    std::sort(items.begin(), items.end());
    return items;
}

struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// [SECTION] Set-up

TEST(QuadTree, initLaysOutLevelsAndScales)
{
    struct Case {
        uint32_t levels;
        float width, height;
        uint32_t nodes;
        int32_t cellsPerSide;
        float cellWidth, cellHeight;
    };
    const Case cases[] = {
        {7, 5120.0f, 5120.0f, 5461, 64, 80.0f, 80.0f},
        {5, 5120.0f, 10240.0f, 341, 16, 320.0f, 640.0f},
        {1, 100.0f, 50.0f, 1, 1, 100.0f, 50.0f},
        {9, 4096.0f, 4096.0f, 87381, 256, 16.0f, 16.0f},
    };
    for (const Case& c : cases) {
        AQuadTree tree;
        ASSERT_TRUE(tree.init(c.levels, c.width, c.height)) << c.levels;
        EXPECT_EQ(tree.getNodeCount(), c.nodes) << c.levels;
        EXPECT_EQ(tree.getCellsPerSide(), c.cellsPerSide) << c.levels;
        EXPECT_FLOAT_EQ(tree.getWidth() / tree.getCellsPerSide(), c.cellWidth) << c.levels;
        EXPECT_FLOAT_EQ(tree.getHeight() / tree.getCellsPerSide(), c.cellHeight) << c.levels;
        EXPECT_FLOAT_EQ(tree.getBounds().minX, -c.width / 2);
        EXPECT_FLOAT_EQ(tree.getBounds().maxY, c.height / 2);
        // The deepest level's last node is the array's last node.
        const int32_t last = c.cellsPerSide - 1;
        EXPECT_EQ(tree.getNode(c.levels - 1, last, last), rootOf(tree) + (c.nodes - 1)) << c.levels;
        EXPECT_EQ(tree.getNode(c.levels, 0, 0), nullptr);
    }

    // Only the size of the rectangle counts: the tree stays centred on the origin.
    AQuadTree tree;
    ASSERT_TRUE(tree.initFromRect(kSegmentLevels, {100.0f, 200.0f, 5220.0f, 5320.0f}));
    EXPECT_FLOAT_EQ(tree.getBounds().minX, -2560.0f);
    EXPECT_FLOAT_EQ(tree.getBounds().maxY, 2560.0f);
}

TEST(QuadTree, unusableSetUpLeavesAnEmptyTreeThatFilesAndFindsNothing)
{
    struct Case {
        uint32_t levels;
        float width, height;
    };
    const Case cases[] = {{0, 5120, 5120}, {10, 5120, 5120}, {7, 0, 5120}, {7, 5120, -1}, {7, kNaN, 5120},
        {7, 5120, kInf}};
    for (const Case& c : cases) {
        AQuadTree tree;
        Probe filed(10.0f, 10.0f, 5.0f);
        ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
        tree.insertObject(&filed);
        ASSERT_NE(filed.m_node, nullptr);

        ErrorLines errors;
        EXPECT_FALSE(tree.init(c.levels, c.width, c.height)) << c.levels << " " << c.width << " " << c.height;
        EXPECT_EQ(errors.lines.size(), 1u) << c.levels << " " << c.width << " " << c.height;
        EXPECT_FALSE(tree.hasNodes());
        EXPECT_EQ(tree.getNodeCount(), 0u);
        EXPECT_EQ(tree.getLevelCount(), 0u);
        EXPECT_EQ(filed.m_node, nullptr) << "re-initialising unlinks the items";

        Probe item(10.0f, 10.0f, 5.0f);
        tree.insertObject(&item);
        tree.updateObject(&filed);
        EXPECT_EQ(item.m_node, nullptr);
        EXPECT_EQ(filed.m_node, nullptr);
        Items out;
        tree.getObjectsInRect(tree.getBounds(), out);
        tree.getObjectsAtPoint({10.0f, 10.0f}, out);
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(tree.isBodyBlocked(item.m_body, 2.0f));
        tree.sendMessageInRadius({10.0f, 10.0f}, 100.0f, 7);
        EXPECT_TRUE(item.m_messages.empty());
    }
}

// [SECTION] Filing

TEST(QuadTree, filesEachBoxInTheSmallestCellThatHoldsIt)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize)); // deepest cells 80 x 80
    struct Case {
        const char* name;
        ABox box;
        uint32_t level; // 0 is the root
        int32_t x, y;
    };
    const Case cases[] = {
        {"inside one deepest cell", {10, 10, 20, 20}, 6, 32, 32},
        {"on the minimum edge", {-2560, 10, -2550, 20}, 6, 0, 32},
        {"just inside the maximum edge", {2500, -2560, 2559, -2500}, 6, 63, 0},
        {"across one deepest line", {70, 10, 90, 20}, 5, 16, 16},
        {"across a line between level-2 cells", {-1300, 10, -1260, 20}, 1, 0, 1},
        {"across the centre line", {-5, 10, 5, 20}, 0, 0, 0},
        {"maximum corner on the maximum edge", {2550, 10, 2560, 20}, 0, 0, 0},
        {"flat on the maximum edge", {2560, 10, 2560, 20}, 0, 0, 0},
        {"partly outside", {2550, 10, 2600, 20}, 0, 0, 0},
        {"wholly outside", {3000, 3000, 3010, 3010}, 0, 0, 0},
        {"min above max", {2000, 10, -2000, 20}, 0, 0, 0},
        {"not a number", {kNaN, 10, 20, 20}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Probe item(0.0f, 0.0f, 1.0f);
        item.m_box = c.box;
        tree.insertObject(&item);
        EXPECT_EQ(item.m_node, tree.getNode(c.level, c.x, c.y)) << c.name;
        EXPECT_EQ(tree.findNode(c.box), item.m_node) << c.name;
        ASSERT_NE(item.m_node, nullptr) << c.name;
        EXPECT_EQ(item.m_node->back(), &item) << c.name;
        tree.removeObject(&item);
    }

    AQuadTree single;
    ASSERT_TRUE(single.init(1, 100.0f, 100.0f));
    Probe item(10.0f, 10.0f, 1.0f);
    single.insertObject(&item);
    EXPECT_EQ(item.m_node, rootOf(single));
}

TEST(QuadTree, insertUpdateAndRemoveAcrossNodeBoundaries)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    Probe a(10.0f, 10.0f, 5.0f);
    Probe b(20.0f, 20.0f, 5.0f);
    Probe c(30.0f, 30.0f, 5.0f);
    AQuadTreeNode* cell = tree.getNode(6, 32, 32);
    for (Probe* p : {&a, &b, &c})
        tree.insertObject(p);
    ASSERT_EQ(listOf(cell), (Items{&a, &b, &c}));

    // Moving inside the node keeps the order; insertObject always re-files.
    a.place(12.0f, 12.0f, 5.0f);
    tree.updateObject(&a);
    EXPECT_EQ(listOf(cell), (Items{&a, &b, &c}));
    tree.insertObject(&a);
    EXPECT_EQ(listOf(cell), (Items{&c, &b, &a})) << "a's place is taken by the last entry, a is appended";

    // Across a deepest-cell line, up to the root and back down.
    a.place(80.0f, 10.0f, 5.0f);
    tree.updateObject(&a);
    EXPECT_EQ(a.m_node, tree.getNode(5, 16, 16));
    EXPECT_EQ(listOf(cell), (Items{&c, &b}));
    a.place(0.0f, 10.0f, 5.0f);
    tree.updateObject(&a);
    EXPECT_EQ(a.m_node, rootOf(tree));
    EXPECT_EQ(listOf(tree.getNode(5, 16, 16)), Items{});
    a.place(-2020.0f, 2020.0f, 5.0f);
    tree.updateObject(&a);
    EXPECT_EQ(a.m_node, tree.getNode(6, 6, 57));
    EXPECT_EQ(listOf(rootOf(tree)), Items{});

    // Removal by flag: insert unfiles; update keeps it filed while the node stays,
    // unfiles it once it would move.
    b.m_flags |= kObjectFlagRemoved;
    tree.updateObject(&b);
    EXPECT_EQ(b.m_node, cell);
    b.place(500.0f, 500.0f, 5.0f);
    tree.updateObject(&b);
    EXPECT_EQ(b.m_node, nullptr);
    EXPECT_EQ(listOf(cell), Items{&c});
    c.m_flags |= kObjectFlagRemoved;
    tree.insertObject(&c);
    EXPECT_EQ(c.m_node, nullptr);
    EXPECT_EQ(listOf(cell), Items{});

    // removeObject on filed and unfiled items.
    tree.removeObject(&a);
    tree.removeObject(&a);
    EXPECT_EQ(a.m_node, nullptr);
    EXPECT_EQ(listOf(tree.getNode(6, 6, 57)), Items{});

    // An item leaves its node when destroyed; the tree unlinks what it still holds
    // when re-initialised or destroyed.
    {
        Probe gone(10.0f, 10.0f, 5.0f);
        tree.insertObject(&a);
        tree.insertObject(&gone);
        a.place(10.0f, 10.0f, 5.0f);
        tree.updateObject(&a);
        ASSERT_EQ(listOf(cell), (Items{&gone, &a}));
    }
    EXPECT_EQ(listOf(cell), Items{&a});
    ASSERT_TRUE(tree.init(5, kRoomSize, kRoomSize));
    EXPECT_EQ(a.m_node, nullptr);
    tree.insertObject(&a);
    {
        AQuadTree other;
        ASSERT_TRUE(other.init(3, 100.0f, 100.0f));
        other.insertObject(&a); // taken out of the first tree's node
        EXPECT_EQ(listOf(tree.getNode(4, 8, 8)), Items{});
    }
    EXPECT_EQ(a.m_node, nullptr);
}

// [SECTION] Queries against a brute-force scan

bool overlaps(const ABox& a, const ABox& b)
{
    return a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY && a.minY <= b.maxY;
}

bool within(const Probe* p, glm::vec2 point, float reach)
{
    const double dx = double(p->m_body.x) - point.x;
    const double dy = double(p->m_body.y) - point.y;
    return dx * dx + dy * dy <= double(reach) * reach;
}

bool none(const Probe* p, uint32_t mask)
{
    return (p->m_flags & mask) == 0;
}

bool sphereInVolume(const XKFrustum& v, glm::vec3 c, float r)
{
    const glm::vec3 d = c - v.eye;
    const float f = glm::dot(d, v.forward) * v.tanHalfFov;
    return std::fabs(glm::dot(d, v.up)) <= f + r * v.verticalSecant &&
        std::fabs(glm::dot(d, v.right)) <= f * v.aspect + r * v.horizontalSecant;
}

class QuadTreeRandom : public testing::Test {
protected:
    static constexpr int kItemCount = 1500;
    static constexpr int kQueriesPerRound = 150;

    void SetUp() override
    {
        ASSERT_TRUE(m_tree.init(kSegmentLevels, kRoomSize, kRoomSize));
        const uint16_t types[] = {0, 150, kTypeIdAvatar, kTypeIdWolf, kTypeIdDeer, kTypeIdRabbit, kTypeIdSnake,
            kTypeIdBeeSwarm, kTypeIdTurtle, kTypeIdSheep, kTypeIdBird, kTypeIdWolfMoon};
        for (int i = 0; i < kItemCount; ++i) {
            auto p = std::make_unique<Probe>(0.0f, 0.0f, 1.0f);
            moveRandomly(*p);
            const float z = uniform(-50.0f, 200.0f);
            p->setFoot(z, uniform(0.0f, 150.0f));
            p->m_typeId = types[m_random() % (sizeof(types) / sizeof(types[0]))];
            m_tree.insertObject(p.get());
            p->m_flags = randomFlags(); // after filing, as the segment flags objects it removes
            m_items.push_back(std::move(p));
        }
    }

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_random); }

    uint32_t randomFlags()
    {
        const uint32_t bits[] = {kObjectFlagRemoved, kObjectFlagHidden, kObjectFlagDying, kObjectFlagFirstPass,
            kObjectFlagLandingBlocker, kObjectFlagCreature, kObjectFlagPlant};
        uint32_t flags = 0;
        for (uint32_t bit : bits)
            flags |= (m_random() % 6 == 0) ? bit : 0u;
        return flags;
    }

    // Mostly small things, some large ones, a few beyond the room's border; the body
    // radius never exceeds the aabb radius.
    void moveRandomly(Probe& p)
    {
        const uint32_t kind = m_random() % 20;
        const float aabb = kind < 12 ? uniform(1.0f, 40.0f)
            : kind < 18              ? uniform(40.0f, 300.0f)
                                     : uniform(300.0f, 1500.0f);
        const float reach = kHalfRoom + 200.0f;
        const float x = uniform(-reach, reach); // one draw per statement: a fixed order of draws
        const float y = uniform(-reach, reach);
        const float body = aabb * uniform(0.0f, 1.0f);
        p.place(x, y, aabb, body);
    }

    ABox randomRect()
    {
        const float w = uniform(0.0f, m_random() % 4 == 0 ? 4000.0f : 600.0f);
        const float h = uniform(0.0f, m_random() % 4 == 0 ? 4000.0f : 600.0f);
        const float x = uniform(-kHalfRoom - 500.0f, kHalfRoom + 500.0f - w);
        const float y = uniform(-kHalfRoom - 500.0f, kHalfRoom + 500.0f - h);
        return {x, y, x + w, y + h};
    }
    glm::vec2 randomPoint()
    {
        const float reach = kHalfRoom + 300.0f;
        return {uniform(-reach, reach), uniform(-reach, reach)};
    }

    // The filed items passing a test, as a sorted list.
    template <typename Test>
    Items scan(Test&& test) const
    {
        Items hits;
        for (const auto& p : m_items) {
            if (p->m_node != nullptr && test(p.get()))
                hits.push_back(p.get());
        }
        return sorted(std::move(hits));
    }

    // Runs a query into a list that already holds an entry: the entry must stay first
    // and the appended hits must equal the scan.
    template <typename Query>
    Items run(Query&& query)
    {
        Items out{nullptr};
        query(out);
        EXPECT_EQ(out.front(), nullptr) << "the caller's entries are kept";
        return sorted(Items(out.begin() + 1, out.end()));
    }

    void checkAllQueries(int round)
    {
        for (int q = 0; q < kQueriesPerRound; ++q) {
            SCOPED_TRACE(testing::Message() << "round " << round << " query " << q);
            const ABox rect = randomRect();
            const glm::vec2 point = randomPoint();
            const float radius = uniform(0.0f, m_random() % 4 == 0 ? 1500.0f : 200.0f);
            const uint32_t exclude = randomFlags();
            const uint16_t type = m_items[m_random() % m_items.size()]->m_typeId;
            const uint16_t seekers[] = {
                kTypeIdWolf, kTypeIdSnake, kTypeIdBeeSwarm, kTypeIdTurtle, kTypeIdBird, kTypeIdDeer};
            const uint16_t seeker = seekers[m_random() % 6];
            const auto inRadius = [&](const Probe* p) { return within(p, point, radius + p->m_body.radius); };
            constexpr uint32_t kGone = kObjectFlagRemoved | kObjectFlagHidden;

            EXPECT_EQ(run([&](Items& o) { m_tree.getObjectsInRect(rect, o); }),
                scan([&](const Probe* p) { return overlaps(p->m_box, rect); }));
            EXPECT_EQ(run([&](Items& o) { m_tree.getLiveObjectsInRect(rect, o); }),
                scan([&](const Probe* p) { return none(p, kObjectFlagRemoved) && overlaps(p->m_box, rect); }));
            EXPECT_EQ(run([&](Items& o) { m_tree.getBlockingObjectsInRect(rect, o); }), scan([&](const Probe* p) {
                return none(p, kGone | kObjectFlagFirstPass) && overlaps(p->m_box, rect);
            }));
            EXPECT_EQ(run([&](Items& o) { m_tree.getObjectsAtPoint(point, o); }), scan([&](const Probe* p) {
                return none(p, kGone) && overlaps(p->m_box, {point.x, point.y, point.x, point.y});
            }));
            EXPECT_EQ(run([&](Items& o) { m_tree.getObjectsInRadius(point, radius, exclude, o); }),
                scan([&](const Probe* p) { return none(p, exclude) && inRadius(p); }));
            EXPECT_EQ(run([&](Items& o) { m_tree.getAllObjectsInRadius(point, radius, o); }), scan(inRadius));
            EXPECT_EQ(run([&](Items& o) { m_tree.getObjectsOfTypeInRadius(point, radius, type, o); }),
                scan([&](const Probe* p) { return none(p, kObjectFlagHidden) && p->m_typeId == type && inRadius(p); }));
            EXPECT_EQ(run([&](Items& o) { m_tree.getTargetsInRadius(point, radius, seeker, o); }),
                scan([&](const Probe* p) {
                    return !none(p, kObjectFlagCreature) && reactsToType(seeker, p->m_typeId) && inRadius(p);
                }));
            EXPECT_EQ(m_tree.findObjectOfType(point, radius, type),
                !scan([&](const Probe* p) { return none(p, kGone) && p->m_typeId == type && inRadius(p); }).empty());
            EXPECT_EQ(m_tree.countDeerNear(point), static_cast<int32_t>(scan([&](const Probe* p) {
                return none(p, kGone) && p->m_typeId == kTypeIdDeer && within(p, point, 1000.0f + p->m_body.radius);
            }).size()));
            EXPECT_EQ(m_tree.isNearLandingBlocker(point), !scan([&](const Probe* p) {
                return !none(p, kObjectFlagLandingBlocker) && within(p, point, p->m_body.radius + 100.0f);
            }).empty());

            // Collision with a free body and with the body of a filed item.
            ACollisionBody free;
            free.x = point.x;
            free.y = point.y;
            free.z = uniform(-50.0f, 200.0f);
            free.radius = uniform(0.0f, 150.0f);
            free.height = uniform(0.0f, 150.0f);
            const Probe* owner = m_items[m_random() % m_items.size()].get();
            for (const ACollisionBody* body : {static_cast<const ACollisionBody*>(&free), &owner->m_body}) {
                const auto collides = [&](const Probe* p) {
                    const double dx = double(p->m_body.x) - body->x;
                    const double dy = double(p->m_body.y) - body->y;
                    const double reach = double(p->m_body.radius) + body->radius;
                    const float dz = p->m_body.z - body->z;
                    return &p->m_body != body && none(p, kObjectFlagHidden) && dx * dx + dy * dy <= reach * reach &&
                        dz >= -p->m_body.height && dz <= body->height;
                };
                const Items expected = scan(collides);
                EXPECT_EQ(run([&](Items& o) { m_tree.getCollidingObjects(*body, o); }), expected);
                EXPECT_EQ(m_tree.isBodyBlocked(*body), !expected.empty());
            }

            // The view tests may also take items outside the rectangle from the nodes
            // it touches; a rectangle over the whole room takes every node.
            ViewFootprint footprint{
                point.x, point.y, uniform(1500.0f, 3000.0f), uniform(0.2f, 0.6f), uniform(0.1f, 0.4f)};
            XKCamera camera;
            camera.setPerspective(30.0f, 16.0f / 9.0f, 1.0f, 5000.0f);
            camera.setLookAt({point.x, point.y, footprint.cameraHeight}, {point.x, point.y, 0.0f}, {0.0f, 1.0f, 0.0f});
            const XKFrustum volume = camera.getFrustum();
            const auto seen = [&](const Probe* p) {
                return none(p, kGone) && footprint.overlapsRectAtHeight(p->m_box, p->m_body.z);
            };
            const auto cast = [&](const Probe* p) {
                const ABox& b = p->m_box;
                const float r = 0.5f * std::hypot(b.maxX - b.minX, b.maxY - b.minY);
                return none(p, kGone) &&
                    sphereInVolume(volume, {(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2, p->m_body.z}, r);
            };
            const ABox room{-kHalfRoom - 1.0f, -kHalfRoom - 1.0f, kHalfRoom + 1.0f, kHalfRoom + 1.0f};
            EXPECT_EQ(run([&](Items& o) { m_tree.getObjectsInViewFootprint(room, footprint, o); }), scan(seen));
            EXPECT_EQ(run([&](Items& o) { m_tree.getObjectsInShadowVolume(room, volume, o); }), scan(cast));
            const Items inView = run([&](Items& o) { m_tree.getObjectsInViewFootprint(rect, footprint, o); });
            const Items inVolume = run([&](Items& o) { m_tree.getObjectsInShadowVolume(rect, volume, o); });
            const Items seenInRect = scan([&](const Probe* p) { return seen(p) && overlaps(p->m_box, rect); });
            EXPECT_TRUE(std::includes(inView.begin(), inView.end(), seenInRect.begin(), seenInRect.end()));
            const Items allSeen = scan(seen);
            const Items allCast = scan(cast);
            EXPECT_TRUE(std::includes(allSeen.begin(), allSeen.end(), inView.begin(), inView.end()));
            EXPECT_TRUE(std::includes(allCast.begin(), allCast.end(), inVolume.begin(), inVolume.end()));
            const Items castInRect = scan([&](const Probe* p) { return cast(p) && overlaps(p->m_box, rect); });
            EXPECT_TRUE(std::includes(inVolume.begin(), inVolume.end(), castInRect.begin(), castInRect.end()));
        }
    }

    std::mt19937 m_random{20240615};
    AQuadTree m_tree;
    std::vector<std::unique_ptr<Probe>> m_items;
};

TEST_F(QuadTreeRandom, everyQueryMatchesABruteForceScan)
{
    for (int round = 0; round < 3; ++round) {
        checkAllQueries(round);
        // Move a third of the live items (across nodes, out of the room and back),
        // take some out, put some back and change flags, then query again.
        for (auto& p : m_items) {
            const uint32_t roll = m_random() % 12;
            if (roll < 4 && none(p.get(), kObjectFlagRemoved)) {
                moveRandomly(*p);
                m_tree.updateObject(p.get());
                ASSERT_NE(p->m_node, nullptr);
            } else if (roll == 4) {
                m_tree.removeObject(p.get());
            } else if (roll == 5) {
                p->m_flags &= ~kObjectFlagRemoved;
                m_tree.insertObject(p.get());
            } else if (roll == 6) {
                p->m_flags = randomFlags();
            }
        }
        // Every filed item sits in the node its box belongs to, listed once.
        size_t listed = 0;
        for (uint32_t i = 0; i < m_tree.getNodeCount(); ++i) {
            for (AQuadTreeItem* item : rootOf(m_tree)[i]) {
                EXPECT_EQ(item->m_node, rootOf(m_tree) + i);
                EXPECT_EQ(m_tree.findNode(item->m_box), item->m_node);
                ++listed;
            }
        }
        EXPECT_EQ(listed, scan([](const Probe*) { return true; }).size());
    }
}

// [SECTION] Reaches and collision rules

TEST(QuadTree, fixedReachAndFlagRules)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    struct Placed {
        float x, y, radius;
        uint16_t type;
        uint32_t flags;
    };
    // Deer count: 1000 + item radius, inclusive; hidden or removed deer and other
    // types do not count. Exact binary values keep the edges exact.
    const Placed deer[] = {
        {1010.0f, 0.0f, 10.0f, kTypeIdDeer, 0},                      // exactly on the reach
        {0.0f, -1011.0f, 10.0f, kTypeIdDeer, 0},                     // one unit beyond
        {-600.0f, 800.0f, 0.0f, kTypeIdDeer, kObjectFlagCreature},   // 1000 away, radius 0
        {20.0f, 0.0f, 5.0f, kTypeIdDeer, kObjectFlagHidden},
        {30.0f, 0.0f, 5.0f, kTypeIdDeer, kObjectFlagRemoved},
        {40.0f, 0.0f, 5.0f, kTypeIdWolf, 0},
    };
    std::vector<std::unique_ptr<Probe>> items;
    for (const Placed& d : deer) {
        items.push_back(std::make_unique<Probe>(d.x, d.y, d.radius));
        items.back()->m_typeId = d.type;
        tree.insertObject(items.back().get());
        items.back()->m_flags = d.flags;
    }
    EXPECT_EQ(tree.countDeerNear({0.0f, 0.0f}), 2);
    EXPECT_TRUE(tree.findObjectOfType({0.0f, 0.0f}, 40.0f, kTypeIdWolf));
    EXPECT_FALSE(tree.findObjectOfType({0.0f, 0.0f}, 40.0f, kTypeIdDeer)) << "the near deer are hidden or removed";
    EXPECT_FALSE(tree.findObjectOfType({0.0f, 0.0f}, 40.0f, kTypeIdRabbit));

    // A landing blocker is found hidden and removed; reach = item radius + 100.
    Probe blocker(-1500.0f, 0.0f, 20.0f);
    tree.insertObject(&blocker);
    blocker.m_flags = kObjectFlagLandingBlocker | kObjectFlagHidden | kObjectFlagRemoved;
    EXPECT_TRUE(tree.isNearLandingBlocker({-1380.0f, 0.0f}));
    EXPECT_FALSE(tree.isNearLandingBlocker({-1379.0f, 0.0f}));
    blocker.m_flags = kObjectFlagHidden;
    EXPECT_FALSE(tree.isNearLandingBlocker({-1500.0f, 0.0f}));

    // Targets: creatures of the types the seeker reacts to, never its own type.
    Probe wolf(-2000.0f, -2000.0f, 10.0f);
    Probe prey(-1950.0f, -2000.0f, 10.0f);
    Probe tame(-1960.0f, -2000.0f, 10.0f);
    Probe pack(-1970.0f, -2000.0f, 10.0f);
    for (Probe* p : {&wolf, &prey, &tame, &pack})
        tree.insertObject(p);
    wolf.m_typeId = kTypeIdWolf;
    pack.m_typeId = kTypeIdWolf;
    prey.m_typeId = kTypeIdDeer;
    tame.m_typeId = kTypeIdDeer;
    wolf.m_flags = pack.m_flags = prey.m_flags = kObjectFlagCreature;
    Items out;
    tree.getTargetsInRadius({-2000.0f, -2000.0f}, 100.0f, kTypeIdWolf, out);
    EXPECT_EQ(out, Items{&prey});
}

TEST(QuadTree, onlyTheNodesTheRectangleTouchesAreSearched)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    // A small box with a large body: filed in one deepest cell, out of reach of a
    // query whose rectangle does not touch that cell, even though the body reaches.
    Probe wide(400.0f, 40.0f, 5.0f, 500.0f);
    tree.insertObject(&wide);
    Items out;
    tree.getAllObjectsInRadius({0.0f, 40.0f}, 10.0f, out);
    EXPECT_TRUE(out.empty());
    tree.getAllObjectsInRadius({0.0f, 40.0f}, 400.0f, out);
    EXPECT_EQ(out, Items{&wide});

    // A query at a corner, reaching past the border, still searches the root and
    // the clamped border cells.
    tree.removeObject(&wide);
    Probe centre(0.0f, 0.0f, 5.0f, 5.0f);
    Probe outside(2600.0f, 2600.0f, 5.0f);
    Probe corner(2540.0f, 2540.0f, 5.0f);
    for (Probe* p : {&centre, &outside, &corner})
        tree.insertObject(p);
    out.clear();
    tree.getAllObjectsInRadius({2555.0f, 2555.0f}, 3700.0f, out);
    EXPECT_EQ(sorted(out), sorted({&centre, &outside, &corner}));
    out.clear();
    tree.getObjectsAtPoint({2600.0f, 2600.0f}, out);
    tree.getObjectsAtPoint({2540.0f, 2540.0f}, out);
    EXPECT_EQ(out, (Items{&outside, &corner}));
}

TEST(QuadTree, collisionSkipsTheBodysOwnItemAndCountsTouchingFeet)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    Probe mover(100.0f, 100.0f, 10.0f);
    mover.setFoot(0.0f, 50.0f);
    tree.insertObject(&mover);
    Items out;
    tree.getCollidingObjects(mover.m_body, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(tree.isBodyBlocked(mover.m_body));
    EXPECT_TRUE(tree.isBodyBlocked(mover.m_body, 1.0f)) << "the scaled copy is no item's body";

    struct Case {
        const char* name;
        float x, z, height;
        bool hit;
    };
    const Case cases[] = {
        {"standing on top", 110.0f, 50.0f, 10.0f, true},
        {"above the top", 110.0f, 50.5f, 10.0f, false},
        {"head at the foot", 110.0f, -20.0f, 20.0f, true},
        {"below the foot", 110.0f, -20.5f, 20.0f, false},
        {"radii just touching", 120.0f, 0.0f, 10.0f, true},
        {"radii apart", 120.5f, 0.0f, 10.0f, false},
    };
    for (const Case& c : cases) {
        Probe other(c.x, 100.0f, 10.0f);
        other.setFoot(c.z, c.height);
        tree.insertObject(&other);
        out.clear();
        tree.getCollidingObjects(mover.m_body, out);
        EXPECT_EQ(out.size(), c.hit ? 1u : 0u) << c.name;
        EXPECT_EQ(tree.isBodyBlocked(mover.m_body), c.hit) << c.name;
        other.m_flags = kObjectFlagHidden;
        EXPECT_FALSE(tree.isBodyBlocked(mover.m_body)) << c.name << ": hidden items do not block";
    }
}

TEST(QuadTree, viewFootprintSeesRectanglesByHeight)
{
    const ViewFootprint view{100.0f, -50.0f, 1000.0f, 0.5f, 0.25f}; // reach at height 0: 500 x 250
    struct Case {
        ABox rect;
        float height;
        bool seen;
    };
    const Case cases[] = {
        {{600.0f, -50.0f, 800.0f, -50.0f}, 0.0f, true},    // touches the right edge
        {{601.0f, -50.0f, 800.0f, -50.0f}, 0.0f, false},
        {{-500.0f, -50.0f, -400.0f, -50.0f}, 0.0f, true},  // touches the left edge
        {{-500.0f, -50.0f, -401.0f, -50.0f}, 0.0f, false},
        {{100.0f, 200.0f, 100.0f, 300.0f}, 0.0f, true},    // touches the far edge
        {{100.0f, 200.0f, 100.0f, 300.0f}, 200.0f, false}, // higher up, the view is narrower
        {{-2000.0f, -2000.0f, 2000.0f, 2000.0f}, 0.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.overlapsRectAtHeight(c.rect, c.height), c.seen) << c.rect.minX << " " << c.rect.minY;
}

// [SECTION] Handlers that change the tree

class QuadTreeHandlers : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.init(kSegmentLevels, kRoomSize, kRoomSize));
        // Twelve items in one deepest cell and a few around it, all within reach.
        for (int i = 0; i < 12; ++i)
            add(10.0f + 5.0f * i, 10.0f, 2.0f);
        add(-10.0f, 10.0f, 30.0f); // in the root
        add(90.0f, 90.0f, 2.0f);
    }
    Probe& add(float x, float y, float r)
    {
        m_items.push_back(std::make_unique<Probe>(x, y, r));
        m_tree.insertObject(m_items.back().get());
        return *m_items.back();
    }
    size_t messaged() const
    {
        return static_cast<size_t>(std::count_if(m_items.begin(), m_items.end(),
            [](const auto& p) { return !p->m_messages.empty(); }));
    }

    AQuadTree m_tree;
    std::vector<std::unique_ptr<Probe>> m_items;
};

TEST_F(QuadTreeHandlers, eachReceiverCanTakeItselfOutOrFileItselfAgain)
{
    // Either moves a node's entries under a walk over that node: taking out moves
    // the last entry into the receiver's place, filing again appends the receiver.
    struct Case {
        const char* name;
        void (*handle)(AQuadTree&, Probe&);
        bool filedAfter;
    };
    const Case cases[] = {
        {"taken out", [](AQuadTree& tree, Probe& self) { tree.removeObject(&self); }, false},
        {"filed again", [](AQuadTree& tree, Probe& self) { tree.insertObject(&self); }, true},
    };
    for (const Case& c : cases) {
        m_items.clear();
        SetUp();
        for (auto& p : m_items)
            p->m_onMessage = [this, &c](Probe& self, int32_t) { c.handle(m_tree, self); };
        m_tree.sendMessageInRadius({50.0f, 10.0f}, 200.0f, 3);
        for (auto& p : m_items) {
            EXPECT_EQ(p->m_messages, std::vector<int32_t>{3}) << c.name;
            EXPECT_EQ(p->m_node != nullptr, c.filedAfter) << c.name;
        }
    }
}

TEST_F(QuadTreeHandlers, itemsRemovedBeforeTheirTurnGetNoMessage)
{
    struct Case {
        const char* name;
        void (*remove)(AQuadTree&, Probe&);
    };
    const Case cases[] = {
        {"taken out of the tree", [](AQuadTree& tree, Probe& p) { tree.removeObject(&p); }},
        {"flagged removed", [](AQuadTree&, Probe& p) { p.m_flags |= kObjectFlagRemoved; }},
        {"flagged and filed again", [](AQuadTree& tree, Probe& p) {
             p.m_flags |= kObjectFlagRemoved;
             tree.insertObject(&p);
         }},
    };
    for (const Case& c : cases) {
        m_items.clear();
        SetUp();
        for (auto& p : m_items) {
            p->m_onMessage = [this, &c](Probe& self, int32_t) {
                for (auto& other : m_items) {
                    if (other.get() != &self)
                        c.remove(m_tree, *other);
                }
            };
        }
        m_tree.sendMessageInRadius({50.0f, 10.0f}, 200.0f, 4);
        EXPECT_EQ(messaged(), 1u) << c.name;
    }
}

TEST_F(QuadTreeHandlers, receiversMayMoveAndAddItemsAndSendAgain)
{
    std::vector<std::unique_ptr<Probe>> added;
    for (auto& p : m_items) {
        p->m_onMessage = [&](Probe& self, int32_t code) {
            if (code != 5)
                return;
            // Move out of the cell (into the root and back into another cell), add a
            // newcomer in reach, and pass on a second message nearby.
            self.place(0.0f, self.m_body.y, 2.0f);
            m_tree.updateObject(&self);
            self.place(self.m_body.x + 500.0f, -300.0f, 2.0f);
            m_tree.updateObject(&self);
            added.push_back(std::make_unique<Probe>(50.0f, 10.0f, 2.0f));
            m_tree.insertObject(added.back().get());
            m_tree.sendMessageInRadius({50.0f, 10.0f}, 1.0f, 6);
        };
    }
    m_tree.sendMessageInRadius({50.0f, 10.0f}, 200.0f, 5);
    for (auto& p : m_items)
        EXPECT_EQ(std::count(p->m_messages.begin(), p->m_messages.end(), 5), 1);
    // Newcomer k was there for the nested sends of receivers k .. n - 1.
    ASSERT_EQ(added.size(), m_items.size());
    for (size_t k = 0; k < added.size(); ++k)
        EXPECT_EQ(added[k]->m_messages, std::vector<int32_t>(added.size() - k, 6)) << k;
}

TEST_F(QuadTreeHandlers, windPushesVisiblePlantsWithDrawnStrengths)
{
    for (auto& p : m_items)
        p->m_flags = kObjectFlagPlant;
    m_items[0]->m_flags |= kObjectFlagHidden;
    m_items[1]->m_flags = 0;
    m_items[2]->m_flags |= kObjectFlagRemoved; // not excluded by the wind
    m_items[3]->m_flags |= kObjectFlagFirstPass;
    m_items[4]->m_flags |= kObjectFlagFirstPass;
    m_items.back()->m_flags = kObjectFlagPlant; // (90, 90) + 2 is beyond 65 of (30, 10)

    seedRandom(77);
    const glm::vec2 direction{0.6f, -0.8f};
    m_tree.applyWindImpulse({30.0f, 10.0f}, direction);

    // One draw per pushed item in the order they were pushed: replay the draws in
    // that order to learn the order.
    std::vector<Probe*> pushed;
    for (auto& p : m_items) {
        if (!p->m_pushes.empty())
            pushed.push_back(p.get());
    }
    EXPECT_EQ(m_items[0]->m_pushes.size(), 0u);
    EXPECT_EQ(m_items[1]->m_pushes.size(), 0u);
    EXPECT_EQ(m_items[2]->m_pushes.size(), 1u);
    EXPECT_EQ(m_items.back()->m_pushes.size(), 0u);
    ASSERT_EQ(pushed.size(), m_items.size() - 3);
    const auto firstPass = [](const Probe* p) { return (p->m_flags & kObjectFlagFirstPass) != 0; };
    Items traversal;
    m_tree.getObjectsInRect({-35.0f, -55.0f, 95.0f, 75.0f}, traversal); // the wind's square around (30, 10)
    seedRandom(77);
    for (AQuadTreeItem* item : traversal) {
        const Probe* p = static_cast<const Probe*>(item);
        if (p->m_pushes.empty())
            continue;
        ASSERT_EQ(p->m_pushes.size(), 1u);
        const float expected = firstPass(p) ? randomFloatRange(0.2f, 0.3f) : randomFloatRange(0.9f, 1.1f);
        EXPECT_EQ(p->m_pushes[0].strength, expected);
        EXPECT_EQ(p->m_pushes[0].dx, direction.x);
        EXPECT_EQ(p->m_pushes[0].dy, direction.y);
    }
}

// [SECTION] Allocation

TEST(QuadTree, queriesMovesAndDeliveriesAllocateNothingOnceWarm)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-2400.0f, 2400.0f);
    std::vector<std::unique_ptr<Probe>> items;
    for (int i = 0; i < 2000; ++i) {
        items.push_back(std::make_unique<Probe>(coordinate(random), coordinate(random), 20.0f));
        items.back()->m_flags = (i % 3 == 0) ? kObjectFlagPlant : kObjectFlagCreature;
        items.back()->m_typeId = (i % 2 == 0) ? kTypeIdDeer : kTypeIdWolf;
        items.back()->m_onMessage = [&tree](Probe& self, int32_t) {
            tree.removeObject(&self);
            tree.insertObject(&self);
        };
        tree.insertObject(items.back().get());
    }
    Items out;
    out.reserve(items.size() * 8);
    ViewFootprint footprint{0.0f, 0.0f, 2500.0f, 0.5f, 0.3f};
    XKCamera camera;
    camera.setPerspective(30.0f, 16.0f / 9.0f, 1.0f, 5000.0f);
    camera.setLookAt({0.0f, 0.0f, 2500.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const XKFrustum volume = camera.getFrustum();

    const auto round = [&](int i) {
        const float x = -2000.0f + 4.0f * static_cast<float>(i);
        const ABox view{x - 1200.0f, -700.0f, x + 1200.0f, 700.0f};
        out.clear();
        tree.getObjectsInRect(view, out);
        tree.getLiveObjectsInRect(view, out);
        tree.getBlockingObjectsInRect(view, out);
        tree.getObjectsAtPoint({x, 0.0f}, out);
        tree.getObjectsInRadius({x, 0.0f}, 300.0f, kObjectFlagHidden, out);
        tree.getAllObjectsInRadius({x, 0.0f}, 300.0f, out);
        tree.getObjectsOfTypeInRadius({x, 0.0f}, 300.0f, kTypeIdDeer, out);
        tree.getTargetsInRadius({x, 0.0f}, 300.0f, kTypeIdWolf, out);
        tree.getCollidingObjects(items[i % items.size()]->m_body, out);
        tree.getObjectsInViewFootprint(view, footprint, out);
        tree.getObjectsInShadowVolume(view, volume, out);
        g_sink = tree.findObjectOfType({x, 0.0f}, 300.0f, kTypeIdDeer);
        g_sink = tree.countDeerNear({x, 0.0f}) > 0;
        g_sink = tree.isNearLandingBlocker({x, 0.0f});
        g_sink = tree.isBodyBlocked(items[i % items.size()]->m_body, 1.5f);
        tree.sendMessageInRadius({x, 0.0f}, 200.0f, 9);
        tree.applyWindImpulse({x, 0.0f}, {1.0f, 0.0f});
        // Back and forth across node boundaries: each node keeps its capacity.
        Probe& mover = *items[i % items.size()];
        const float homeX = mover.m_body.x;
        const float homeY = mover.m_body.y;
        mover.place(homeX + 90.0f, homeY, 20.0f);
        tree.updateObject(&mover);
        mover.place(homeX, homeY, 20.0f);
        tree.updateObject(&mover);
    };
    for (int i = 0; i < 1000; ++i) // warm-up: node lists, the hit list and `out` reach their sizes
        round(i);
    for (auto& p : items) {
        p->m_messages.clear();
        p->m_messages.reserve(4096);
        p->m_pushes.clear();
        p->m_pushes.reserve(4096);
    }
    const int64_t before = g_allocations.load();
    for (int i = 0; i < 1000; ++i)
        round(i);
    EXPECT_EQ(g_allocations.load() - before, 0);
}

} // namespace

namespace {

// A herd that crosses a room filed with scenery enters nodes no item has entered
// before, alone and packed together, and leaves nodes empty behind it: the node
// lists take their blocks from the tree's store and give them back, so the crossing
// allocates nothing, and every node still lists its items in filing order.
TEST(QuadTree, herdCrossingUnvisitedNodesAllocatesNothing)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-2400.0f, 2400.0f);
    std::vector<std::unique_ptr<Probe>> scenery;
    for (int i = 0; i < 300; ++i) {
        scenery.push_back(std::make_unique<Probe>(coordinate(random), coordinate(random), 15.0f));
        tree.insertObject(scenery.back().get());
    }
    struct Case {
        const char* name;
        int animals;
        float spacing; // world units between neighbours of the herd
    };
    const Case cases[] = {{"alone", 1, 0.0f}, {"spread out", 12, 90.0f}, {"packed into one cell", 40, 1.0f}};
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Probe>> herd;
        const auto placeHerd = [&](float x, float y) {
            for (int i = 0; i < c.animals; ++i)
                herd[static_cast<size_t>(i)]->place(x + c.spacing * static_cast<float>(i % 6),
                    y + c.spacing * static_cast<float>(i / 6), 10.0f);
        };
        for (int i = 0; i < c.animals; ++i)
            herd.push_back(std::make_unique<Probe>(0.0f, 0.0f, 10.0f));
        placeHerd(-2500.0f, -2500.0f);
        for (auto& animal : herd)
            tree.insertObject(animal.get());
        const int64_t before = g_allocations.load();
        // Diagonally through the room in steps smaller than a deepest cell (80 units).
        for (float t = -2500.0f; t < 2000.0f; t += 37.0f) {
            placeHerd(t, t * 0.8f);
            for (auto& animal : herd)
                tree.updateObject(animal.get());
        }
        EXPECT_EQ(g_allocations.load() - before, 0) << c.name;
        for (auto& animal : herd) {
            EXPECT_EQ(animal->m_node, tree.findNode(animal->m_box)) << c.name;
            tree.removeObject(animal.get());
        }
    }
    size_t listed = 0;
    for (uint32_t i = 0; i < tree.getNodeCount(); ++i) {
        for (AQuadTreeItem* item : rootOf(tree)[i]) {
            EXPECT_EQ(item->m_node, rootOf(tree) + i);
            ++listed;
        }
    }
    EXPECT_EQ(listed, scenery.size());
    EXPECT_EQ(tree.getListStore().getChunkCount(), 1u) << "a room's worth of items fits the first chunk";
}

// Blocks shrink with their node and are handed out again: a node that grew and
// emptied leaves blocks that the next node of that size takes, and the order of the
// items kept is the order the swap-with-last rule leaves.
TEST(QuadTree, nodeListsShrinkAndKeepTheirOrder)
{
    AQuadTree tree;
    ASSERT_TRUE(tree.init(kSegmentLevels, kRoomSize, kRoomSize));
    std::vector<std::unique_ptr<Probe>> items;
    for (int i = 0; i < 9; ++i) {
        items.push_back(std::make_unique<Probe>(1000.0f + static_cast<float>(i), 1000.0f, 2.0f));
        tree.insertObject(items.back().get());
    }
    AQuadTreeNode* cell = items[0]->m_node;
    ASSERT_EQ(cell->size(), 9u);
    const size_t reserved = tree.getListStore().getReservedPointers();
    // 9 -> 4 items: the list moves into a block of 4, in swap-with-last order.
    for (int i : {0, 1, 2, 3, 4})
        tree.removeObject(items[static_cast<size_t>(i)].get());
    EXPECT_EQ(listOf(cell), (Items{items[8].get(), items[7].get(), items[6].get(), items[5].get()}));
    // Filing them again, and into another node, uses the blocks given back.
    for (int i : {0, 1, 2, 3, 4})
        tree.insertObject(items[static_cast<size_t>(i)].get());
    EXPECT_EQ(cell->size(), 9u);
    EXPECT_EQ(tree.getListStore().getReservedPointers(), reserved);
}

} // namespace
