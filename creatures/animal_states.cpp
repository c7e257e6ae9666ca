// The shared part of every animal's behaviour (see animal.h): the die, exposure,
// freeze and transform messages, the "freeze", "die" and "dead" states, removal with
// the second body, and the search for threats with the flee route away from them.
#include "creatures/animal.h"

#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animal_proxy.h"
#include "creatures/creature_codes.h"
#include "objects/object_desc_manager.h"
#include "objects/state_machine.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

constexpr float kFleeDirectionEpsilon = 1e-8f; // shorter directions are not normalised

bool isDying(const AStateMachine& machine)
{
    return machine.isInState(CreatureState::kDie) || machine.isInState(CreatureState::kDead);
}

} // namespace

// [SECTION] Messages

void AAnimal::onMessage(int32_t code)
{
    // Removed or hidden animals ignore messages. Both transform and removeFromWorld set the hidden
    // flag, so later messages in the same frame do nothing.
    if (m_stateMachine == nullptr || (m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0)
        return;
    // Once dying or dead, every message is dropped, so a second die restarts nothing.
    if (isDying(*m_stateMachine))
        return;
    switch (code) {
    case CreatureCode::kDie:
        spawnEffect(CreatureCode::kDie);
        // Both timers restart, so stateDie counts kAnimalDieTime from this message.
        m_stateTime = 0.0f;
        m_stateTime2 = 0.0f;
        m_animation = nullptr;
        m_flags |= kObjectFlagDying;
        m_stateMachine->setCurrentState(CreatureState::kDie);
        break;
    case CreatureCode::kExposure: {
        const float amount = m_segment != nullptr ? m_segment->m_messageValue : 0.0f;
        // A non-finite amount is not added, so exposure stays finite; the death check still runs
        // on the current total.
        if (std::isfinite(amount))
            m_exposure += amount;
        // Through the virtual handler, so that a species sees its own death.
        if (m_exposure >= kAnimalExposureDeath)
            onMessage(CreatureCode::kDie);
        break;
    }
    case CreatureCode::kFreeze:
        // A second freeze while frozen pushes nothing; another push would need two pops to thaw.
        if (m_stateMachine->isInState(CreatureState::kFreeze))
            break;
        spawnEffect(CreatureCode::kFreeze);
        m_stateTime = 0.0f;
        m_stateTime2 = 0.0f;
        m_stateMachine->pushState(CreatureState::kFreeze);
        break;
    case CreatureCode::kTransform:
        // Draw 0 is passed only to learn whether this type has a transform at all; the real pick
        // happens in transform.
        if (transformDescriptor(m_typeId, 0.0f) != nullptr)
            transform();
        break;
    default:
        break;
    }
}

const char* AAnimal::transformDescriptor(uint16_t typeId, float draw)
{
    // A draw below 0.5 picks the first of a two-way choice: a rabbit drawing 0.3 becomes deermale,
    // one drawing 0.7 becomes deerfemale.
    const bool first = draw < 0.5f;
    switch (typeId) {
    case kTypeIdWolf:
        return first ? "rabbit" : "rabbit_black";
    case kTypeIdDeer:
        return "wolf";
    case kTypeIdRabbit:
        return first ? "deermale" : "deerfemale";
    default:
        return nullptr;
    }
}

void AAnimal::transform()
{
    spawnEffect(CreatureCode::kTransform);
    // Dead and hidden are set first, so onMessage ignores everything from here on, even when there
    // is no segment.
    m_stateMachine->setCurrentState(CreatureState::kDead);
    m_flags |= kObjectFlagHidden;
    const float dx = randomFloatRange(-kAnimalTransformJitter, kAnimalTransformJitter);
    const float dy = randomFloatRange(-kAnimalTransformJitter, kAnimalTransformJitter);
    const glm::vec2 position{m_position.x + dx, m_position.y + dy};
    // Only the two-way choices draw.
    const float draw = m_typeId == kTypeIdDeer ? 0.0f : randomFloat01();
    const char* name = transformDescriptor(m_typeId, draw);
    if (m_segment == nullptr)
        return;
    AObjectDescManager* registry = AObjectDescManager::instance();
    AGameObject* made = registry != nullptr
        ? registry->createGameObject(registry->getObjectDesc(name), position, m_segment, std::string())
        : nullptr;
    if (made != nullptr) {
        m_segment->addDynamicObject(made, false);
        // The sender is set just before the message, so the new object gets kTransformed with this
        // animal as the segment's sender.
        m_segment->setMessageSender(this);
        made->onMessage(CreatureCode::kTransformed);
    }
    m_segment->removeObject(this);
}

// [SECTION] Shared states

void AAnimal::stateFreeze(float dt)
{
    m_stateTime += dt;
    if (m_stateTime <= kAnimalFreezeTime)
        return;
    spawnEffect(CreatureCode::kFreeze);
    if (m_stateMachine != nullptr)
        m_stateMachine->popState();
    playSound("unfreeze");
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
}

void AAnimal::stateDie(float dt)
{
    m_stateTime += dt;
    if (m_stateTime <= kAnimalDieTime)
        return;
    if (m_stateMachine != nullptr)
        m_stateMachine->setCurrentState(CreatureState::kDead);
    removeFromWorld();
}

void AAnimal::stateDead(float /*dt*/)
{
    removeFromWorld();
}

void AAnimal::removeFromWorld()
{
    m_flags |= kObjectFlagHidden;
    if (m_segment != nullptr)
        m_segment->removeDynamicObject(this);
    AAnimalProxy* proxy = m_proxyBody;
    if (proxy == nullptr)
        return;
    // attachTo(nullptr) clears m_proxyBody, so a second call returns early at the null check
    // above.
    proxy->attachTo(nullptr);
    proxy->m_flags |= kObjectFlagHidden;
    if (AWorldSegment* segment = proxy->m_segment != nullptr ? proxy->m_segment : m_segment)
        segment->removeStaticObject(proxy);
}

// [SECTION] Threats and flight

bool AAnimal::fleeFromThreat(std::vector<AVoronoiCell*>& path, int32_t& cursor)
{
    if (m_segment == nullptr)
        return false;
    const glm::vec2 own{m_position.x, m_position.y};
    m_threatCandidates.clear();
    m_segment->getAnimalsInRadius(own, kAnimalThreatRadius, m_threatCandidates);
    // The first candidate in the segment's order that qualifies decides the flight.
    for (AGameObject* candidate : m_threatCandidates) {
        if (candidate == this || !fearsType(candidate->m_typeId))
            continue;
        const glm::vec2 at{candidate->m_position.x, candidate->m_position.y};
        const auto* mover = dynamic_cast<const AMovingObject*>(candidate);
        const float speed = mover != nullptr ? mover->m_speed : 0.0f;
        // A feared animal counts when it is a bee swarm, moves at kAnimalThreatFastSpeed or
        // faster, or stands within kAnimalThreatNear. An object that is not a mover has speed 0,
        // so it counts only when near or a swarm.
        const bool counts = candidate->m_typeId == kTypeIdBeeSwarm || speed >= kAnimalThreatFastSpeed ||
                            glm::length(at - own) <= kAnimalThreatNear;
        if (!counts || m_segment->isLineBlocked(*this, *candidate))
            continue;
        buildFleePath(path, cursor, own, at, kAnimalFleeLength, false);
        return true;
    }
    return false;
}

void AAnimal::buildFleePath(std::vector<AVoronoiCell*>& path, int32_t& cursor, glm::vec2 from, glm::vec2 awayFrom,
    float length, bool crossClosedEdges)
{
    // The path is cleared and the cursor reset even when the function returns early, so a failed
    // build leaves an empty route.
    path.clear();
    path.reserve(kAnimalFleeMaxCells);
    cursor = 0;
    AVoronoiCell* cell = m_segment != nullptr ? m_segment->m_voronoiGraph.findNearestCell(from) : nullptr;
    if (cell == nullptr)
        return;
    glm::vec2 direction = from - awayFrom;
    const float distance = glm::length(direction);
    if (distance > kFleeDirectionEpsilon)
        direction /= distance;
    // A direction no longer than the epsilon stays unnormalised and so stays short. This test then
    // replaces it with a random unit direction, for example when the threat stands on the animal.
    if (glm::length(direction) < kAnimalFleeMinDirection) {
        const float angle = randomAngle();
        direction = {std::cos(angle), std::sin(angle)};
    }
    // The negated test also rejects NaN, leaving the path empty.
    if (!(length > 0.0f))
        return;
    const glm::vec2 own{m_position.x, m_position.y};
    for (int32_t i = 0; i < kAnimalFleeMaxCells; ++i) {
        const AVoronoiEdge* edge = cell->findEdgeInDirection(direction, crossClosedEdges);
        float turn = randomFloatRange(-kAnimalFleeTurn, kAnimalFleeTurn);
        AVoronoiCell* next = nullptr;
        if (edge != nullptr && (edge->isPassable() || crossClosedEdges)) {
            next = edge->m_neighbour;
        } else {
            // At a closed or missing edge, a random quarter turn is added and a random passable
            // neighbour is taken instead.
            turn += randomBool() ? kPi * 0.5f : -kPi * 0.5f;
            next = cell->randomPassableNeighbour();
        }
        const float c = std::cos(turn);
        const float s = std::sin(turn);
        direction = {direction.x * c - direction.y * s, direction.x * s + direction.y * c};
        if (next == nullptr)
            return;
        path.push_back(next);
        // Distance is measured from the animal's current position. The route ends at the first
        // cell centre at least length away, or after kAnimalFleeMaxCells cells.
        if (glm::length(next->m_centre - own) >= length)
            return;
        cell = next;
    }
}
