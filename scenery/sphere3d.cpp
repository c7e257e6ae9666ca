// ASphere3d (see sphere3d.h).
#include "scenery/sphere3d.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "gameflow/game_flow.h"
#include "gameflow/world_select.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/trigger_point.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/resource_mgr.h"
#include "scenery/scenery_record.h"
#include "scenery/portal_meshes.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_string_table.h"
#include "streaming/world_manager.h"

#include <algorithm>
#include <cmath>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;
using namespace SphereState;

constexpr const char* kFlashAnimation = "data/particles/circular/03";
// Drop animations are looked up as this prefix plus 1 through 8, one per slot of m_dropAnimations.
constexpr const char* kDropAnimationPrefix = "data/particles/pyramid/drop/0";
// The collision radius is kSize × scale × this factor: 190 at scale 1, 47.5 at kUsedScale (0.25).
constexpr float kCollisionFactor = 0.95f;
// Idle, open and complete spheres turn forward at kSpinIdle. Used, locked and returning ones turn
// backward at kSpinUsed, and an activating one turns slowly backward at kSpinActivating.
constexpr float kSpinIdle = 5.0f / 12.0f;   // radians per second
constexpr float kSpinUsed = 2.0f / 3.0f;
constexpr float kSpinActivating = 1.0f / 12.0f;
// Amplitude of the used sphere's pulse: its scale swings between kUsedScale and kUsedScale + 2 ×
// kPulse, that is 0.25 to 0.31.
constexpr float kPulse = 0.03f;
constexpr float kPlacementInterval = 1.0f;  // seconds between way-back placements
constexpr float kTriggerFootDepth = 100.0f; // the trigger's foot below the sphere
constexpr const char* kTriggerPrefix = "trigger_for_"; // + the sphere's name: its trigger's name

// True only when the key is present and reads as 1; a missing key counts as false without
// consulting getInt.
bool keyIsOne(const XKKeyValueMap& args, const char* key)
{
    return args.entries().count(key) != 0 && args.getInt(key) == 1;
}

// Whether the current save slot records the world-select entry as complete; no slot manager or no
// current slot counts as not complete.
bool entryComplete(int32_t group, int32_t index)
{
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    const ASaveSlot* slot = slots != nullptr ? slots->currentSlot() : nullptr;
    return slot != nullptr && slot->m_worldSelect.isEntryComplete(group, index);
}

// Adds delta to a spin angle and wraps the sum with wrapPositive, so the spin stays bounded over
// many frames in either direction.
float spinBy(float spin, float delta)
{
    return SpecialObject::wrapPositive(spin + delta);
}

} // namespace

ASphere3d::ASphere3d()
{
    m_aabbRadius = 1.0f;
}

ASphere3d::~ASphere3d()
{
    releaseAnimations();
}

// Releases each held animation and nulls its slot, so a second call, or the call from
// buildGraphics before fresh lookups, releases nothing twice.
void ASphere3d::releaseAnimations()
{
    if (m_flashAnimation != nullptr)
        m_flashAnimation->release();
    m_flashAnimation = nullptr;
    for (XKImageAnimation*& animation : m_dropAnimations) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    }
}

// Idle and activating portals, and any unlisted number, take the default colour. Used, returning
// and locked share the dark tone, and world activating keeps the open colour.
Color ASphere3d::stateColor(int32_t state)
{
    switch (state) {
    case kUsed:
    case kReturning:
    case kWorldLocked:
        return Color(30, 30, 35, 255);
    case kWorldOpen:
    case kWorldActivating:
        return Color(180, 180, 255, 255);
    case kWorldComplete:
    case kWorldCompleteRead:
        return Color(8, 134, 180, 255);
    default:
        return Color(255, 200, 200, 255);
    }
}

// Keeps the collision radius in step with the look. Update assigns m_scale directly for its
// per-frame scales, which leaves the radius at the last value set here.
void ASphere3d::setScale(float scale)
{
    m_scale = scale;
    setCollisionRadius(kSize * m_scale * kCollisionFactor);
}

// [SECTION] Set-up

void ASphere3d::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_kind = kIdle;
    getName();
    m_colors.load(desc.m_colors, segment, true, 0);
    // Without a segment there is nowhere to place the blocker or the trigger, so a sphere set up
    // without one has neither.
    if (segment != nullptr) {
        SpecialObject::placeBlocker(*segment, position, kBlockerRadius);
        createTrigger();
    }
    // A sphere made at run time (the way back) gets no keys: it has its graphics
    // from here; keys read later build them again for their state.
    buildGraphics(false);
}

void ASphere3d::createTrigger()
{
    // The trigger's name, the prefix plus the sphere's name, is how armTrigger finds it again in
    // the segment.
    auto* trigger = new ATriggerPoint();
    const std::string name = getName();
    trigger->setName(kTriggerPrefix + name);
    trigger->m_action = "open(" + name + ")";
    trigger->m_activatorMode = kTriggerByAvatar;
    // The trigger starts unfired. It fires once, and armTrigger clears this flag again for an open
    // world sphere.
    trigger->m_fired = false;
    trigger->m_cell = nullptr;
    trigger->setSegment(m_segment);
    trigger->m_aabbRadius = kTriggerRadius;
    // The trigger is set 100 units below the sphere before place() fits it; for a sphere at z 0 it
    // starts at z -100.
    trigger->setPosition(glm::vec3(m_position.x, m_position.y, m_position.z - kTriggerFootDepth));
    // The trigger's own fitting (foot below the ground, its height and kind), as it
    // fits itself again when read back from a scene cache.
    trigger->place();
    trigger->m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
    m_segment->addStaticObject(trigger, false);
}

void ASphere3d::parseExtraArg(const XKKeyValueMap& args)
{
    // An automatic sphere is always hidden as well, so update sends it through updateHidden.
    m_automatic = keyIsOne(args, "cv_auto");
    m_hidden = m_automatic || keyIsOne(args, "cv_hidden");
    // When both cv_block and cv_active are 1, cv_active is read last and the sphere ends open. The
    // locked scale set here is then overwritten by update's open scale of 1.
    if (keyIsOne(args, "cv_block")) {
        m_phase = m_dropTimer = 0.0f;
        m_kind = kWorldLocked;
        setScale(kUsedScale);
    }
    if (keyIsOne(args, "cv_active")) {
        m_phase = m_dropTimer = 0.0f;
        m_kind = kWorldOpen;
    }
    // Only world-select states read the group and world. Values below 1 become 1; nothing caps
    // them above here, while serialize keeps only four bits of each.
    if (m_kind >= kWorldLocked && m_kind <= kWorldCompleteRead) {
        m_clusterIndex = std::max(args.getInt("cv_clst"), 1);
        m_worldIndex = std::max(args.getInt("cv_wrld"), 1);
    }
    // Graphics are rebuilt with tracking first, then registration runs once m_kind is settled by
    // the keys above.
    buildGraphics(true);
    registerWithWorld();
}

void ASphere3d::buildGraphics(bool track)
{
    m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded;
    // With the drop timer at 0, the first update emits a burst at once.
    m_phase = m_dropTimer = 0.0f;
    m_mesh = buildIcosphere(kSize);
    // Earlier references are released before the lookups replace them. Without a resource manager
    // every slot stays null and emitDrops spawns nothing.
    releaseAnimations();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        m_flashAnimation = resources->getImageAnimation(kFlashAnimation);
        for (size_t i = 0; i < m_dropAnimations.size(); ++i)
            m_dropAnimations[i] = resources->getImageAnimation(kDropAnimationPrefix + std::to_string(i + 1));
    }
    m_particles.reset(kParticleCount);
    // Only an idle sphere is tracked, and m_tracked keeps the add to one, however often the
    // graphics are rebuilt.
    if (track && m_kind == kIdle && m_segment != nullptr && !m_tracked) {
        m_tracked = true;
        m_segment->addTrackedObject(this);
    }
}

void ASphere3d::registerWithWorld()
{
    if (m_segment == nullptr)
        return;
    // Without a world manager, the sphere is still listed in its segment.
    if (AWorldManager* world = AWorldManager::instance())
        world->resolveSphereTarget(*this);
    m_segment->addSphere(this);
}

// [SECTION] Per frame

void ASphere3d::emitDrops()
{
    // Each burst has between 1 and 20 drops.
    const uint32_t n = 1u + randomUInt32() % 20u;
    for (uint32_t i = 0; i < n; ++i) {
        // One of the eight drop animations is picked at random; the modulus matches the array's
        // eight slots.
        const XKImageAnimation* animation = m_dropAnimations[randomUInt32() % 8u];
        // Drops start on the equator 20 units inside the scaled radius: 180 at scale 1, 30 at
        // kUsedScale.
        const float r = m_scale * kSize - 20.0f;
        const float a = kTwoPi * randomFloat01();
        const float scale = 0.3f + 0.75f * randomFloat01();
        const float speed = 1.0f + 0.25f * randomFloat01();
        if (animation != nullptr) {
            // The direction passed is (cos a, sin a), the outward radius at the start point, and
            // the rotation a + π/2 lies along the rim there.
            m_particles.spawnWithVelocity(kParticleAnimLifetime, r * glm::vec2(std::cos(a), std::sin(a)), 0.0f,
                a + kPi / 2.0f, scale, {std::cos(a), std::sin(a)}, 0.0f, 1.0f, speed, kColorWhite.packed(), animation);
        }
    }
}

void ASphere3d::dropStep(float dt, float minInterval, float maxInterval)
{
    // The timer counts down by frame time. When spent, it is re-armed to a random interval between
    // minInterval and maxInterval before one burst, so a long frame still emits only one burst.
    m_dropTimer -= dt;
    if (m_dropTimer <= 0.0f) {
        m_dropTimer = randomFloatRange(minInterval, maxInterval);
        emitDrops();
    }
}

void ASphere3d::aimSun(bool quarterTurn)
{
    m_sunStart = SpecialObject::wrapOnce(SceneEffects::getSunAngle());
    const float t = SpecialObject::wrapOnce(m_sunStart + (quarterTurn ? kPi / 2.0f : 0.0f));
    // k picks the nearest diagonal. With the sun at 0.3 rad, t is 0.3, k = round(-0.31) = 0 and
    // the target is π/4. With the quarter turn, t is 1.87, k = round(0.69) = 1 and the target is
    // 3π/4.
    const float k = std::round((t - kPi / 4.0f) * 2.0f / kPi);
    m_sunTarget = SpecialObject::wrapOnce(k * kPi / 2.0f + kPi / 4.0f);
}

void ASphere3d::finishActivation()
{
    // The sun jumps to the aimed diagonal at the end, whatever angle the swing reached, and the
    // post effects graded during the activation are reset.
    SceneEffects::setSunAngle(m_sunTarget);
    SceneEffects::resetPostEffects();
}

void ASphere3d::shrinkAndTravel(float dt)
{
    m_spin = spinBy(m_spin, -dt * kSpinActivating);
    dropStep(dt, 0.3f, 0.5f);
    m_phase += dt;
    // The shrink waits 1.6 s, because d stays 0 until 0.25 × phase exceeds 0.4. Then scale 1 - d³
    // falls to kUsedScale when d³ reaches 0.75, near phase 5.2 s.
    const float d = std::clamp(0.25f * m_phase - 0.4f, 0.0f, 100.0f);
    // The max clamps to exactly kUsedScale, which is what ends the test below.
    setScale(std::max(1.0f - d * d * d, kUsedScale));
    // Adding phase × dt each frame makes the sun turn ever faster as the activation goes on.
    SceneEffects::setSunAngle(SpecialObject::wrapOnce(SceneEffects::getSunAngle() + m_phase * dt));
    if (m_scale > kUsedScale) {
        // Until the floor is reached the picture is graded. The first value grows to 0.1 by 1 s,
        // the second falls to 0.5 by 0.5 s, and the third rises by 0.2 per second.
        SceneEffects::setHsvGrade(std::clamp(0.1f * m_phase, 0.0f, 0.1f), 1.0f - std::clamp(m_phase, 0.0f, 0.5f),
            1.0f + std::clamp(0.2f * m_phase, 0.0f, 10.0f));
        return;
    }
    // This is reached only on the frame the scale hits kUsedScale.
    finishActivation();
    AGameFlow* flow = AGameFlow::instance();
    // The flow is told while the sphere is still activating: it tells a sphere that
    // finishes its way (one the zone counts) from a used sphere taken back by its kind.
    if (m_kind == kActivating) {
        SpecialObject::markSceneSolved(m_segment);
        SpecialObject::queueMapMarker(m_segment, this);
        if (flow != nullptr)
            flow->setSphereActivated(this);
        m_kind = kUsed;
    } else {
        if (flow != nullptr)
            flow->setSphereActivated(this);
        // A world-select sphere ends locked after its activation, not used.
        m_kind = kWorldLocked;
    }
}

void ASphere3d::travelBack(float dt)
{
    // The returning sphere keeps the used sphere's backward spin and sparse drops.
    m_spin = spinBy(m_spin, -dt * kSpinUsed);
    dropStep(dt, 0.4f, 0.5f);
    m_phase += dt;
    // After kReturnTravel (1.5 s) the sphere is used again, with its phase cleared for the used
    // pulse, and the flow is told as for an activation.
    if (m_phase >= kReturnTravel) {
        m_phase = 0.0f;
        m_kind = kUsed;
        finishActivation();
        if (AGameFlow* flow = AGameFlow::instance())
            flow->setSphereActivated(this);
        return;
    }
    // As in shrinkAndTravel, the sun speeds up. Blur reaches 1 at 0.67 s, the second grade value
    // reaches 1.7 at about 0.47 s, and the third reaches 1.3 at 0.6 s.
    SceneEffects::setSunAngle(SpecialObject::wrapOnce(SceneEffects::getSunAngle() + m_phase * dt));
    SceneEffects::setHsvGrade(0.0f, 1.0f + std::clamp(1.5f * m_phase, 0.0f, 0.7f),
        1.0f + std::clamp(0.5f * m_phase, 0.0f, 0.3f));
    SceneEffects::setBlurAmount(std::clamp(1.5f * m_phase, 0.0f, 1.0f));
}

void ASphere3d::updateHidden(float dt)
{
    if (m_kind == kIdle) {
        // Time counts only on frames when the segment has an avatar. After kAutomaticDelay (8 s)
        // of such frames the sphere opens itself without the quarter turn. A hidden sphere that is
        // not automatic waits here for a message.
        if (m_automatic && SpecialObject::avatarOf(m_segment) != nullptr) {
            m_placedTime += dt;
            if (m_placedTime > kAutomaticDelay) {
                aimSun(false);
                m_kind = kActivating;
                m_phase = 0.0f;
            }
        }
    } else if (m_kind == kActivating) {
        m_phase += dt;
        // The grade darkens with phase: at 3 s the first value is -0.3, the second 0.7 and the
        // third 0.85. Blur reaches 1 at 2.5 s.
        SceneEffects::setHsvGrade(-0.1f * m_phase, std::clamp(1.0f - 0.1f * m_phase, 0.0f, 1.0f),
            std::clamp(1.0f - 0.05f * m_phase, 0.0f, 1.0f));
        SceneEffects::setBlurAmount(std::clamp(0.4f * m_phase, 0.0f, 1.0f));
        // After 3 s the activation ends at once, with no shrink and no map marker, unlike a
        // visible sphere.
        if (m_phase > 3.0f) {
            finishActivation();
            SpecialObject::markSceneSolved(m_segment);
            if (AGameFlow* flow = AGameFlow::instance())
                flow->setSphereActivated(this);
            m_kind = kUsed;
        }
    }
}

void ASphere3d::update(float dt)
{
    // Tracking deferred from deserialize happens here, in the live segment; m_tracked keeps it to
    // one add.
    if (m_trackPending && m_segment != nullptr) {
        m_trackPending = false;
        if (!m_tracked) {
            m_tracked = true;
            m_segment->addTrackedObject(this);
        }
    }
    // Hidden and automatic spheres skip the states below and their particles' update.
    if (m_automatic || m_hidden) {
        updateHidden(dt);
        return;
    }
    switch (m_kind) {
    case kIdle:
    case kWorldOpen:
        m_spin = spinBy(m_spin, dt * kSpinIdle);
        dropStep(dt, 0.02f, 0.35f);
        // The scale is assigned directly each frame, so a sphere opened after cv_block shows at
        // full size.
        m_scale = 1.0f;
        break;
    case kWorldComplete:
        m_spin = spinBy(m_spin, dt * kSpinIdle);
        dropStep(dt, 0.02f, 0.35f);
        m_scale = kCompleteScale;
        break;
    case kWorldLocked:
    case kUsed:
        m_spin = spinBy(m_spin, -dt * kSpinUsed);
        dropStep(dt, 0.4f, 0.5f);
        // Used and locked spheres pulse: phase wraps with wrapPositive and scale = 0.25 + 0.03 ×
        // (sin phase + 1), ranging from 0.25 to 0.31.
        m_phase = SpecialObject::wrapPositive(m_phase + dt);
        m_scale = kUsedScale + kPulse * (std::sin(m_phase) + 1.0f);
        // Only a used sphere that is not itself a way back and has none placed asks the world
        // manager for one. The timer retries every kPlacementInterval (1 s) while those conditions
        // hold.
        if (m_kind == kUsed && !m_returnPlaced && !m_isReturn) {
            m_placementTimer += dt;
            if (m_placementTimer >= kPlacementInterval) {
                m_placementTimer = 0.0f;
                if (AWorldManager* world = AWorldManager::instance())
                    world->placeReturnSphere(this);
            }
        }
        break;
    case kReturning:
        travelBack(dt);
        break;
    case kActivating:
    case kWorldActivating:
        shrinkAndTravel(dt);
        break;
    default:
        break;
    }
    // Particles move in every shown state, including the ones the switch ignores.
    m_particles.update(dt);
}

// [SECTION] Messages

void ASphere3d::startActivation()
{
    AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    // The sphere becomes the segment's message sender, with 8.0 passed to becomeSender, before the
    // avatar gets its message; the return trip passes 1.0 instead.
    SpecialObject::becomeSender(m_segment, this, 8.0f);
    if (avatar != nullptr)
        avatar->onMessage(200);
}

void ASphere3d::checkWorldSelect()
{
    // Transient states fold back first, so the progress check starts from locked, open or
    // complete.
    if (m_kind == kWorldActivating)
        m_kind = kWorldOpen;
    if (m_kind == kWorldCompleteRead)
        m_kind = kWorldComplete;
    int32_t next = 0;
    // A complete entry wins. Otherwise world 1 of groups 1 to 3 opens outright, world 1 of group 4
    // or later needs world 3 of groups 1, 2 and 3 complete, and any other world needs the one
    // before it in its group complete. For example, group 2 world 3 opens once (2, 2) is complete.
    if (entryComplete(m_clusterIndex, m_worldIndex)) {
        next = kWorldComplete;
    } else if (m_worldIndex == 1) {
        if (m_clusterIndex < 4 || (entryComplete(1, 3) && entryComplete(2, 3) && entryComplete(3, 3)))
            next = kWorldOpen;
    } else if (entryComplete(m_clusterIndex, m_worldIndex - 1)) {
        next = kWorldOpen;
    }
    // With no rule met, next stays 0 and the state is left as it was, so a sphere already open or
    // complete is not locked again here.
    if (next != 0) {
        m_kind = next;
        if (next == kWorldComplete)
            setScale(kCompleteScale);
        m_phase = m_dropTimer = 0.0f;
    }
    // The trigger fires once, and a locked sphere ignores the "open" it sends: a
    // world sphere walked into while locked would otherwise never answer a walk
    // again once its world opens (the spent trigger is kept in the scene cache).
    if (m_kind == kWorldOpen)
        armTrigger();
}

void ASphere3d::armTrigger()
{
    if (m_segment == nullptr)
        return;
    // The trigger is found by its name; a missing object, or one of another class, leaves nothing
    // to arm.
    if (auto* trigger = dynamic_cast<ATriggerPoint*>(m_segment->findObject(kTriggerPrefix + std::string(getName()))))
        trigger->m_fired = false;
}

void ASphere3d::onMessage(int32_t code)
{
    // The way-back message turns any sphere into a small used return sphere. It is handled before
    // the segment check, so it works even without a segment.
    if (code == kMessageWayBack) {
        m_kind = kUsed;
        m_returnPlaced = true;
        m_isReturn = true;
        setScale(kUsedScale);
        return;
    }
    if (m_segment == nullptr)
        return;
    // A touch from a sender more than kTouchHeightBand (150) above or below the sphere is ignored;
    // a null sender passes.
    if (code == kMessageTouch && !m_hidden && !m_automatic) {
        const AGameObject* sender = m_segment->getMessageSender();
        if (sender != nullptr && std::fabs(sender->m_position.z - m_position.z) > kTouchHeightBand)
            return;
    }
    // Open and touch both start an activation, but only touch starts the trip back from a used
    // sphere.
    const bool opens = code == kMessageOpen || code == kMessageTouch;
    if (m_kind == kIdle) {
        if (code == kMessageRegister) {
            // Registration restarts the automatic sphere's delay.
            m_placedTime = 0.0f;
            registerWithWorld();
        } else if (opens) {
            m_kind = kActivating;
            m_phase = 0.0f;
            // A visible idle portal queues its map marker, marks the scene solved and swings the
            // sun a quarter turn further. A hidden or automatic one only aims the sun, and its
            // activation runs in updateHidden.
            if (!m_automatic && !m_hidden) {
                SpecialObject::queueMapMarker(m_segment, this);
                startActivation();
                SpecialObject::markSceneSolved(m_segment);
                aimSun(true);
            } else {
                aimSun(false);
            }
        }
    } else if (m_kind == kUsed) {
        if (code == kMessageRegister) {
            registerWithWorld();
        } else if (code == kMessageTouch) {
            // Touching a used sphere starts the trip back; the sender is set for 1.0, shorter than
            // an activation's 8.0.
            m_kind = kReturning;
            m_phase = m_placementTimer = 0.0f;
            SpecialObject::becomeSender(m_segment, this, 1.0f);
            if (AAvatar* avatar = SpecialObject::avatarOf(m_segment))
                avatar->onMessage(200);
            aimSun(false);
        }
    } else if (m_kind >= kWorldLocked && m_kind <= kWorldCompleteRead) {
        if (code == kMessageRegister) {
            // Progress is re-read before registering, so the world manager and the segment see the
            // current state.
            checkWorldSelect();
            registerWithWorld();
        } else if (opens && m_kind == kWorldOpen) {
            // Only an open world sphere can be activated; locked and complete ones ignore open and
            // touch.
            m_kind = kWorldActivating;
            m_phase = 0.0f;
            startActivation();
            aimSun(false);
        }
    }
}

// [SECTION] Drawing

void ASphere3d::draw()
{
    if (m_hidden)
        return;
    // The icosahedra are centred kLift (100) above the sphere's position.
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + kLift);
    const uint32_t color = stateColor(m_kind).packed();
    // The six copies share spin and scale but are tilted by two extra angles, i × π/8 and i ×
    // 3π/20; copy 2, for example, is tilted π/4 and 3π/10.
    for (int32_t i = 0; i < kCopies; ++i) {
        const float f = static_cast<float>(i);
        SpecialMesh::draw(m_mesh.get(), buildModelMatrix(centre, f * kPi / 8.0f, f * 3.0f * kPi / 20.0f, m_spin, m_scale),
            color);
        // Particles are drawn once, after the first copy, turned by the spin so the drops turn
        // with the sphere.
        if (i == 0)
            m_particles.drawRotated(glm::vec2(m_position), m_position.z + kLift, m_spin);
    }
}

void ASphere3d::drawShadow()
{
    if (m_hidden)
        return;
    const glm::vec3 centre(m_position.x, m_position.y, m_position.z + kLift);
    // All six copies cast shadows, then the drops do.
    for (int32_t i = 0; i < kCopies; ++i) {
        const float f = static_cast<float>(i);
        SpecialMesh::drawShadow(m_mesh.get(), buildModelMatrix(centre, f * kPi / 8.0f, f * 3.0f * kPi / 20.0f, m_spin, m_scale));
    }
    m_particles.drawShadowsRotated(glm::vec2(m_position), m_position.z + kLift, m_spin);
}

// [SECTION] Record

bool ASphere3d::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The head fills bytes 0 to 51 and the zeroing covers all 76, so the fields below are written
    // after it.
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // After the head come string indices at 52, 56 and 60, the spin at 64, and the palette table
    // index and row as 16-bit values at 68 and 70. Then come the state at 72, the two way-back
    // flags at 73 and 74, and group and world packed at 75.
    SceneryRecord::store<uint32_t>(record, 52, strings.getIndex(m_destScene));
    SceneryRecord::store<uint32_t>(record, 56, strings.getIndex(m_destZone));
    SceneryRecord::store<uint32_t>(record, 60, strings.getIndex(m_linkedSphere));
    SceneryRecord::store<float>(record, 64, m_spin);
    SceneryRecord::store<uint16_t>(record, 68, static_cast<uint16_t>(strings.getIndex(m_colors.tableName())));
    SceneryRecord::store<uint16_t>(record, 70, static_cast<uint16_t>(m_colors.row));
    SceneryRecord::store<uint8_t>(record, 72, static_cast<uint8_t>(m_kind));
    SceneryRecord::store<uint8_t>(record, 73, m_returnPlaced ? 1 : 0);
    SceneryRecord::store<uint8_t>(record, 74, m_isReturn ? 1 : 0);
    // Each index gets four bits: group 2 world 3 packs as 3 × 16 + 2 = 50. Values above 15 keep
    // only their low four bits, and deserialize unpacks the byte the same way.
    const uint32_t group = static_cast<uint32_t>(m_clusterIndex) & 15u;
    const uint32_t index = static_cast<uint32_t>(m_worldIndex) & 15u;
    SceneryRecord::store<uint8_t>(record, 75, static_cast<uint8_t>(index * 16u + group));
    return true;
}

bool ASphere3d::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    std::string* targets[3] = {&m_destScene, &m_destZone, &m_linkedSphere};
    for (int32_t i = 0; i < 3; ++i) {
        // The three names are read in the order of targets; a bad index stops the read with the
        // earlier names already assigned.
        const std::string* name = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, 52 + 4 * i), false);
        if (name == nullptr)
            return false;
        *targets[i] = *name;
    }
    const float spin = SceneryRecord::load<float>(record, 64);
    // The palette table is a resource name, so it must stay inside the data folder; a non-finite
    // spin also rejects the record.
    const std::string* table = SceneryRecord::nameAt(strings, SceneryRecord::load<uint16_t>(record, 68), true);
    if (table == nullptr || !std::isfinite(spin))
        return false;
    m_spin = spin;
    m_kind = SceneryRecord::load<uint8_t>(record, 72);
    m_returnPlaced = SceneryRecord::load<uint8_t>(record, 73) != 0;
    m_isReturn = SceneryRecord::load<uint8_t>(record, 74) != 0;
    m_colors.load(*table, m_segment, false, SceneryRecord::load<uint16_t>(record, 70));
    const uint8_t indices = SceneryRecord::load<uint8_t>(record, 75);
    m_clusterIndex = indices & 15;
    m_worldIndex = indices >> 4;
    // An idle sphere read back joins the tracked objects at its first update, in the
    // live scene (a reader's scratch segment holds no references).
    buildGraphics(false);
    // This test uses the state as read, before the folding below.
    m_trackPending = m_kind == kIdle;
    // States 2 to 4 fold into a used sphere at the used scale, so a record saved mid-activation or
    // mid-return reads back as the way back. Transient world states fold to their settled ones,
    // and other numbers stay as read.
    if (m_kind >= kActivating && m_kind <= kReturning) {
        m_kind = kUsed;
        m_phase = 0.0f;
        setScale(kUsedScale);
    } else if (m_kind == kWorldActivating) {
        m_kind = kWorldOpen;
    } else if (m_kind == kWorldCompleteRead) {
        m_kind = kWorldComplete;
    }
    // Unlike setup, no trigger is made here, and the sphere is listed in its segment without
    // registerWithWorld.
    if (m_segment != nullptr) {
        SpecialObject::placeBlocker(*m_segment, glm::vec2(m_position), kBlockerRadius);
        m_segment->addSphere(this);
    }
    return true;
}
