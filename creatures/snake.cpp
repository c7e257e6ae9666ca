// The snake (see snake.h): set-up and record, messages and effects, the states from
// the walk rhythm to the spit and the flight.
#include "creatures/snake.h"

#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "creatures/snake_spit.h"
#include "gameflow/audio_mgr.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

glm::vec2 flat(const glm::vec3& p)
{
    return {p.x, p.y};
}

// Releases the counted reference only when one is held, then nulls the pointer, so a second call
// does nothing.
void releaseEffect(XKImageAnimation*& effect)
{
    if (effect != nullptr)
        effect->release();
    effect = nullptr;
}

} // namespace

// [SECTION] Construction

ASnake::ASnake()
{
    // Points the base class's state machine, cursor and steering at members of this snake; the
    // destructor nulls these pointers again.
    m_stateMachine = &m_states;
    m_cursor = &m_cursorStore;
    m_steering = &m_seek;
}

// Deletes the spare spit that init created and drops the retained target. It clears the animation
// pointers in both cursors before releasing the two animations, so no cursor still points at a
// released group.
ASnake::~ASnake()
{
    delete m_spareSpit;
    m_spareSpit = nullptr;
    releaseTarget();
    m_animation = nullptr;
    m_cursorStore.animation = nullptr;
    m_spitCursor.animation = nullptr;
    m_walkAnimation.release();
    m_attackAnimation.release();
    releaseEffect(m_spitStartEffect);
    releaseEffect(m_splashEffect);
    m_stateMachine = nullptr;
    m_cursor = nullptr;
}

// The scale comes from the segment's random stream when there is a segment, otherwise from the
// global one. A descriptor whose name contains kSnakeHomeBoundMark makes the snake home-bound, and
// its drawn scale is then multiplied by kSnakeHomeBoundScale.
void ASnake::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AAnimal::setup(desc, position, segment);
    m_flags |= kObjectFlagFirstPass;
    m_typeId = kTypeId;
    choosePalette(desc);
    const float draw = m_segment != nullptr ? m_segment->m_random.floatRange(kSnakeScaleMin, kSnakeScaleMax)
                                            : randomFloatRange(kSnakeScaleMin, kSnakeScaleMax);
    m_homeBound = desc.m_name.find(kSnakeHomeBoundMark) != std::string::npos;
    m_scale = m_homeBound ? kSnakeHomeBoundScale * draw : draw;
    m_body.radius *= m_scale;
    m_body.mass *= m_scale;
    m_aabbRadius *= m_scale;
    // The radius, mass and bounding radius were just scaled, so the bounds are recomputed before
    // init runs.
    updateBounds();
    init();
}

// Runs from setup and from deserialize. It rebuilds every runtime field: animations, states,
// effects, spit and timers.
void ASnake::init()
{
    loadEffects();
    m_animation = nullptr;
    m_cursorStore.animation = nullptr;
    // Both cursor pointers are cleared first so that the old animations can be released before the
    // folders are loaded again.
    m_walkAnimation.release();
    m_attackAnimation.release();
    m_walkAnimation.load(kSnakeWalkFolder);
    m_attackAnimation.load(kSnakeAttackFolder);

    m_states.addState(SnakeState::kWalk, AStateCallback::bind(this, &ASnake::stateWalk));
    m_states.addState(SnakeState::kFlee, AStateCallback::bind(this, &ASnake::stateFlee));
    m_states.addState(SnakeState::kAttack, AStateCallback::bind(this, &ASnake::stateAttack));
    m_states.addState(SnakeState::kAttackBite, AStateCallback::bind(this, &ASnake::stateAttackBite));
    addSharedStates(m_states);

    // An effect is fetched only while its pointer is null, so calling init again takes no second
    // reference.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_spitStartEffect == nullptr)
            m_spitStartEffect = resources->getImageAnimation(kSnakeSpitStartEffect);
        if (m_splashEffect == nullptr)
            m_splashEffect = resources->getImageAnimation(kSnakeSplashEffect);
    }

    m_fleeIndex = 0;
    m_fleePath.clear();
    m_steering = &m_seek;
    m_seek.m_target = m_spawnPoint;
    // The base colour is the palette's first entry, and it is set only when a palette and a colour
    // table of non-zero width exist.
    if (m_palette != nullptr && m_colorTable != nullptr && m_colorTable->getW() > 0)
        m_baseColor = Color::fromPacked(m_palette[0]);

    m_cursorStore = XKAnimationCursor{};
    m_spitCursor = XKAnimationCursor{};
    m_collisionDrag = kSnakeCollisionDrag;
    m_keepPositionOnCollide = true;
    m_spitActive = false;
    m_spitDone = false;
    m_spitColor = getSecondLastColor();
    m_attackCooldown = 0.0f;
    m_scanTime = 0.0f;
    m_stuckTime = 0.0f;

    // One spare spit is created once and kept; if the descriptor yields an object that is not an
    // ASnakeSpit, that object is deleted at once.
    if (m_spareSpit == nullptr) {
        if (AObjectDescManager* registry = AObjectDescManager::instance()) {
            AGameObject* made = registry->createGameObject(
                registry->getObjectDesc(kSnakeSpitDescriptor), flat(m_position), m_segment, std::string());
            m_spareSpit = dynamic_cast<ASnakeSpit*>(made);
            if (m_spareSpit == nullptr)
                delete made;
        }
    }

    m_waterDepthOffset = kSnakeWaterDepth;
    // Deep water is not avoided; water only sinks the snake by kSnakeWaterDepth and scales its
    // speed.
    m_avoid.m_avoidDeepWater = false;
    m_waterSpeedFactor = kSnakeWaterSpeed;

    // m_stateTime starts at zero, so the first stateWalk drops it below zero and the snake moves
    // at once, before its first pause is drawn.
    m_states.setCurrentState(SnakeState::kWalk);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    makeCurrent(m_walkAnimation);
}

void ASnake::makeCurrent(ShadowedAnimation& animation)
{
    // A fresh cursor started on the group makes the animation play from its first frame.
    m_animation = &animation;
    m_cursorStore = XKAnimationCursor{};
    m_cursorStore.start(animation.group);
}

// [SECTION] Record

bool ASnake::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The animal head is written first and sets the record's size; the only extra field is the
    // home-bound byte.
    if (!serializeHead(record, kSnakeRecordSize, strings))
        return false;
    AAnimalRecordWriter out(record, strings, "ASnake");
    out.write<uint8_t>(kSnakeRecordHomeBound, m_homeBound ? 1 : 0);
    return true;
}

bool ASnake::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    // The class id is set before the head is read; a type id that disagrees with kTypeId is logged
    // and then overwritten.
    m_classId = kClassId;
    if (!deserializeHead(record, kSnakeRecordSize, strings))
        return false;
    if (m_typeId != kTypeId) {
        logError("ASnake record gives type id %u, %u taken.\n", static_cast<unsigned>(m_typeId),
            static_cast<unsigned>(kTypeId));
        m_typeId = kTypeId;
    }
    const AAnimalRecordReader in(record, strings, "ASnake");
    // Any non-zero byte means home-bound. init then rebuilds all runtime state, because the record
    // holds none of it.
    m_homeBound = in.read<uint8_t>(kSnakeRecordHomeBound, 0, 1, 0, "home bound") != 0;
    init();
    return true;
}

// [SECTION] Messages and effects

void ASnake::onMessage(int32_t code)
{
    // The spawn message plays a sound and the splash burst, and it returns before the dying check,
    // so it never reaches AAnimal.
    if (code == SnakeCode::kSpawned) {
        playSound("spawn");
        spawnEffect(CreatureCode::kDie);
        return;
    }
    // Once the snake is dying or dead, every other message is dropped.
    if (m_states.isInState(CreatureState::kDie) || m_states.isInState(CreatureState::kDead))
        return;
    if (code == CreatureCode::kDie) {
        // A die message clears both spit flags, so a spit still in progress is not left active.
        m_spitActive = false;
        m_spitDone = false;
    }
    AAnimal::onMessage(code);
}

void ASnake::spawnEffect(int32_t code)
{
    switch (code) {
    case CreatureCode::kDie: {
        // Splashes along the body, from the head to 100 behind it.
        const glm::vec3 kept = m_position;
        const glm::vec2 along{std::cos(m_heading), std::sin(m_heading)};
        for (int32_t i = 0; i < kSnakeSplashCount; ++i) {
            const float offset = kSnakeSplashReach * randomFloat01() - kSnakeSplashReach;
            m_position.x = kept.x + offset * along.x;
            m_position.y = kept.y + offset * along.y;
            emitParticle(m_splashEffect, 1.0f + randomFloat01());
        }
        m_position = kept;
        return;
    }
    case CreatureCode::kFreeze:
        emitParticle(m_freezeEffect, 1.0f);
        return;
    case CreatureCode::kTransform:
        emitParticle(m_vaporizeEffect, 1.0f);
        return;
    default:
        return;
    }
}

// [SECTION] Drawing

void ASnake::draw()
{
    // The spit overlay is drawn after the body in the normal pass.
    AAnimal::draw();
    drawOverlay();
}

void ASnake::drawShadow()
{
    // The overlay is drawn in the shadow pass as well.
    AAnimal::drawShadow();
    drawOverlay();
}

void ASnake::drawOverlay()
{
    // The overlay is drawn only while a spit is active, its effect is loaded, its cursor has not
    // finished and the snake is not hidden.
    if (!m_spitActive || m_spitStartEffect == nullptr || m_spitCursor.isFinished() ||
        (m_flags & kObjectFlagHidden) != 0)
        return;
    const XKImageEntry* frame = m_spitStartEffect->getFrame(m_spitCursor.frame);
    if (frame == nullptr || frame->getImage() == nullptr)
        return;
    // The frame is rotated by the heading minus a quarter turn plus the frame's own angle. It is
    // scaled with the snake, lifted by the overlay depth and the scaled frame offset, and tinted
    // with the spit colour.
    frame->getImage()->draw(flat(m_position), m_heading - 0.5f * kPi + frame->angle, m_scale * frame->scale,
        m_position.z + kSnakeOverlayDepth + m_scale * frame->depthOffset, m_spitColor.packed());
}

// [SECTION] References

void ASnake::releaseTarget()
{
    // m_target is cleared before the release, because the release may delete the object.
    AGameObject* target = m_target;
    m_target = nullptr;
    if (target == nullptr)
        return;
    // Through the segment while it runs; while it is torn down (or for an object of
    // another segment) the last holder deletes directly.
    if (m_segment != nullptr && !m_segment->isTearingDown() && target->m_segment == m_segment)
        m_segment->releaseObject(target);
    else if (target->release())
        delete target;
}

void ASnake::setTarget(AGameObject* target)
{
    // Setting the same target again returns early, so it takes no extra retain. A new target is
    // retained before the old one is released.
    if (target == m_target)
        return;
    if (target != nullptr)
        target->retain();
    releaseTarget();
    m_target = target;
}

// [SECTION] Steering

void ASnake::steerSnake(float dt)
{
    // Every steering parameter is set again on each call, before steer. Below kSnakeSlowSpeed the
    // slow weight and turn rate apply, and a home-bound snake turns twice as fast. The neck rate
    // is divided by scale + 0.1, so a larger snake bends its neck more slowly.
    const bool slow = m_speed < kSnakeSlowSpeed;
    m_dangerLow = kSnakeDangerLow;
    m_dangerHigh = kSnakeDangerHigh;
    m_avoid.m_ignoreNonMovables = true;
    m_avoid.m_ignoreMovables = true;
    m_avoidHoldDecay = kSnakeAvoidHoldDecay;
    m_avoidHoldTime = kSnakeAvoidHoldTime;
    m_dangerSlowdown = 0.0f;
    m_speedDamping = kSnakeSpeedDamping;
    m_neckGain = kSnakeNeckGain;
    m_steeringWeight = slow ? kSnakeSlowSteeringWeight : kSnakeSteeringWeight;
    m_neckRate = kSnakeNeckRate / (m_scale + 0.1f);
    m_turnRate = (slow ? kSnakeSlowTurnRate : kSnakeTurnRate) * (m_homeBound ? 2.0f : 1.0f);
    m_minTurnSpeed = kSnakeMinTurnSpeed;
    m_avoidThreshold = kSnakeAvoidThreshold;
    m_avoidTurnBoost = kSnakeAvoidTurnBoost;
    m_strideLength = kSnakeStride * m_scale;
    // A slow snake in water loses its neck bend gradually, by a factor over the step.
    if (m_inWater && m_speed < kSnakeWaterNeckSpeed)
        m_neckBend *= factorOverStep(kSnakeWaterNeckKeep, dt);

    steer(dt);

    // Stuck on uneven ground: back to the spawn point.
    if (m_avoid.m_turningAbout) {
        // While the avoidance is turning about, the stuck clock runs at real time. Off the ground
        // by more than kSnakeStuckHeight, it runs at 1 + kSnakeStuckRate times real time.
        if (m_segment != nullptr &&
            std::fabs(m_position.z - m_segment->getGroundHeight(m_position.x, m_position.y)) > kSnakeStuckHeight)
            m_stuckTime += kSnakeStuckRate * dt;
        m_stuckTime += dt;
        // Past the limit the snake splashes where it stands, is moved to its spawn point and
        // splashes again there.
        if (m_stuckTime > kSnakeStuckLimit) {
            m_stuckTime = 0.0f;
            spawnEffect(CreatureCode::kDie);
            moveTo(m_spawnPoint.x, m_spawnPoint.y);
            spawnEffect(CreatureCode::kDie);
        }
    } else {
        // When the snake is not turning about, the clock decays but never goes below zero.
        m_stuckTime = std::max(m_stuckTime - kSnakeStuckDecay * dt, 0.0f);
    }
}

// [SECTION] Walk

void ASnake::enterWalk()
{
    m_states.setCurrentState(SnakeState::kWalk);
    m_stateTime = 0.0f;
    m_stateTime2 = 0.0f;
    // The walk cycle is restarted only when another animation was showing.
    if (m_animation != &m_walkAnimation)
        makeCurrent(m_walkAnimation);
}

void ASnake::stateWalk(float dt)
{
    // The cooldown counts down to zero. Only then does the scan timer run, and each scan draws a
    // new interval and retains the nearest active object within the hunt radius as the target.
    m_attackCooldown = std::max(m_attackCooldown - dt, 0.0f);
    if (m_attackCooldown <= 0.0f && m_segment != nullptr) {
        m_scanTime -= dt;
        if (m_scanTime <= 0.0f) {
            m_scanTime = randomFloatRange(kSnakeScanMin, kSnakeScanMax);
            const float radius = m_homeBound ? kSnakeHomeBoundHuntRadius : kSnakeHuntRadius;
            if (AGameObject* found = m_segment->findNearestActiveObject(flat(m_position), radius, *this, true))
                setTarget(found);
        }
    }
    // A home-bound snake that strays beyond kSnakeHomeRange from its spawn point drops its target
    // and flees home.
    if (m_homeBound && glm::length(flat(m_position) - m_spawnPoint) > kSnakeHomeRange) {
        releaseTarget();
        startFlee(ASnakeFlight::kHome);
        return;
    }
    if (m_target != nullptr) {
        const glm::vec2 prey = flat(m_target->m_position);
        m_seek.m_target = prey;
        const float d = glm::length(prey - flat(m_position));
        // A target that comes closer than kSnakeFleeDistance sends the snake away from it instead
        // of attacking.
        if (d < kSnakeFleeDistance) {
            startFlee(ASnakeFlight::kAway);
            return;
        }
        const uint16_t frame = m_cursorStore.frame;
        // An attack needs the target within spit distance, the cooldown over and a walk frame
        // outside the band between the two frame constants. On land it also needs facing within
        // kSnakeSpitFacing and leads to a spit; in water it needs kSnakeBiteFacing and leads to a
        // bite. The target is released in both cases.
        if (d <= kSnakeSpitDistance && m_attackCooldown <= 0.0f &&
            (frame < kSnakeSpitFrameBelow || frame > kSnakeSpitFrameAbove)) {
            if (!m_inWater && isFacing(prey, kSnakeSpitFacing)) {
                releaseTarget();
                enterAttack();
                return;
            }
            if (m_inWater && isFacing(prey, kSnakeBiteFacing)) {
                releaseTarget();
                enterAttackBite();
                return;
            }
        }
    }
    // The rhythm: a pause, then 2 s of moving.
    m_stateTime -= dt;
    // A positive m_stateTime is a pause at zero speed. From 0 down to -kSnakeMoveTime the snake
    // moves, and then a new pause is drawn. For example, a pause of 1.5 gives 1.5 s standing
    // still, then kSnakeMoveTime of walking. Pauses come from a different range while the snake
    // has a target.
    if (m_stateTime > 0.0f) {
        m_maxSpeed = 0.0f;
    } else {
        m_maxSpeed = kSnakeWalkSpeed;
        if (m_stateTime < -kSnakeMoveTime) {
            m_stateTime = m_target != nullptr ? randomFloatRange(kSnakePauseWithTargetMin, kSnakePauseWithTargetMax)
                                              : randomFloatRange(kSnakePauseMin, kSnakePauseMax);
        }
    }
    // Without a target, the seek point resets to the spawn point every kSnakeDriftHomeTime, so the
    // snake drifts back home.
    if (m_target == nullptr) {
        m_stateTime2 += dt;
        if (m_stateTime2 > kSnakeDriftHomeTime) {
            m_stateTime2 = 0.0f;
            m_seek.m_target = m_spawnPoint;
        }
    }
    steerSnake(dt);
}

// [SECTION] Flight

void ASnake::startFlee(ASnakeFlight flight)
{
    m_fleeIndex = 0;
    const bool home = flight == ASnakeFlight::kHome;
    // The home route runs over voronoi cells from the nearest cell to the spawn point's cell and
    // may cross marked cells. If either cell is missing, the path stays empty and the seek point
    // is left unchanged.
    if (home) {
        m_fleePath.clear();
        AVoronoiCell* from = nullptr;
        AVoronoiCell* to = nullptr;
        if (m_segment != nullptr) {
            from = m_segment->m_voronoiGraph.findNearestCell(flat(m_position));
            to = m_segment->m_voronoiGraph.findNearestCell(m_spawnPoint);
        }
        if (from != nullptr && to != nullptr) {
            m_cellPath.m_cells.clear();
            m_segment->m_voronoiGraph.findPathAllowMarked(from, to, &m_cellPath, true);
            m_fleePath.assign(m_cellPath.m_cells.begin(), m_cellPath.m_cells.end());
        }
    } else {
        // The flight away goes from the target, or from the current seek point when there is no
        // target.
        const glm::vec2 awayFrom = m_target != nullptr ? flat(m_target->m_position) : m_seek.m_target;
        int32_t cursor = 0;
        buildFleePath(m_fleePath, cursor, flat(m_position), awayFrom, kSnakeFleeLength, true);
    }
    if (!m_fleePath.empty() && m_fleePath.front() != nullptr)
        m_seek.m_target = m_fleePath.front()->m_centre;
    // The flight's duration and speed depend on its kind; a flight away lasts a different time in
    // water than on land.
    m_stateTime = home ? kSnakeFleeHomeTime : (m_inWater ? kSnakeFleeWaterTime : kSnakeFleeLandTime);
    m_maxSpeed = home ? kSnakeFleeHomeSpeed : kSnakeFleeAwaySpeed;
    m_states.setCurrentState(SnakeState::kFlee);
    if (m_animation != &m_walkAnimation)
        makeCurrent(m_walkAnimation);
}

void ASnake::stateFlee(float dt)
{
    m_stateTime -= dt;
    // The speed is raised back to the home speed whenever it falls below kSnakeFleeMinSpeed.
    if (m_maxSpeed < kSnakeFleeMinSpeed)
        m_maxSpeed = kSnakeFleeHomeSpeed;
    // Reaching the seek point moves on to the next cell. Past the end of the path, or at a null
    // cell, the snake walks again; with an empty path, reaching the old seek point gives index 1
    // and so ends the flight.
    if (glm::length(flat(m_position) - m_seek.m_target) < kSnakeCellReached) {
        ++m_fleeIndex;
        if (m_fleeIndex < 0 || static_cast<size_t>(m_fleeIndex) >= m_fleePath.size() ||
            m_fleePath[static_cast<size_t>(m_fleeIndex)] == nullptr) {
            enterWalk();
            steerSnake(dt);
            return;
        }
        const AVoronoiCell* cell = m_fleePath[static_cast<size_t>(m_fleeIndex)];
        m_seek.m_target = cell->m_centre;
    }
    if (m_stateTime <= 0.0f)
        enterWalk();
    steerSnake(dt);
}

// [SECTION] Attack

void ASnake::enterAttack()
{
    m_states.setCurrentState(SnakeState::kAttack);
    makeCurrent(m_attackAnimation);
    // m_stateTime starts at zero and runAttack adds dt before it checks, so the spit starts on the
    // first attack update.
    m_stateTime = 0.0f;
    m_spitActive = false;
    m_spitDone = false;
    m_maxSpeed = 0.0f;
    // The cooldown is drawn here, so the next scan waits until the attack and the flight have had
    // time to play out.
    m_attackCooldown = m_segment != nullptr ? m_segment->m_random.floatRange(kSnakeCooldownMin, kSnakeCooldownMax)
                                            : randomFloatRange(kSnakeCooldownMin, kSnakeCooldownMax);
    m_spitColor = getSecondLastColor();
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->postMusicEvent(AMusicEvent::kSnakeAttack);
}

void ASnake::enterAttackBite()
{
    // The bite reuses the whole attack set-up, then replaces the state and takes the spit colour
    // from the water colour view.
    enterAttack();
    m_states.setCurrentState(SnakeState::kAttackBite);
    if (m_segment != nullptr)
        m_spitColor = m_segment->getColorView(kColorViewWater).getColorAt(kSnakeWaterColorColumn, 0);
}

void ASnake::stateAttack(float dt)
{
    runAttack(dt, false);
}

void ASnake::stateAttackBite(float dt)
{
    runAttack(dt, true);
}

void ASnake::runAttack(float dt, bool water)
{
    m_stateTime += dt;
    if (m_stateTime > 0.0f && !m_spitActive) {
        m_spitActive = true;
        m_spitDone = false;
        m_spitCursor = XKAnimationCursor{};
        m_spitCursor.start(m_spitStartEffect);
        playSound("snake_attack");
    }
    m_spitCursor.advance(dt);
    m_cursorStore.advance(dt);
    // Without its overlay the spit leaves at once.
    const int32_t frames = m_spitStartEffect != nullptr ? m_spitStartEffect->getFrameCount() : 0;
    const int32_t last = std::max(frames - 1, 0);
    if (!m_spitActive || m_spitDone || static_cast<int32_t>(m_spitCursor.frame) < last)
        return;
    // m_spitDone guards against a second volley before startFlee has left the attack state.
    m_spitDone = true;
    shootSpits(water);
    m_spitActive = false;
    // Only a home-bound snake that bites in water flees home; every other attack ends in a flight
    // away.
    startFlee(water && m_homeBound ? ASnakeFlight::kHome : ASnakeFlight::kAway);
}

void ASnake::shootSpits(bool water)
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr || m_segment == nullptr)
        return;
    const AGameObjectDesc* desc = registry->getObjectDesc(kSnakeSpitDescriptor);
    if (desc == nullptr)
        return;
    const float h = m_heading;
    // The mouth sits kSnakeMouthForward along the heading and kSnakeMouthLeft to its left, both
    // scaled, and the offset is rotated by the heading.
    const glm::vec2 mouth = flat(m_position) +
        m_scale * glm::vec2(kSnakeMouthForward * std::cos(h) - kSnakeMouthLeft * std::sin(h),
                      kSnakeMouthForward * std::sin(h) + kSnakeMouthLeft * std::cos(h));
    const int32_t count = water ? kSnakeWaterSpits : 1;
    for (int32_t i = 0; i < count; ++i) {
        AGameObject* made = registry->createGameObject(desc, mouth, m_segment, std::string());
        auto* spit = dynamic_cast<ASnakeSpit*>(made);
        if (spit == nullptr) {
            delete made;
            continue;
        }
        spit->m_color = m_spitColor;
        if (water) {
            // Water spits fan out around the heading in steps of kSnakeWaterSpitStep. With five
            // spits, i - 5 / 2 runs from -2 to 2, which centres the fan.
            const float angle = h + static_cast<float>(i - kSnakeWaterSpits / 2) * kSnakeWaterSpitStep;
            spit->setVelocity(angle, randomFloatRange(kSnakeWaterSpitSpeedMin, kSnakeWaterSpitSpeedMax));
            spit->m_splitCount = kSnakeWaterSpitSplits;
            spit->m_age = kSnakeWaterSpitAge;
        } else {
            spit->setVelocity(h, kSnakeSpitSpeed);
        }
        // The spit is raised to the snake's height plus the scaled spit height, and its bounds are
        // refreshed before it joins the segment.
        spit->m_position.z = m_position.z + kSnakeSpitHeight * m_scale;
        spit->updateBounds();
        m_segment->addDynamicObject(spit, true);
    }
}
