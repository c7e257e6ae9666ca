// Moving objects and the collision step (see moving_object.h).
#include "objects/moving_object.h"

#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "objects/object_classes.h"
#include "objects/trigger_hook.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <mutex>
#include <set>
#include <string>

namespace {

// Descriptors whose mass was reported, so each is reported once. Set-ups run on the
// main thread and on the world loader thread.
std::mutex g_reportedMutex;
// Names of the descriptors already reported; a name goes in on its first report, so a second
// insert of it fails. Read and written only under g_reportedMutex.
std::set<std::string> g_reportedDescriptors;

void reportMassless(const AGameObjectDesc& desc)
{
    // The lock covers both the insert and the log, so two threads setting up movers from one
    // descriptor at once still log only one line.
    std::lock_guard<std::mutex> lock(g_reportedMutex);
    if (!g_reportedDescriptors.insert(desc.m_name).second)
        return;
    logError("Moving object descriptor %s gives coll_mass %g; its collisions use mass 1.\n", desc.m_name.c_str(),
        static_cast<double>(desc.m_collision.mass));
}

// The horizontal centre of a body; reaction and push-out directions are taken between these
// centres.
glm::vec2 centreOf(const ACollisionBody& body)
{
    return {body.x, body.y};
}

// Compared with the step top, so that a body whose top is at most z + m_stepHeight is stepped over
// rather than pushed against.
float topOf(const ACollisionBody& body)
{
    return body.z + body.height;
}

} // namespace

AMovingObject::AMovingObject()
{
    m_contacts.reserve(kMoverContactsReserve);
}

void AMovingObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    // Written as !(mass > 0) so that a NaN mass is reported too; isfinite adds infinity.
    if (!(desc.m_collision.mass > 0.0f) || !std::isfinite(desc.m_collision.mass))
        reportMassless(desc);
}

float AMovingObject::effectiveMass() const
{
    const float mass = m_body.mass;
    // Example: a descriptor without coll_mass reads as 0, so this gives 1, and impulses and spring
    // push-outs use mass 1.
    return mass > 0.0f && std::isfinite(mass) ? mass : 1.0f;
}

void AMovingObject::standOnGround()
{
    if (!m_inWater && m_segment != nullptr)
        m_position.z = m_segment->getGroundHeight(m_position.x, m_position.y);
}

void AMovingObject::slowBy(float factor, float friction, float drag, float dt)
{
    // Clamped per 1/60 s step, and raised to 60 dt so two 1/60 s frames slow as much as one 1/30 s
    // frame. Example: factor 4.55, drag 0.1, friction 1 gives 0.545; at dt 1/30 the speed keeps
    // 0.545² ≈ 0.30 of itself.
    const float perStep = clampFloat(1.0f - factor * drag * friction, kMinSpeedFactor, 1.0f);
    m_speed *= std::pow(perStep, 60.0f * dt);
}

void AMovingObject::springPushOut(const AGameObject& other, glm::vec2 towardOther, float distance, float dt,
    float drag)
{
    const float overlap = other.m_body.radius + m_body.radius - distance;
    // Negative, so the mover moves opposite towardOther. Example: radii 10 and 5 at distance 12
    // give overlap 3; spring 100 and mass 1 give -300, which at dt 1/60 moves the mover about
    // 0.083 units away.
    const float acceleration = -(other.m_body.spring * overlap) / effectiveMass();
    m_position.x += towardOther.x * acceleration * dt * dt;
    m_position.y += towardOther.y * acceleration * dt * dt;
    standOnGround();
    if (drag > 0.0f) {
        const float perStep = clampFloat(1.0f - drag * other.m_body.friction, kMinSpeedFactor, 1.0f);
        m_speed *= std::pow(perStep, 60.0f * dt);
    }
    updateBounds();
    m_pushed = true;
}

bool AMovingObject::moveAndCollide(float dt, float drag, glm::vec2 direction, bool probeGround,
    const AGameObject* ignored)
{
    // Cleared before any early return, so both flags always describe this step.
    m_pushed = false;
    m_touchedSoft = false;
    if (m_segment == nullptr)
        return false;
    // Taken from the starting z, so every step-over test in this call uses the same top even after
    // pushes move the mover.
    const float stepTop = m_position.z + m_stepHeight;

    // One query fills the candidates for the reaction pass and every round. The
    // handlers below may move or remove other objects; they never touch this list.
    m_contacts.clear();
    // The query uses m_body, so the body must already sit at the moved position.
    m_segment->m_quadTree.getCollidingObjects(m_body, m_contacts);
    if (m_contacts.empty())
        return false;

    // Kept for blockHeightStep, which may put the mover back here.
    const glm::vec2 oldPosition(m_position.x, m_position.y);
    const float oldZ = m_position.z;

    // Reaction pass, by the kind of each body.
    for (AQuadTreeItem* item : m_contacts) {
        // The segment's tree files game objects only.
        auto* other = static_cast<AGameObject*>(item);
        if (other == ignored)
            continue;
        const ACollisionBody& body = other->m_body;
        switch (body.kind) {
        case kStaticSoftSmall: {
            m_touchedSoft = true;
            onTouchSmallSoft(other, dt);
            const glm::vec2 offset = centreOf(body) - centreOf(m_body);
            const float distance = glm::length(offset);
            // With coincident centres the impulse goes along the mover's heading.
            const glm::vec2 towardOther = distance > 0.0f ? offset / distance
                                                          : glm::vec2(std::cos(m_heading), std::sin(m_heading));
            other->applyImpulse(effectiveMass() * m_speed, towardOther);
            if (drag > 0.0f)
                slowBy(kSoftSlowing, body.friction, drag, dt);
            break;
        }
        case kMovable:
        case kStaticSoft: {
            if (body.kind == kMovable ? canPassMovable(other, dt) : canPassSoft(other, dt))
                break;
            const glm::vec2 offset = centreOf(body) - centreOf(m_body);
            float distance = glm::length(offset);
            glm::vec2 towardOther;
            if (distance > 0.0f) {
                towardOther = offset / distance;
            } else {
                // Coincident centres get a random direction, and the distance is set just above 0
                // so the spring overlap is nearly the full sum of radii.
                const float angle = randomAngle();
                towardOther = {std::cos(angle), std::sin(angle)};
                distance = kCoincidentDistance;
            }
            if (body.kind == kStaticSoft) {
                // A soft body nearly straight ahead is pushed along the mover's way.
                if (glm::dot(towardOther, direction) > kAheadCosine)
                    towardOther = direction;
                // Records the mover as the segment's pusher; with several soft bodies touched in
                // one step it is written each time, to the same mover.
                m_segment->m_pusher = this;
            }
            other->applyImpulse(effectiveMass() * m_speed, towardOther);
            // Only bodies taller than the step top push the mover out; lower ones are stepped over
            // and only slow it.
            if (topOf(body) > stepTop) {
                springPushOut(*other, towardOther, distance, dt, drag);
            } else if (drag > 0.0f) {
                m_touchedSoft = true;
                slowBy(kSoftSlowing, body.friction, drag, dt);
            }
            break;
        }
        case kTrigger:
            // Only the trigger classes carry the hook; a descriptor that gives the
            // kind to another class has no reaction.
            if (auto* trigger = dynamic_cast<ATriggerHook*>(other))
                trigger->onTriggerEnter(this);
            break;
        default:
            break;
        }
    }

    // Push-out rounds against solid bodies.
    for (int32_t round = 0; round < kPushOutRounds; ++round) {
        bool moved = false;
        float total = 0.0f;
        for (AQuadTreeItem* item : m_contacts) {
            auto* other = static_cast<AGameObject*>(item);
            if (other == ignored || other->m_body.kind != kStatic)
                continue;
            const ACollisionBody& body = other->m_body;
            // canPassSoft is asked only in the first round; in later rounds an overlapping body
            // pushes even when it would have let the mover through.
            if (round == 0 && canPassSoft(other, dt))
                continue;
            if (topOf(body) <= stepTop)
                continue;
            const glm::vec2 offset = centreOf(body) - centreOf(m_body);
            const float reach = m_body.radius + body.radius;
            const float distanceSq = glm::dot(offset, offset);
            // Squared distances skip the square root for bodies that do not overlap.
            if (distanceSq >= reach * reach)
                continue;
            moved = true;
            const float distance = std::sqrt(distanceSq);
            // Coincident centres push sideways, perpendicular to the direction of travel.
            glm::vec2 normal = distance > 0.0f ? offset / distance : glm::vec2(-direction.y, direction.x);
            // Example: radii 10 and 20 at distance 25 give a push of 5.01, moving the mover 5.01
            // units away from the body's centre.
            float push = reach + kPushOutMargin - distance;
            total += push;
            // Running head-on into a large body pushes straight back along the way.
            if (glm::dot(normal, direction) > kAheadCosine && body.radius > kLargeBodyRadius)
                normal = direction;
            // A slope bottom carries the mover on downhill instead of pushing it back.
            if ((other->m_flags & kObjectFlagLandingBlocker) != 0 && other->m_classId == kClassIdASlopeBottom) {
                if (const AVoronoiEdge* edge =
                        m_segment->m_voronoiGraph.findNearestWallEdge(centreOf(body), kSlopeBottomReach)) {
                    const glm::vec2 downhill = edge->downhillNormal();
                    const float along = glm::dot(downhill, normal);
                    if (along > kAheadCosine) {
                        normal = downhill;
                        // A negative push moves the mover along downhill by 0.2 × along ×
                        // distance; the round's total is zeroed, so overlaps counted before it in
                        // the round do not reach onStuck.
                        push = -kSlopeBottomCarry * along * distance;
                        total = 0.0f;
                    }
                }
            }
            m_position.x -= normal.x * push;
            m_position.y -= normal.y * push;
            standOnGround();
            updateBounds();
            if (drag > 0.0f) {
                const float perStep = clampFloat(1.0f - kSolidSlowing * drag * body.friction, kMinSpeedFactor, 1.0f);
                m_speed *= std::pow(perStep, 60.0f * dt);
            }
            m_pushed = true;
        }
        if (!moved)
            break;
        if (round == kPushOutRounds - 1) {
            onStuck(total);
            break;
        }
    }

    // The ground is probed only after the mover was pushed or touched soft, and never while z is
    // left alone.
    if (probeGround && !m_inWater && (m_pushed || m_touchedSoft)) {
        if (blockHeightStep(oldPosition, oldZ))
            updateBounds();
    }
    return m_pushed;
}

bool AMovingObject::blockHeightStep(glm::vec2 oldPosition, float oldZ)
{
    const float diff = oldZ - m_position.z;
    // Example: oldZ 50 and a new z of -60 give a diff of 110, so the move is checked; a diff of
    // exactly 100 is checked as well.
    if (-kHeightStepLimit < diff && diff < kHeightStepLimit)
        return false;
    const AWorldSegment* segment = m_segment;
    // Without a segment every probed ground height is 0.
    auto groundAt = [segment](glm::vec2 p) { return segment != nullptr ? segment->getGroundHeight(p.x, p.y) : 0.0f; };
    auto withinLimit = [oldZ](float height) {
        const float step = oldZ - height;
        return -kHeightStepLimit < step && step < kHeightStepLimit;
    };
    const glm::vec2 current(m_position.x, m_position.y);

    // Along the normal of the wall edge nearest to the middle of the move, turned to
    // the side the mover came from.
    const AVoronoiCell* cell = segment != nullptr ? segment->m_voronoiGraph.findNearestCell(oldPosition) : nullptr;
    if (cell != nullptr) {
        if (const AVoronoiEdge* edge = cell->findNearestWallEdge((oldPosition + current) * 0.5f)) {
            glm::vec2 normal = edge->m_normal;
            if (const AVoronoiCell* neighbour = edge->m_neighbour) {
                const float ownHeight = edge->m_owner->m_height;
                // The normal is reversed when the edge's own cell is lower than its neighbour and
                // z dropped, or higher and z rose.
                if ((ownHeight < neighbour->m_height && diff > 0.0f) ||
                    (ownHeight > neighbour->m_height && diff < 0.0f))
                    normal = -normal;
            }
            for (int32_t i = 0; i < kHeightProbeNormalSteps; ++i) {
                // Probes from the current point out to 39 × 0.2 = 7.8 units along the normal; the
                // first spot within the limit wins and takes its ground height.
                const glm::vec2 p = current + normal * (kHeightProbeNormalSpacing * static_cast<float>(i));
                const float height = groundAt(p);
                if (withinLimit(height)) {
                    m_position = glm::vec3(p, height);
                    return true;
                }
            }
        }
    }

    // On the way back to the old position.
    for (int32_t i = 0; i < kHeightProbeBackSteps; ++i) {
        const glm::vec2 p =
            current + (oldPosition - current) * (static_cast<float>(i) / static_cast<float>(kHeightProbeBackSteps));
        const float height = groundAt(p);
        if (withinLimit(height)) {
            m_position = glm::vec3(p, height);
            return true;
        }
    }

    // No probed spot worked: the mover returns to where it started, with its old z.
    m_position = glm::vec3(oldPosition, oldZ);
    return true;
}
