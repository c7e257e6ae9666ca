// The player's figure (see avatar.h): set-up, the animation set and effects, respawn
// and the resets, the palette and the small overrides.
#include "objects/avatar.h"

#include "core/color_grid.h"
#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "objects/object_helpers.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kFollowerReserve = kAvatarMaxFollowers + 4;
constexpr size_t kCommandedReserve = 64;
constexpr size_t kHoleObjectReserve = 4096;
constexpr size_t kTouchReserve = 256;
constexpr int32_t kPracticeAchievement = 4; // sitting for an hour of play
constexpr int32_t kBaseColorIndex = 6;      // the palette entry of the avatar's own effects

const char* const kRunDustNames[] = {"data/particles/liquid/00", "data/particles/liquid/01",
    "data/particles/liquid/02", "data/particles/liquid/03"};
const char* const kPantNames[] = {"data/particles/charging/charge/01", "data/particles/charging/charge/02",
    "data/particles/charging/charge/03"};
const char* const kConnectFailNames[] = {"data/particles/connectfail/01", "data/particles/connectfail/02",
    "data/particles/connectfail/03"};
const char* const kPortalNames[] = {"data/particles/circular/03", "data/particles/circular/04",
    "data/particles/circular/05"};
const char* const kWaterNames[] = {"data/particles/vaporize/03", "data/particles/vaporize/03",
    "data/particles/snake/splash"};
const char* const kFireflyNames[] = {"data/particles/fireflies/01", "data/particles/fireflies/02",
    "data/particles/fireflies/03", "data/particles/fireflies/04"};

// Returns null when no resource manager exists yet, so every particle animation loaded through
// here may be null and its users must allow for that.
XKImageAnimation* getAnimation(const char* name)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    return resources != nullptr ? resources->getImageAnimation(name) : nullptr;
}

// The first colour of the table's first palette in the segment's scheme image, when
// the whole row lies inside the image.
const uint32_t* paletteRowOf(const XKColorTable* table, const AWorldSegment* segment)
{
    // Any missing piece (table, segment, scheme image or its pixels) gives null, and updatePalette
    // then leaves the base colour as it was.
    if (table == nullptr || segment == nullptr)
        return nullptr;
    const XKImage* image = segment->m_colorScheme.image;
    if (image == nullptr || !image->hasPixels() || image->m_width <= 0 || image->m_height <= 0)
        return nullptr;
    // The scheme image's pixels are read as packed 32-bit colours, one row per image line, so the
    // row returned points into that image and is only good while the segment keeps it;
    // updatePalette fetches it again.
    const XKColorGrid scheme(reinterpret_cast<const uint32_t*>(image->m_pixels), image->m_width, image->m_height,
        image->m_width);
    return getPaletteRow(*table, 0, &scheme);
}

} // namespace

// Loaded by index in loadEffects, so the order must match AAvatarAnim: entry i of m_anims is the
// animation named here at i.
const char* const kAvatarAnimNames[kAvatarAnimCount] = {"idlebreathing", "idlelookaround", "slowrun", "run", "fall",
    "sit", "mount", "mountjump", "jumpsheep", "swim"};

std::string avatarVariantFolder(int32_t variant)
{
    // Variant 0, the value setup leaves, also loads from the 02 folder.
    return variant == 1 ? "data/animations/avatar/01/" : "data/animations/avatar/02/";
}

// [SECTION] Construction and set-up

AAvatar::AAvatar()
{
    // Reserved once so that pushes up to these counts do not reallocate during play; the follower
    // list and the goodbye queue get room for kAvatarMaxFollowers plus four.
    m_followers.reserve(kFollowerReserve);
    m_goneFollowers.reserve(kFollowerReserve);
    m_commandedObjects.reserve(kCommandedReserve);
    m_holeObjects.reserve(kHoleObjectReserve);
    m_touchHits.reserve(kTouchReserve);
    m_touchTargets.reserve(kTouchReserve);
}

AAvatar::~AAvatar()
{
    // The animation set, the tables and the particle animations stay cached in the
    // resource manager. The avatar outlives every scene: a scene torn down first left
    // the followers and the mount that the avatar still holds to it, their last
    // holder. Each is let go here, and deleted when nobody else holds it (a follower
    // says goodbye as it goes, so the list is emptied first).
    m_commandedObjects.clear();
    // Swapping moves the followers out before any release, so a goodbye made while one is deleted
    // finds the member list already empty.
    std::vector<AGameObject*> held;
    held.swap(m_followers);
    if (m_mount != nullptr)
        held.push_back(m_mount);
    m_mount = nullptr;
    for (AGameObject* object : held) {
        if (object->release())
            delete object;
    }
}

void AAvatar::setup()
{
    setName("avatar");
    m_position = glm::vec3(0.0f);
    m_body = ACollisionBody{};
    m_body.radius = kAvatarBodyRadius;
    m_body.height = kAvatarBodyHeight;
    m_body.mass = kAvatarMass;
    m_body.spring = kAvatarSpring;
    m_body.friction = 1.0f;
    m_body.kind = kMovable;
    m_flags |= kObjectFlagCreature;
    m_aabbRadius = kAvatarBoundingRadius;
    m_typeId = kTypeIdAvatar;
    m_agot = kAgotDynamic;
    m_stepHeight = kAvatarStepHeight;
    // Bounds depend on the body and bounding radius just set, so they are refreshed only after
    // them.
    updateBounds();
    m_cursor = XKAnimationCursor{};
    m_localParticles.reset(kAvatarParticleCount);
    m_turningParticles.reset(kAvatarParticleCount);
    m_mount = nullptr;
    m_jumpCarrier = nullptr;
    m_tutorialTracking = false;
    m_tutorialActed = false;
    m_tutorialActions = 0;
    m_tutorialTimer = 0.0f;
    m_tutorialRunTime = 0.0f;
    // With m_effectsLoaded false, the first loadEffects loads the asked variant even when it is 0.
    m_anims.variant = 0;
    m_effectsLoaded = false;
    m_maxStamina = 1.0f;
    m_plantSpot = glm::vec2(m_position);
}

void AAvatar::loadEffects(int32_t variant)
{
    // The same variant again only respawns: loadEffects(1) twice loads the ten animations once.
    if (m_effectsLoaded && variant == m_anims.variant) {
        respawn(true);
        return;
    }
    // A switch, say from 1 to 2, releases the ten entries first and forgets the current animation
    // so the cursor keeps no pointer into a released group; the particle animations and tables
    // stay.
    if (m_effectsLoaded) {
        for (ShadowedAnimation& entry : m_anims.entries)
            entry.release();
        m_currentAnim = -1;
        m_cursor.animation = nullptr;
    }
    const std::string folder = avatarVariantFolder(variant);
    for (int32_t i = 0; i < kAvatarAnimCount; ++i)
        m_anims.entries[static_cast<size_t>(i)].load(folder + kAvatarAnimNames[i], i != kAvatarAnimSwim);
    m_anims.variant = variant;
    if (!m_effectsLoaded) {
        // Each name table is indexed by the member array's size, so it must hold at least as many
        // names as the array has slots.
        for (size_t i = 0; i < m_runDustAnims.size(); ++i)
            m_runDustAnims[i] = getAnimation(kRunDustNames[i]);
        m_actionAnim = getAnimation("data/particles/action/05");
        for (size_t i = 0; i < m_pantAnims.size(); ++i)
            m_pantAnims[i] = getAnimation(kPantNames[i]);
        m_chargeAnim = getAnimation("data/particles/circular/01");
        for (size_t i = 0; i < m_connectFailAnims.size(); ++i)
            m_connectFailAnims[i] = getAnimation(kConnectFailNames[i]);
        m_plantHitAnim = getAnimation("data/particles/vaporize/06");
        m_energyAnim = getAnimation("data/particles/action/04");
        // These vectors grow only here, and this block runs once per avatar, so they are never
        // filled twice.
        for (const char* name : kPortalNames)
            m_portalAnims.push_back(getAnimation(name));
        // The repeated name gives m_waterAnims three entries, the first two from the same name.
        for (const char* name : kWaterNames)
            m_waterAnims.push_back(getAnimation(name));
        for (const char* name : kFireflyNames)
            m_fireflyAnims.push_back(getAnimation(name));
        if (XKResourceMgr* resources = XKResourceMgr::instance()) {
            m_bodyColors = resources->getColorTable("data/colors/avatar.clr");
            m_swimColors = resources->getColorTable("data/colors/avatar_swim.clr");
        }
        // The rows stay null until updatePalette finds the segment's scheme.
        m_bodyRow = nullptr;
        m_swimRow = nullptr;
        m_baseColor = Color::fromPacked(kAvatarBaseColor);
        m_effectsLoaded = true;
    }
    respawn(true);
}

// [SECTION] Respawn and resets

void AAvatar::respawn(bool dropCompanions)
{
    m_position = glm::vec3(0.0f);
    updateBounds();
    // Without dropCompanions the mount, followers and carrier are let go through the release
    // functions, which tell them; with it the pointers are simply forgotten and no message is
    // sent.
    if (!dropCompanions) {
        releaseMount(false);
        releaseFollowers();
        releaseJumpCarrier();
    } else {
        m_mount = nullptr;
        m_jumpCarrier = nullptr;
        m_followers.clear();
    }
    m_maxStamina = 1.0f;
    resetWithRandomHeading();
}

void AAvatar::resetState()
{
    m_flags &= ~kObjectFlagDying;
    // The target heading follows the current one so the new life starts without a turn.
    m_targetHeading = m_heading;
    m_speed = 0.0f;
    m_maxSpeed = 0.0f;
    m_swimLean = 0.0f;
    m_runDust = 0.0f;
    m_inputSpeed = 0.0f;
    m_speedBoost = 0.0f;
    m_manualSteer = false;
    m_running = false;
    // Stamina starts full at the current ceiling, which respawn has just set back to 1.
    m_stamina = m_maxStamina;
    m_exhausted = false;
    m_panting = false;
    m_pantTime = 0.0f;
    m_pantCooldown = 0.0f;
    m_stateTime = 0.0f;
    m_idleTime = 0.0f;
    m_idleTotal = 0.0f;
    m_measuredSpeed = 0.0f;
    m_animRate = 0.0f;
    m_deathHoleUsed = false;
    m_hitWall = false;
    m_protectedFromHarm = false;
    m_idleMirrored = false;
    m_seated = false;
    m_walkAgainstPush = false;
    m_showActionParticle = false;
    m_updateDisabled = false;
    m_actionPresses = 0;
    m_stepFrame = 0;
    m_pushTimer = 0.0f;
    m_plantHitCooldown = 0.0f;
    m_knockHeading = 0.0f;
    m_chargeCount = 0;
    m_chargeKind = 0;
    m_chargeSparkTime = 0.0f;
    m_sitLimit = 0.0f;
    m_launchTime = 0.0f;
    m_commandedObjects.clear();
    m_commandFailures = 0;
    m_localParticles.reset(kAvatarParticleCount);
    m_turningParticles.reset(kAvatarParticleCount);
    m_squeezeTime = 0.0f;
    m_exposure = 0.0f;
    m_exposureInput = 0.0f;
    m_requestCooldown = 0.0f;
    m_killerClass = 0;
    // A reset ends any respawn grace; moveToRespawnPoint starts it again after the move.
    m_respawnGrace = 0.0f;
    // Cleared without release: callers that must let companions go, as respawn(false) does, do so
    // before the reset.
    m_mount = nullptr;
    m_jumpCarrier = nullptr;
    m_liftSource = nullptr;
    m_pushVelocity = glm::vec2(0.0f);
    // Play time for the sitting achievement stops at every reset while it is still locked; once
    // unlocked it is left alone.
    if (ASaveSlotManager* slots = ASaveSlotManager::instance()) {
        if (!slots->achievements().isUnlocked(kPracticeAchievement))
            slots->achievements().stopPlayTime();
    }
}

void AAvatar::resetWithRandomHeading()
{
    resetState();
    // The heading is recovered from the unit vector, so it lands in (-pi, pi]: an angle of 4.0
    // gives atan2 about -2.283.
    const float a = randomAngle();
    m_inputDir = {std::cos(a), std::sin(a)};
    m_heading = std::atan2(m_inputDir.y, m_inputDir.x);
    m_targetHeading = m_heading;
    // setState does nothing for the current state, so the state is set to none first to make the
    // idle entry run.
    m_state = kAvatarNone;
    setState(kAvatarIdle);
}

void AAvatar::resetToState10()
{
    resetState();
    // Forced so the sit entry runs even if already seated; the cursor then jumps to the last
    // frame, showing the seated pose without playing the sit-down.
    setState(kAvatarSit, true);
    if (m_cursor.animation != nullptr)
        m_cursor.setLastFrame();
    // The height is snapped to the ground under the avatar; without a segment that is 0.
    setZ(groundHeightAt({m_position.x, m_position.y}));
}

void AAvatar::resetToState32()
{
    // This gives the random heading; the second resetState clears the per-life state again before
    // the portal entry replaces idle.
    resetWithRandomHeading();
    resetState();
    setState(kAvatarPortal);
    setZ(groundHeightAt({m_position.x, m_position.y}));
    // The audio effect follows the new height at once rather than waiting for a later frame.
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->updateEffectFromHeight(m_position.z);
}

void AAvatar::moveToRespawnPoint()
{
    // Without a segment the avatar stays where it is and no grace starts.
    if (m_segment == nullptr)
        return;
    const ASpawnPoint point = m_segment->getRespawnPoint();
    float z = 0.0f;
    // Height 0 where no ground grid covers the point.
    if (const AGroundGrid* grid = m_segment->getGroundGridAt(point.x, point.y))
        z = grid->getHeightAt(point.x, point.y);
    setPosition({point.x, point.y, z});
    // Refiled only when it is already in the quad tree.
    if (m_node != nullptr)
        m_segment->m_quadTree.updateObject(this);
    // The point may lie within a creature's reach (a turtle that has just killed the
    // avatar there): the player gets a moment to act before it is hunted again.
    startRespawnGrace();
    m_segment->notifyExits();
}

void AAvatar::startRespawnGrace()
{
    m_respawnGrace = kAvatarRespawnGrace;
    // The spot is kept so the grace can end once the avatar has walked kAvatarRespawnGraceReach
    // from it.
    m_respawnPoint = {m_position.x, m_position.y};
}

void AAvatar::launch(float direction, float seconds)
{
    // Stored before the state entry runs.
    m_launchTime = seconds;
    m_heading = wrapAngleOnce(direction);
    m_targetHeading = m_heading;
    setState(kAvatarLaunched);
}

bool AAvatar::isFollower(const AGameObject* object) const
{
    // A linear scan; the list holds at most a few more than kAvatarMaxFollowers.
    for (const AGameObject* follower : m_followers) {
        if (follower == object)
            return true;
    }
    return false;
}

// [SECTION] Palette and overrides

void AAvatar::updatePalette()
{
    // Both rows are fetched again on each call and become null when the segment has no usable
    // scheme.
    m_bodyRow = paletteRowOf(m_bodyColors, m_segment);
    m_swimRow = paletteRowOf(m_swimColors, m_segment);
    // The base colour is the row's seventh entry; a table too narrow for it keeps
    // the colour the avatar had.
    if (m_bodyRow != nullptr && m_bodyColors->getW() > kBaseColorIndex)
        m_baseColor = Color::fromPacked(m_bodyRow[kBaseColorIndex]);
}

Color AAvatar::getRandomColor()
{
    // Needs a table at least two wide and a fetched row; otherwise white.
    if (m_bodyColors != nullptr && m_bodyRow != nullptr && m_bodyColors->getW() >= 2)
        return Color::fromPacked(m_bodyRow[randomIntUpTo(static_cast<uint32_t>(m_bodyColors->getW() - 1))]);
    return kColorWhite;
}

float AAvatar::getZ() const
{
    // During the sheep jump others see the jump's base height, not the height along the arc.
    return m_state == kAvatarSheepJump ? m_jumpBaseZ : m_position.z;
}

bool AAvatar::isActive() const
{
    // Any one of dying, falling or an unexpired grace makes the avatar inactive.
    return (m_flags & kObjectFlagDying) == 0 && m_state != kAvatarFalling && m_respawnGrace <= 0.0f;
}

// [SECTION] Small helpers

void AAvatar::playSound(const char* name, float volume) const
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // No effect sounds play over the credits or main-menu tracks, nor without an audio manager.
    if (audio == nullptr || audio->getTrack() == kTrackCredits || audio->getTrack() == kTrackMainMenu)
        return;
    audio->playSfx(name, volume, glm::vec2(0.0f), false, 0.0f);
}

float AAvatar::groundHeightAt(glm::vec2 p) const
{
    return m_segment != nullptr ? m_segment->getGroundHeight(p) : 0.0f;
}

void AAvatar::refreshBoundsAndRefile()
{
    updateBounds();
    if (m_segment != nullptr && m_node != nullptr)
        m_segment->m_quadTree.updateObject(this);
}

void AAvatar::sendTo(AGameObject* target, int32_t code, bool writeSender)
{
    if (target == nullptr)
        return;
    // With writeSender false, or without a segment, the segment's sender is left as it was.
    if (writeSender && m_segment != nullptr)
        m_segment->setMessageSender(this);
    target->onMessage(code);
}

void AAvatar::broadcast(int32_t code, float radius)
{
    if (m_segment == nullptr)
        return;
    m_segment->setMessageSender(this);
    // The earlier broadcasting flag is restored afterwards, so a broadcast from inside a handler
    // does not clear an outer one.
    const bool was = m_segment->m_broadcasting;
    m_segment->m_broadcasting = true;
    m_segment->m_quadTree.sendMessageInRadius({m_position.x, m_position.y}, radius, code);
    m_segment->m_broadcasting = was;
}

void AAvatar::touchAround()
{
    if (m_segment == nullptr)
        return;
    const glm::vec2 at{m_position.x, m_position.y};
    const glm::vec2 facing{std::cos(m_heading), std::sin(m_heading)};
    m_touchHits.clear();
    m_segment->m_quadTree.getObjectsInRadius(at, kAvatarTouchRadius, kObjectFlagRemoved, m_touchHits);
    m_touchTargets.clear();
    for (AQuadTreeItem* item : m_touchHits) {
        auto* object = static_cast<AGameObject*>(item);
        if (object == this)
            continue;
        const glm::vec2 to = glm::vec2(object->m_position.x, object->m_position.y) - at;
        // behind is true when the object lies more than a right angle off the heading: facing
        // east, an object at (-10, 50) from the avatar gives a dot of -10, behind, at squared
        // distance 2600.
        m_touchTargets.push_back({object, to.x * facing.x + to.y * facing.y < 0.0f, to.x * to.x + to.y * to.y,
            static_cast<uint32_t>(m_touchTargets.size())});
    }
    // Front before behind, then nearer first, then the query's order, so ties fall out the same
    // way each time.
    std::sort(m_touchTargets.begin(), m_touchTargets.end(), [](const ATouchTarget& a, const ATouchTarget& b) {
        if (a.behind != b.behind)
            return !a.behind;
        if (a.distanceSq != b.distanceSq)
            return a.distanceSq < b.distanceSq;
        return a.found < b.found;
    });
    // As a broadcast: the sender and the broadcasting flag hold for every handler,
    // and one that an earlier handler took out of the world is passed over.
    const bool was = m_segment->m_broadcasting;
    m_segment->m_broadcasting = true;
    for (const ATouchTarget& target : m_touchTargets) {
        AGameObject* object = target.object;
        // An object that an earlier handler took out of the world is passed over.
        if (object->m_node == nullptr || (object->m_flags & kObjectFlagRemoved) != 0)
            continue;
        // Set again for each target, since a handler may send messages of its own and change the
        // sender.
        m_segment->setMessageSender(this);
        object->onMessage(AvatarCode::kTouch);
    }
    m_segment->m_broadcasting = was;
    // Cleared so the scratch holds no pointers to objects after the touch.
    m_touchTargets.clear();
}

void AAvatar::noteTutorialInteraction()
{
    // Only counted while the tutorial is tracking.
    if (!m_tutorialTracking)
        return;
    ++m_tutorialActions;
    m_tutorialActed = true;
}
