// The wolf boss's moon (see wolf_moon.h): drift, flight, the catch and its fade, and
// giving up. Per-update factors are written per 1/60 s and scaled by the step.
#include "creatures/wolf_moon.h"

#include "core/math_util.h"
#include "core/random.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "objects/scene_effects_host.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_entry.h"
#include "render/resource_mgr.h"
#include "segment/ground_grid.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// Gives back one counted reference and clears the slot, so calling it again on the same slot does
// nothing.
void releaseEffect(XKImageAnimation*& effect)
{
    if (effect != nullptr)
        effect->release();
    effect = nullptr;
}

// A unit vector at a random angle; callers scale it by a random length in [0, radius) to scatter
// particles over a disc around a point.
glm::vec2 randomDirection()
{
    const float a = randomAngle();
    return {std::cos(a), std::sin(a)};
}

} // namespace

// The boss is let go first, while m_segment can still route that release through the room. The
// cursor is cleared before the animations it may point at are released.
AWolfMoon::~AWolfMoon()
{
    releaseBoss();
    m_cursor.animation = nullptr;
    releaseEffect(m_moonAnim);
    releaseEffect(m_fadeAnim);
    for (XKImageAnimation*& effect : m_burstEffects)
        releaseEffect(effect);
    for (XKImageAnimation*& effect : m_spareEffects)
        releaseEffect(effect);
}

void AWolfMoon::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    // Never kept in a scene cache, as its boss is not.
    m_flags |= kObjectFlagFirstPass | kObjectFlagNotSaved;
    m_typeId = kTypeId;
    m_phase = AWolfMoonPhase::kDrifting;
    // Any other graphics value gives a full moon, the only kind update lets the avatar catch.
    if (desc.m_graphics == "half")
        m_kind = AWolfMoonKind::kHalf;
    else if (desc.m_graphics == "rising")
        m_kind = AWolfMoonKind::kRising;
    else
        m_kind = AWolfMoonKind::kFull;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        const char* moon = m_kind == AWolfMoonKind::kHalf ? kWolfMoonHalfAnim
            : m_kind == AWolfMoonKind::kRising            ? kWolfMoonRisingAnim
                                                          : kWolfMoonFullAnim;
        // Each slot is filled only while still null, so running setup again takes no second
        // reference to an animation.
        if (m_moonAnim == nullptr)
            m_moonAnim = resources->getImageAnimation(moon);
        if (m_fadeAnim == nullptr)
            m_fadeAnim = resources->getImageAnimation(kWolfMoonFadeAnim);
        for (size_t i = 0; i < m_burstEffects.size(); ++i) {
            if (m_burstEffects[i] == nullptr)
                m_burstEffects[i] = resources->getImageAnimation(kWolfBurstEffects[i]);
        }
        for (size_t i = 0; i < m_spareEffects.size(); ++i) {
            if (m_spareEffects[i] == nullptr)
                m_spareEffects[i] = resources->getImageAnimation(kWolfMoonSpareEffects[i]);
        }
    }
    m_cursor.start(m_moonAnim);
}

bool AWolfMoon::request(AGameObject* sender, int32_t code, int32_t /*argument*/)
{
    if (code != WolfMoonCode::kTakeBoss)
        return false;
    // A repeated request from the current boss changes nothing, so the moon holds at most one
    // reference to it. A null sender just lets the old boss go.
    if (sender != m_boss) {
        if (sender != nullptr)
            sender->retain();
        releaseBoss();
        m_boss = sender;
    }
    return true;
}

void AWolfMoon::releaseBoss()
{
    // The field is cleared before any release, so a call that re-enters during the release finds
    // no boss and returns.
    AGameObject* boss = m_boss;
    m_boss = nullptr;
    if (boss == nullptr)
        return;
    // Through the room while it runs; while it is torn down the last holder deletes.
    if (m_segment != nullptr && !m_segment->isTearingDown() && boss->m_segment == m_segment)
        m_segment->releaseObject(boss);
    else if (boss->release())
        delete boss;
}

void AWolfMoon::removeSelf()
{
    // The removed flag keeps a moon from being taken out of the room twice.
    if (m_segment != nullptr && (m_flags & kObjectFlagRemoved) == 0)
        m_segment->removeDynamicObject(this);
}

void AWolfMoon::update(float dt)
{
    // Without an avatar, d is pinned at the give-up near distance (800). A drifting moon then
    // turns to fleeing with a zero flee direction and is never pushed, since 800 is not under the
    // push range. It never gives up and only slows down.
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    const glm::vec2 own{m_position.x, m_position.y};
    const glm::vec2 avatarAt = avatar != nullptr ? glm::vec2(avatar->m_position.x, avatar->m_position.y) : own;
    const glm::vec2 toMoon = own - avatarAt;
    const float d = avatar != nullptr ? glm::length(toMoon) : kWolfMoonGiveUpNear;

    switch (m_phase) {
    case AWolfMoonPhase::kDrifting:
        // toMoon points from the avatar to the moon, so subtracting it pulls the moon towards a
        // far avatar. At dt = 1/60 that adds about 11.7 units/s per update before damping.
        if (d > kWolfMoonNoticeDistance) {
            if (d > 0.0f)
                m_velocity -= toMoon / d * (kWolfMoonApproach * dt);
            m_velocity *= factorOverStep(kWolfMoonDamping, dt);
        } else {
            m_phase = AWolfMoonPhase::kFleeing;
            m_drag = 0.0f;
            // The flee direction is fixed once, from the avatar through the moon, and every later
            // push uses it even if the avatar circles round.
            m_fleeDirection = d > 0.0f ? toMoon / d : glm::vec2(1.0f, 0.0f);
        }
        break;
    case AWolfMoonPhase::kFleeing:
        if (m_kind == AWolfMoonKind::kFull && d < kWolfMoonCatchDistance) {
            m_phase = AWolfMoonPhase::kFading;
            m_fadeTime = 0.0f;
            m_cursor.start(m_fadeAnim);
        } else if (d < kWolfMoonFleeRange) {
            if (d < kWolfMoonPushRange)
                m_velocity += m_fleeDirection * (kWolfMoonPush / (d + 1.0f) * dt);
            m_velocity *= factorOverStep(kWolfMoonDamping, dt);
            // Drag builds by dt each update while the moon moves faster than 300 and decays
            // otherwise. With drag at 1, the velocity is divided by 1.03 per 1/60 s.
            if (glm::length(m_velocity) > kWolfMoonDragSpeed)
                m_drag += dt;
            else
                m_drag *= factorOverStep(kWolfMoonDragDecay, dt);
            m_velocity *= factorOverStep(1.0f / (1.0f + kWolfMoonDragShare * m_drag), dt);
        }
        break;
    case AWolfMoonPhase::kFading: {
        m_velocity *= factorOverStep(kWolfMoonDamping, dt);
        m_fadeTime += dt;
        ASceneEffectsHost* host = ASceneEffectsHost::instance();
        // After 1 s of fading, the grade is reset and the boss hears code 3. The early return
        // skips moving and re-filing a moon that has just been removed.
        if (m_fadeTime > kWolfMoonFadeTime) {
            if (host != nullptr)
                host->resetPostEffects();
            m_phase = AWolfMoonPhase::kGone;
            leave(WolfMoonCode::kCaught);
            // Its part is done: a caught moon does not stay in the room.
            removeSelf();
            return;
        }
        // Only in the last 0.07 s of the fade is the flash grade set, once per update.
        if (m_fadeTime > kWolfMoonFlashFrom && host != nullptr)
            host->setHsvGrade(0.0f, 1.0f, 1000.0f);
        // These splashes land around the avatar, not the moon: three per fading update.
        splashAt(avatarAt);
        break;
    }
    case AWolfMoonPhase::kGone:
        m_velocity *= factorOverStep(kWolfMoonGoneDamping, dt);
        break;
    }

    // Only drifting or fleeing moons can give up; a fading moon always finishes its catch.
    if (m_phase == AWolfMoonPhase::kDrifting || m_phase == AWolfMoonPhase::kFleeing) {
        if (avatar != nullptr && avatar->m_resetTimer > kWolfMoonWaitAfter)
            m_waitTime += dt;
        // Example: with the avatar's reset timer past 3 s for 10.5 s, a moon 900 away leaves with
        // code 2, while one 700 away stays. Any moon over 3000 away leaves at once.
        if ((m_waitTime > kWolfMoonGiveUpWait && d > kWolfMoonGiveUpNear) || d > kWolfMoonGiveUpFar) {
            leave(WolfMoonCode::kLeft);
            removeSelf();
            return;
        }
    }

    m_position.x += m_velocity.x * dt;
    m_position.y += m_velocity.y * dt;
    m_cursor.advance(dt);
    updateBounds();
    refile();
}

void AWolfMoon::leave(int32_t code)
{
    // The burst and the hiding happen even when no boss is held.
    burst();
    m_flags |= kObjectFlagHidden;
    AGameObject* boss = m_boss;
    if (boss == nullptr)
        return;
    // The moon is the message sender only during the boss's handler. It is cleared afterwards only
    // if still this moon, so a sender that the handler set is kept. The boss is let go only after
    // the call returns.
    if (m_segment != nullptr)
        m_segment->setMessageSender(this);
    boss->onMessage(code);
    if (m_segment != nullptr && m_segment->getMessageSender() == this)
        m_segment->setMessageSender(nullptr);
    releaseBoss();
}

void AWolfMoon::burst()
{
    if (m_segment == nullptr || m_burstEffects[0] == nullptr)
        return;
    const XKColorGrid& colors = m_segment->getColorView(kColorViewWater);
    // Each burst particle picks one of these two water colours at random.
    const uint32_t a = colors.getColorAt(4, 0).packed();
    const uint32_t b = colors.getColorAt(3, 0).packed();
    // Example: 64 particles within 400 of the moon, depth z+80 to z+140, scale 1.5 to 2.1, speed
    // 0.4 to 0.8.
    for (int32_t i = 0; i < kWolfMoonBurstParticles; ++i) {
        const XKImageAnimation* effect =
            m_burstEffects[static_cast<size_t>(globalRandom().nextUInt32() % m_burstEffects.size())];
        const glm::vec2 at =
            glm::vec2(m_position.x, m_position.y) + randomDirection() * randomFloatRange(0.0f, kWolfMoonBurstRadius);
        const uint32_t color = randomBool() ? a : b;
        const float depth = m_position.z + 80.0f + randomFloatRange(0.0f, 60.0f);
        const float scale = 1.5f + randomFloatRange(0.0f, 0.6f);
        const float speed = 0.4f * (1.0f + randomFloat01());
        // Only the first effect is checked before the loop, so each randomly picked effect is
        // checked again here.
        if (effect != nullptr)
            m_segment->m_particles.spawnAnimationNoShadow(effect, at, depth, color, scale, speed);
    }
}

void AWolfMoon::splashAt(glm::vec2 point)
{
    if (m_segment == nullptr || m_burstEffects[0] == nullptr)
        return;
    for (int32_t i = 0; i < kWolfMoonSplashParticles; ++i) {
        const XKImageAnimation* effect =
            m_burstEffects[static_cast<size_t>(globalRandom().nextUInt32() % m_burstEffects.size())];
        const glm::vec2 at = point + randomDirection() * randomFloatRange(0.0f, kWolfMoonSplashRadius);
        // Splashes sit higher than the burst (z+140 to z+200) and are smaller (scale 1.0 to 1.4).
        const float depth = m_position.z + 140.0f + randomFloatRange(0.0f, 60.0f);
        const float scale = 1.0f + randomFloatRange(0.0f, 0.4f);
        const float speed = 0.4f * (1.0f + randomFloat01());
        if (effect != nullptr)
            m_segment->m_particles.spawnAnimationNoShadow(effect, at, depth, kWolfMoonColor.packed(), scale, speed);
    }
}

void AWolfMoon::draw()
{
    // A moon that has left is hidden, so it stops drawing before it is removed.
    if ((m_flags & kObjectFlagHidden) != 0 || m_phase == AWolfMoonPhase::kGone || m_cursor.animation == nullptr)
        return;
    const auto* animation = static_cast<const XKImageAnimation*>(m_cursor.animation);
    const XKImageEntry* frame = animation->getFrame(m_cursor.frame);
    if (frame == nullptr || frame->getImage() == nullptr)
        return;
    // The frame's own angle, scale and depth offset are used, raised kWolfMoonDepth above z and
    // tinted with the moon colour.
    frame->getImage()->draw({m_position.x, m_position.y}, frame->angle, frame->scale,
        kWolfMoonDepth + m_position.z + frame->depthOffset, kWolfMoonColor.packed());
}
