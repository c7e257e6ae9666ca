// The avatar boss (see avatar_boss.h): set-up from the level's keys, the call from the
// hidden spot, the seated figure with its bobbing, fade and fireflies.
#include "creatures/avatar_boss.h"

#include "core/color.h"
#include "core/key_value_map.h"
#include "core/random.h"
#include "objects/avatar.h"
#include "objects/game_object_desc.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <string>

namespace {

// Full turn in radians, for the fireflies' random place round the boss, their spin and their
// flight direction.
constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707964f;

} // namespace

// Both states are registered by name; init chooses which becomes current, through enterHidden or
// enterSit.
AAvatarBoss::AAvatarBoss()
{
    m_states.addState(AvatarBossState::kSit, AStateCallback::bind(this, &AAvatarBoss::stateSit));
    m_states.addState(AvatarBossState::kHidden, AStateCallback::bind(this, &AAvatarBoss::stateHidden));
}

AAvatarBoss::~AAvatarBoss()
{
    // The cursor points into the sit animation, so it is cleared before that animation is
    // released.
    m_cursor.animation = nullptr;
    m_sitAnim.release();
    releaseColors();
    // Each firefly slot holds a counted reference taken in init; slots left null when there was no
    // resource manager are skipped.
    for (XKImageAnimation*& animation : m_fireflyAnims) {
        if (animation != nullptr)
            animation->release();
        animation = nullptr;
    }
}

// Gives back both colour tables and also clears the row pointers, since those rows were found in
// these tables.
void AAvatarBoss::releaseColors()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    for (XKColorTable** table : {&m_ownColors, &m_avatarColors}) {
        // Without a resource manager the pointer is only cleared, not released.
        if (*table != nullptr && resources != nullptr)
            resources->releaseColorTable(*table);
        *table = nullptr;
    }
    m_ownRow = nullptr;
    m_avatarRow = nullptr;
}

void AAvatarBoss::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AMovingObject::setup(desc, position, segment);
    // Like the other bosses it is not kept in a scene cache: a room written while it
    // waits leaves it out, and says nothing of it.
    m_flags |= kObjectFlagNotSaved;
    m_typeId = kTypeId;
    // A facing of 0 goes through the segment's mirror, so a mirrored room turns it; parseExtraArg
    // sets it again from se_dir the same way.
    m_heading = segment != nullptr ? segment->mirrorAngle(0.0f) : 0.0f;
}

void AAvatarBoss::parseExtraArg(const XKKeyValueMap& args)
{
    float direction = 0.0f;
    args.readFloat(kAvatarBossDirKey, direction);
    m_heading = m_segment != nullptr ? m_segment->mirrorAngle(direction) : direction;
    int32_t hidden = 0;
    args.readInt(kAvatarBossHiddenKey, hidden);
    // Only the value 1 starts the boss hidden; 0, 2 or any other value leaves it sitting.
    m_startsHidden = hidden == 1;
    std::string centre;
    args.readString(kAvatarBossCentreKey, centre);
    // Reset before the lookup, so an empty key, no segment or an unknown area name all leave the
    // centre at the origin.
    m_centre = {0.0f, 0.0f};
    if (!centre.empty() && m_segment != nullptr) {
        if (const ANamedArea* location = m_segment->findArea(centre))
            m_centre = location->m_centre;
    }
    // init runs only after the keys are read, because it picks the starting state from
    // m_startsHidden.
    init();
}

int32_t AAvatarBoss::avatarVariant() const
{
    // The play state's: the loader builds the scene before the avatar is placed in
    // it. Without a save slot, the avatar's in the room, else the first.
    if (const ASaveSlotManager* slots = ASaveSlotManager::instance()) {
        if (const ASaveSlot* slot = slots->currentSlot())
            return slot->m_playState.m_avatarVariant;
    }
    const AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    // Variant 1 is the fallback when there is neither a save slot nor an avatar in the room.
    return avatar != nullptr ? avatar->m_anims.variant : 1;
}

// Can run again: the sit animation is released and reloaded, firefly animations are fetched only
// for empty slots, and the colour tables are released before being fetched anew.
void AAvatarBoss::init()
{
    const int32_t variant = avatarVariant();
    m_sitAnim.release();
    // The folder is the variant's folder followed by sit, so each avatar variant brings its own
    // sit animation.
    m_sitAnim.load(avatarVariantFolder(variant) + kAvatarBossSitFolder);
    m_cursor = XKAnimationCursor{};
    m_cursor.start(m_sitAnim.group);
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources != nullptr) {
        for (size_t i = 0; i < m_fireflyAnims.size(); ++i) {
            if (m_fireflyAnims[i] == nullptr)
                m_fireflyAnims[i] = resources->getImageAnimation(kAvatarBossFireflies[i]);
        }
    }
    m_fireflies.reset(kAvatarBossFireflyCount);
    releaseColors();
    if (resources != nullptr) {
        m_ownColors = resources->getColorTable(kAvatarBossOwnColors);
        m_avatarColors = resources->getColorTable(kAvatarBossAvatarColors);
    }
    if (m_ownColors != nullptr)
        m_ownRow = findPaletteRow(*m_ownColors, 0, m_segment);
    if (m_avatarColors != nullptr)
        m_avatarRow = findPaletteRow(*m_avatarColors, 0, m_segment);
    // One current colour per column of the boss's own table, all white to start; with no table or
    // zero width the vector is empty, and then draw passes no colours and no fireflies spawn.
    m_colors.assign(m_ownColors != nullptr && m_ownColors->getW() > 0 ? static_cast<size_t>(m_ownColors->getW()) : 0u,
        kColorWhite.packed());
    m_fade = 0.0f;
    // With fade 0 this copies the own row into m_colors straight away.
    applyFade();
    if (m_startsHidden)
        enterHidden();
    else
        enterSit();
}

// Restarts the sit animation and jumps to its last frame, so the boss shows that final frame at
// once.
void AAvatarBoss::putCursorOnLastFrame()
{
    m_cursor.start(m_sitAnim.group);
    m_cursor.setLastFrame();
}

void AAvatarBoss::enterHidden()
{
    m_phase = 0.0f;
    m_states.setCurrentState(AvatarBossState::kHidden);
    putCursorOnLastFrame();
    // The side is picked at random on each entry; onMessage sets it back to unmirrored when the
    // boss appears for the avatar.
    m_mirrored = randomBool();
    m_flags |= kObjectFlagHidden;
    if (m_segment != nullptr)
        m_segment->paintGroundInRadius({m_position.x, m_position.y}, kAvatarBossGroundRadius, kAvatarBossGroundKind);
}

void AAvatarBoss::enterSit()
{
    m_phase = 0.0f;
    // Fade starts at 0, its own colours and size; the lift message sets it to 1 right after
    // calling this.
    m_fade = 0.0f;
    m_states.setCurrentState(AvatarBossState::kSit);
    putCursorOnLastFrame();
    m_mirrored = randomBool();
    m_flags &= ~kObjectFlagHidden;
}

void AAvatarBoss::applyFade()
{
    // Without a segment or an own row, m_colors keeps whatever it held.
    if (m_segment == nullptr || m_ownRow == nullptr)
        return;
    const int32_t avatarWidth = m_avatarColors != nullptr ? m_avatarColors->getW() : 0;
    for (size_t i = 0; i < m_colors.size(); ++i) {
        const Color own = Color::fromPacked(m_ownRow[i]);
        // Columns past the avatar table's width keep the own colour even mid-fade; e.g. own width
        // 8 and avatar width 6 leave columns 6 and 7 unblended.
        if (m_fade > 0.0f && m_avatarRow != nullptr && static_cast<int32_t>(i) < avatarWidth)
            m_colors[i] = blendColorYiq(own, Color::fromPacked(m_avatarRow[i]), m_fade).packed();
        else
            m_colors[i] = own.packed();
    }
}

void AAvatarBoss::update(float dt)
{
    // State first, so the height and scale set by stateSit are in place before the bounds are
    // updated and the object refiled.
    m_states.update(dt);
    m_cursor.advance(dt);
    updateBounds();
    refile();
}

void AAvatarBoss::stateHidden(float /*dt*/)
{
    AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr;
    // With no avatar in the room the hidden boss just waits.
    if (avatar == nullptr)
        return;
    // Only the ground-plane distance counts; the avatar's height does not.
    const float apart = glm::length(glm::vec2(avatar->m_position.x - m_position.x, avatar->m_position.y - m_position.y));
    if (apart >= kAvatarBossCallDistance)
        return;
    // The sender is swapped in only for the call and the old one put back, so the avatar sees the
    // boss as sender, with the boss's heading in m_messageValue.
    AGameObject* was = m_segment->getMessageSender();
    m_segment->setMessageSender(this);
    m_segment->m_messageValue = m_heading;
    // Sent on every update while the avatar stays within the call distance, not just once.
    avatar->onMessage(AvatarBossCode::kLift);
    m_segment->setMessageSender(was);
}

void AAvatarBoss::stateSit(float dt)
{
    m_phase += dt;
    const float ground = m_segment != nullptr ? m_segment->getGroundHeight(m_position.x, m_position.y) : 0.0f;
    // Hover height plus a sine bob; e.g. at phase pi/2 the boss sits at ground + 50 + 2 = ground +
    // 52.
    m_position.z = ground + kAvatarBossHover + kAvatarBossBob * std::sin(m_phase);
    // Scale = breath sine + 1.5 - 0.5 * fade: fade 1 gives about 1.0, the avatar's size, and fade
    // 0 gives 1.5, each swinging by 0.05.
    m_drawScale = kAvatarBossBreath * std::sin(kAvatarBossBreathRate * m_phase) + kAvatarBossScale -
        (kAvatarBossScale - 1.0f) * m_fade;
    if (!m_firefliesStopped) {
        // At most one firefly per update, only while the pool has room and there are colours to
        // tint it.
        if (m_fireflies.getFreeCount() > 0 && !m_colors.empty()) {
            const float around = randomFloatRange(0.0f, kTwoPi);
            // The square root of a uniform value spreads the fireflies evenly over the disc of
            // radius 2000 instead of bunching them at the centre.
            const float reach = kAvatarBossFireflyRadius * std::sqrt(randomFloat01());
            const glm::vec2 at = glm::vec2(m_position.x, m_position.y) +
                reach * glm::vec2(std::cos(around), std::sin(around));
            const float height = m_position.z + randomFloatRange(kAvatarBossFireflyLow, kAvatarBossFireflyHigh);
            const float angle = randomFloatRange(0.0f, kTwoPi);
            const float scale = randomFloatRange(0.8f, 1.0f) * 1.2f;
            const float heading = randomFloatRange(0.0f, kTwoPi);
            const float speed = randomFloatRange(1.0f, 50.0f);
            const glm::vec2 velocity = glm::vec2(std::cos(heading), std::sin(heading)) * speed * 0.5f;
            const uint32_t flags = kParticleMove | (randomBool() ? kParticleMirror : 0u);
            // An empty animation slot skips this update's spawn, though the random picks above are
            // still drawn.
            const XKImageAnimation* animation =
                m_fireflyAnims[globalRandom().nextUInt32() % m_fireflyAnims.size()];
            const float playSpeed = randomFloatRange(0.8f, 1.0f);
            const uint32_t color = m_colors[globalRandom().nextUInt32() % m_colors.size()];
            if (animation != nullptr)
                m_fireflies.spawnWithVelocity(flags, at, height, angle, scale, velocity, 0.0f,
                    kAvatarBossFireflyLifetime, playSpeed, color, animation);
        }
        m_fireflies.update(dt);
    }
    // Once settled, only the time since the fade ended is counted.
    if (m_settled) {
        m_settledTime += dt;
    } else if (m_fade > 0.0f) {
        m_fade -= kAvatarBossFadeRate * dt;
        // Clamped to 0 and marked settled, so the last applyFade gives exactly the own colours.
        if (m_fade < 0.0f) {
            m_settled = true;
            m_fade = 0.0f;
            m_settledTime = 0.0f;
        }
        applyFade();
    }
}

void AAvatarBoss::onMessage(int32_t code)
{
    switch (code) {
    case AvatarBossCode::kLift: {
        // Only a hidden boss answers, so further 202s after it appears do nothing.
        if (!m_states.isInState(AvatarBossState::kHidden))
            return;
        enterSit();
        m_fade = 1.0f;
        // Overrides the random side that enterSit just picked.
        m_mirrored = false;
        AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
        // The boss moves to the sender's ground position, the avatar's when the avatar replies; z
        // follows from stateSit on the next update.
        if (sender != nullptr) {
            m_position.x = sender->m_position.x;
            m_position.y = sender->m_position.y;
            updateBounds();
            refile();
        }
        if (AAvatar* avatar = m_segment != nullptr ? m_segment->m_avatar : nullptr)
            avatar->m_liftGoal = m_centre;
        applyFade();
        return;
    }
    case AvatarBossCode::kAvatarGone:
        // The pool is also emptied, so fireflies stop both spawning and showing; nothing in this
        // class clears the flag again, not even init.
        m_firefliesStopped = true;
        m_fireflies.reset(kAvatarBossFireflyCount);
        return;
    default: return;
    }
}

void AAvatarBoss::draw()
{
    // A hidden boss or a missing animation group draws nothing.
    if ((m_flags & kObjectFlagHidden) != 0 || m_sitAnim.group == nullptr)
        return;
    const glm::vec2 at{m_position.x, m_position.y};
    const uint32_t* colors = m_colors.empty() ? nullptr : m_colors.data();
    // The heading minus a quarter turn is the draw angle; colours are null when m_colors is empty.
    if (m_mirrored)
        m_sitAnim.group->drawFrameMirrored(m_cursor.frame, at, m_heading - kHalfPi, m_drawScale, m_position.z, colors);
    else
        m_sitAnim.group->drawFrame(m_cursor.frame, at, m_heading - kHalfPi, m_drawScale, m_position.z, colors);
    if (!m_firefliesStopped)
        m_fireflies.draw();
}

void AAvatarBoss::drawShadow()
{
    // Uses the same frame, position, heading, scale and mirroring as draw, so the shadow follows
    // the visible figure.
    if ((m_flags & kObjectFlagHidden) != 0 || m_sitAnim.shadow == nullptr)
        return;
    XKShadowMgr* shadows = XKShadowMgr::instance();
    XKShadowMapRenderer* renderer = shadows != nullptr ? shadows->getRenderer() : nullptr;
    if (renderer == nullptr)
        return;
    m_sitAnim.shadow->setShadowPose(*renderer, m_position, m_heading, m_drawScale, m_mirrored);
    m_sitAnim.shadow->drawShadowMeshes(*renderer, m_cursor.frame);
}
