// The movement-and-collision step of 500 movers in a crowded scene, per update: each
// mover walks a step along its heading, runs AMovingObject::moveAndCollide against
// 2000 bodies of every kind and the other movers, and is re-filed in the quad tree.
// The baseline does the same walk but finds each mover's contacts by testing every
// body of the scene, as a scene without a quad tree would, and reacts to none of
// them. The figures are movers per second.
#include "objects/moving_object.h"

#include "segment/world_segment.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int32_t kMovers = 500;
constexpr int32_t kBodies = 2000;
constexpr float kSceneHalfSize = 2560.0f; // world units: a 5120 x 5120 room
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kSceneSeed = 20240612;

struct Walker : AMovingObject {
    // Walks a step and turns a little; keeps to the room.
    glm::vec2 walk(float dt)
    {
        m_heading += 0.3f * dt;
        const glm::vec2 direction(std::cos(m_heading), std::sin(m_heading));
        glm::vec2 next = glm::vec2(m_position) + direction * (m_speed * dt);
        if (std::fabs(next.x) > kSceneHalfSize - 50.0f || std::fabs(next.y) > kSceneHalfSize - 50.0f) {
            m_heading += 3.1415927f;
            next = glm::vec2(m_position);
        }
        setPosition({next, m_position.z});
        return direction;
    }
};

// The crowded room: bodies of every kind, then the movers among them.
struct CrowdedScene {
    AWorldSegment segment{42};
    std::vector<Walker*> movers;
    std::vector<AGameObject*> bodies;

    CrowdedScene()
    {
        segment.setRect({-kSceneHalfSize, -kSceneHalfSize, kSceneHalfSize, kSceneHalfSize});
        std::mt19937 random(kSceneSeed);
        std::uniform_real_distribution<float> place(-kSceneHalfSize + 60.0f, kSceneHalfSize - 60.0f);
        std::uniform_real_distribution<float> size(15.0f, 45.0f);
        const ACollisionKind kinds[] = {kStatic, kStatic, kStaticSoft, kStaticSoftSmall, kParticles};
        for (int32_t i = 0; i < kBodies; ++i) {
            auto* body = new AGameObject();
            body->m_body.radius = size(random);
            body->m_aabbRadius = body->m_body.radius;
            body->m_body.height = 90.0f;
            body->m_body.kind = kinds[i % 5];
            body->m_agot = kAgotStatic;
            body->setSegment(&segment);
            body->setPositionOnGround(place(random), place(random));
            segment.addObject(body);
            bodies.push_back(body);
        }
        for (int32_t i = 0; i < kMovers; ++i) {
            auto* mover = new Walker();
            mover->m_body.radius = 23.0f;
            mover->m_aabbRadius = 50.0f;
            mover->m_body.height = 120.0f;
            mover->m_body.mass = 100.0f;
            mover->m_body.spring = 40000.0f;
            mover->m_body.kind = kMovable;
            mover->m_agot = kAgotDynamic;
            mover->m_stepHeight = 20.0f;
            mover->m_speed = 300.0f;
            mover->m_heading = place(random);
            mover->setSegment(&segment);
            mover->setPositionOnGround(place(random), place(random));
            segment.addObject(mover);
            movers.push_back(mover);
        }
    }
};

// Contacts found by testing every body, as moveAndCollide's query tests them.
int32_t countContactsNaively(const CrowdedScene& scene, const AGameObject& mover)
{
    int32_t contacts = 0;
    const ACollisionBody& own = mover.m_body;
    auto test = [&](const AGameObject* other) {
        const ACollisionBody& body = other->m_body;
        if (&body == &own || (other->m_flags & kObjectFlagHidden) != 0)
            return;
        const float dx = body.x - own.x;
        const float dy = body.y - own.y;
        const float reach = body.radius + own.radius;
        const float foot = body.z - own.z;
        if (dx * dx + dy * dy <= reach * reach && foot >= -body.height && foot <= own.height)
            ++contacts;
    };
    for (const AGameObject* body : scene.bodies)
        test(body);
    for (const AGameObject* other : scene.movers)
        test(other);
    return contacts;
}

void collisionBaseline(benchmark::State& state)
{
    CrowdedScene scene;
    for (auto _ : state) {
        int32_t contacts = 0;
        for (Walker* mover : scene.movers) {
            mover->walk(kDt);
            contacts += countContactsNaively(scene, *mover);
            mover->refile();
        }
        benchmark::DoNotOptimize(contacts);
    }
    state.SetItemsProcessed(state.iterations() * kMovers);
}

void collisionMoveAndCollide(benchmark::State& state)
{
    CrowdedScene scene;
    for (auto _ : state) {
        int32_t collided = 0;
        for (Walker* mover : scene.movers) {
            const glm::vec2 direction = mover->walk(kDt);
            collided += mover->moveAndCollide(kDt, 0.02f, direction, true, nullptr) ? 1 : 0;
            mover->refile();
            mover->m_speed = 300.0f; // the classes ease their speed back; keep the crowd moving
        }
        benchmark::DoNotOptimize(collided);
    }
    state.SetItemsProcessed(state.iterations() * kMovers);
}

} // namespace

BENCHMARK(collisionBaseline)->Name("collision/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(collisionMoveAndCollide)->Name("collision/move_and_collide")->Unit(benchmark::kMicrosecond);
