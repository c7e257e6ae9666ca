// ACollectable (see collectable.h).
#include "scenery/collectable.h"

#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "scenery/scene_effects.h"
#include "scenery/scenery_record.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace CollectableState;
using SpecialObject::kPi;

// The body and fruit colour tables; setupGraphics keeps one row of each, and those row numbers are
// what the record stores, so a pod read back is drawn in the same colours.
constexpr const char* kBodyColors = "data/colors/collectable.clr";
constexpr const char* kFruitColors = "data/colors/collectable_fruit.clr";
constexpr const char* kBodyGroup = "data/animations/collectable/body";
constexpr const char* kFruitGroup = "data/animations/collectable/fruit";
constexpr const char* kPearl = "data/animations/collectable/pearl";
constexpr const char* kSpawn = "data/particles/circular/05";
constexpr float kRotationSpread = 1.1780972f; // 3 pi / 8
constexpr float kPearlLift = 103.0f;          // the pearl starts this far along y
constexpr float kFruitOpenFrame = 4;          // noticed: the fruit opens up to this frame
constexpr int32_t kFruitReleaseFrame = 8;     // opening: the pearl leaves at this frame
constexpr float kTrailInterval = 0.04f;       // seconds
constexpr float kAvatarChest = 95.0f;         // the pearl flies to this height above the avatar

// Takes the pointer by reference and nulls it, so releaseResources can run again (from
// setupGraphics and from the destructor) without releasing the same animation twice.
void releaseAnimation(XKImageAnimation*& animation)
{
    if (animation != nullptr)
        animation->release();
    animation = nullptr;
}

// Builds folder + "0" + (i + 1): with the skin folder, i = 0 gives ".../skin/01" and i = 4 gives
// ".../skin/05".
std::string numbered(const char* folder, size_t i)
{
    return std::string(folder) + "0" + std::to_string(i + 1);
}

} // namespace

ACollectable::ACollectable()
{
    m_aabbRadius = 1.0f;
}

ACollectable::~ACollectable()
{
    // Hands back everything setupGraphics took; every pointer is nulled there, so this is harmless
    // after an earlier release.
    releaseResources();
}

// Gives back every table, group and animation setupGraphics obtained and resets the cursors, so
// setupGraphics can start again from nothing, as deserialize does.
void ACollectable::releaseResources()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    for (XKColorTable** table : {&m_bodyTable, &m_fruitTable}) {
        if (*table != nullptr && resources != nullptr)
            resources->releaseColorTable(*table);
        *table = nullptr;
    }
    for (XKAnimationGroup** group : {&m_body, &m_fruit}) {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    // Both palettes point into the rows of the tables released above, so they are cleared with
    // them.
    m_bodyPalette = m_fruitPalette = nullptr;
    for (XKImageAnimation*& a : m_skinAnimations)
        releaseAnimation(a);
    for (XKImageAnimation*& a : m_sporeAnimations)
        releaseAnimation(a);
    for (XKImageAnimation*& a : m_trailAnimations)
        releaseAnimation(a);
    releaseAnimation(m_spawnAnimation);
    releaseAnimation(m_pearl);
    // Back to their default state, so no cursor keeps stepping an animation that was just
    // released.
    m_bodyCursor = {};
    m_fruitCursor = {};
    m_pearlCursor = {};
}

void ACollectable::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    // With no segment, rotation and scale keep their defaults of 0 and 1.
    AGameObject::setup(desc, position, segment);
    m_state = kWaiting;
    m_typeId = kTypeId;
    if (segment != nullptr) {
        // Rotation, scale, then in setupGraphics kind, body row and fruit row all come from the
        // segment's generator in this order; changing the order or count of draws changes the look
        // of every pod placed after this one.
        m_rotation = segment->m_random.floatRange(-kRotationSpread, kRotationSpread);
        m_scale = segment->m_random.floatRange(0.7f, 0.8f);
    }
    setupGraphics(true);
}

void ACollectable::parseExtraArg(const XKKeyValueMap& args)
{
    // The key is looked up before it is read, so a map without "solv" leaves the pod untied; any
    // value other than 1 also leaves it untied.
    m_solvesScene = args.entries().count("solv") != 0 && args.getInt("solv") == 1;
}

void ACollectable::setupGraphics(bool randomizeRows)
{
    // Drops whatever an earlier call obtained before loading again.
    releaseResources();
    // Kind is 0..2 (the word mod 3), 0 without a segment; it is drawn anew on every call,
    // including when a record is read back, because the record does not keep it.
    m_kind = m_segment != nullptr ? m_segment->m_random.nextUInt32() % 3u : 0u;
    XKResourceMgr* resources = XKResourceMgr::instance();
    // Without a resource manager every pointer stays null; draw and update check each group for
    // null.
    if (resources == nullptr)
        return;
    m_bodyTable = resources->getColorTable(kBodyColors);
    if (m_bodyTable != nullptr) {
        // Row = word mod table height; the height is clamped to at least 1 so an empty table does
        // not divide by zero. A height of 4 and a word of 10 give row 2.
        if (randomizeRows && m_segment != nullptr)
            m_bodyRow = static_cast<uint8_t>(m_segment->m_random.nextUInt32() %
                static_cast<uint32_t>(std::max(m_bodyTable->getH(), 1)));
        // When randomizeRows is false the row already held (from the record) is used as it stands.
        m_bodyPalette = findPaletteRow(*m_bodyTable, m_bodyRow, m_segment);
    }
    m_fruitTable = resources->getColorTable(kFruitColors);
    if (m_fruitTable != nullptr) {
        if (randomizeRows && m_segment != nullptr)
            m_fruitRow = static_cast<uint8_t>(m_segment->m_random.nextUInt32() %
                static_cast<uint32_t>(std::max(m_fruitTable->getH(), 1)));
        m_fruitPalette = findPaletteRow(*m_fruitTable, m_fruitRow, m_segment);
    }
    m_body = resources->getAnimationGroup(kBodyGroup);
    m_fruit = resources->getAnimationGroup(kFruitGroup);
    m_pearl = resources->getImageAnimation(kPearl);
    resetCursors();
    // The pearl cursor starts here and again in launchPearl; resetCursors leaves it alone.
    m_pearlCursor.start(m_pearl);
    // Loads skin 01..05, spores 01..04 and trail 01..03; a missing one stays null, and the
    // spawning code skips null picks.
    for (size_t i = 0; i < m_skinAnimations.size(); ++i)
        m_skinAnimations[i] = resources->getImageAnimation(numbered("data/animations/collectable/skin/", i));
    for (size_t i = 0; i < m_sporeAnimations.size(); ++i)
        m_sporeAnimations[i] = resources->getImageAnimation(numbered("data/animations/collectable/spores/", i));
    for (size_t i = 0; i < m_trailAnimations.size(); ++i)
        m_trailAnimations[i] = resources->getImageAnimation(numbered("data/particles/snake/trail/", i));
    m_spawnAnimation = resources->getImageAnimation(kSpawn);
}

void ACollectable::resetCursors()
{
    // The body rests on frame m_kind when the group has that many frames; otherwise it stays on
    // the frame start gives it.
    m_bodyCursor.start(m_body);
    if (m_body != nullptr && static_cast<int32_t>(m_kind) < m_body->getFrameCount())
        m_bodyCursor.frame = static_cast<uint16_t>(m_kind);
    m_fruitCursor.start(m_fruit);
}

// [SECTION] Messages

void ACollectable::onMessage(int32_t code)
{
    // Code 256 acts only from shedding on, done included, so a delivered pod becomes gatherable
    // again and a flying pearl is dropped; a pod still opening keeps opening.
    if (code == 4) {
        gather();
    } else if (code == 8) {
        spawnEffect(code);
    } else if (code == 256 && m_state >= kShedding) {
        m_state = kWaiting;
        resetCursors();
    }
}

void ACollectable::gather()
{
    // Only a waiting or noticed pod is gathered, so a touch or proximity repeated every frame
    // gathers it once.
    if (m_state != kWaiting && m_state != kNoticed)
        return;
    m_state = kOpening;
    SpecialObject::playSound2D("collectable", 1.0f);
    SpecialObject::queueMapMarker(m_segment, this);
    if (m_solvesScene)
        SpecialObject::markSceneSolved(m_segment);
}

void ACollectable::spawnEffect(int32_t /*code*/)
{
    // Until this runs out, update neither animates nor checks the avatar. The sound plays even
    // when there is no segment.
    m_spawnDelay = kSpawnDelay;
    playScenerySound("spawn", 1.0f, glm::vec2(m_position), m_position.z, false);
    if (m_segment == nullptr || m_spawnAnimation == nullptr)
        return;
    // Three particles within 23 units of the pod, 55..65 above its z, scale 0.32..0.40, each
    // mirrored at random.
    for (int32_t i = 0; i < 3; ++i) {
        const uint32_t flags = kParticleAnimLifetime | (randomBool() ? kParticleMirror : 0u);
        const float around = randomAngle();
        const float distance = randomFloatRange(0.0f, 23.0f);
        const glm::vec2 at = glm::vec2(m_position) + distance * glm::vec2(std::cos(around), std::sin(around));
        const float angle = randomAngle();
        const float scale = 0.32f + randomFloatRange(0.0f, 0.08f);
        const float depth = m_position.z + 55.0f + randomFloatRange(0.0f, 10.0f);
        const float speed = randomFloatRange(0.7f, 0.9f);
        m_segment->m_particles.spawnWithVelocity(flags, at, depth, angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed,
            kColorWhite.packed(), m_spawnAnimation);
    }
}

// [SECTION] Per frame

uint32_t ACollectable::fruitParticleColor() const
{
    // The second-last colour of the fruit row: a row 6 wide gives index 4. Missing palettes, or
    // fewer than 2 columns, give white.
    if (m_fruitPalette == nullptr || m_fruitTable == nullptr || m_fruitTable->getW() < 2)
        return kColorWhite.packed();
    return m_fruitPalette[m_fruitTable->getW() - 2];
}

void ACollectable::launchPearl()
{
    // Flight time and trail timer restart here; arrival in flyPearl needs the flight time to pass
    // kArrivalFlight.
    m_flightTime = 0.0f;
    m_trailTimer = 0.0f;
    const AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    // The pearl and its trail take the avatar's base colour, white without an avatar.
    m_pearlColor = avatar != nullptr ? avatar->getBaseColor() : kColorWhite;
    m_pearlCursor.start(m_pearl);
    m_pearlPosition = m_pearlPrevious = glm::vec2(m_position.x, m_position.y + kPearlLift);
    m_pearlHeight = m_position.z + 10.0f;
    // A rotation of 0 sends it along +y, ±0.3 rad, at 300..550 units per second before the pull
    // turns it.
    const float heading = m_rotation + kPi / 2.0f + randomFloatRange(-0.3f, 0.3f);
    const float launchSpeed = randomFloatRange(300.0f, 550.0f);
    m_pearlVelocity = launchSpeed * glm::vec2(std::cos(heading), std::sin(heading));
    if (m_segment == nullptr)
        return;
    const uint32_t color = fruitParticleColor();
    const glm::vec2 here(m_position);
    for (int32_t i = 0; i < 2; ++i) {
        // Two skin particles and one spore follow, all in the fruit colour; a null pick is skipped
        // but its random draws are still made.
        const XKImageAnimation* skin = m_skinAnimations[randomUInt32() % m_skinAnimations.size()];
        const float angle = m_rotation + randomFloatRange(-1.5f, 1.5f);
        const float scale = m_scale * randomFloatRange(0.8f, 1.1f);
        const float speed = randomFloatRange(0.6f, 1.1f);
        if (skin != nullptr) {
            m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime, here, m_position.z + 20.0f, angle, scale,
                {0.0f, 0.0f}, 0.0f, 1.0f, speed, color, skin);
        }
    }
    const XKImageAnimation* spore = m_sporeAnimations[randomUInt32() % m_sporeAnimations.size()];
    const float sporeAngle = m_rotation + randomFloatRange(-1.5f, 1.5f);
    const float sporeScale = m_scale * randomFloatRange(0.8f, 1.2f);
    const float sporeSpeed = randomFloatRange(0.6f, 1.0f);
    if (spore != nullptr) {
        m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime, here, m_position.z + 30.0f, sporeAngle,
            sporeScale, {0.0f, 0.0f}, 0.0f, 1.0f, sporeSpeed, color, spore);
    }
}

void ACollectable::flyPearl(float dt)
{
    // Without an avatar the pearl stays where it is: no motion, no trail, no arrival.
    AAvatar* avatar = SpecialObject::avatarOf(m_segment);
    if (avatar == nullptr)
        return;
    m_pearlPrevious = m_pearlPosition;
    const glm::vec2 toAvatar = glm::vec2(avatar->m_position) - m_pearlPosition;
    const float d = std::sqrt(toAvatar.x * toAvatar.x + toAvatar.y * toAvatar.y);
    // Arrival needs the flying state, under 10 units in x and y, and more than 0.8 s of flight;
    // the segment's sender is set to this pod before message 514 goes to the avatar.
    if (m_state == kPearlFlying && d < kArrivalRadius && m_flightTime > kArrivalFlight) {
        m_state = kDelivered;
        m_segment->setMessageSender(this);
        avatar->onMessage(kMessagePearl);
        return;
    }
    // The pull toward the avatar grows by 2000 per second of flight from 100: after 0.5 s it is
    // 1100. It is capped at kMaxPull.
    const float pull = std::min(m_flightTime * 2000.0f + 100.0f, kMaxPull);
    // Below 1e-8 units the raw offset stands in for the unit vector, so nothing divides by zero.
    const glm::vec2 direction = d > 1e-8f ? toAvatar / d : toAvatar;
    // Each call keeps 97% of the old velocity and adds the pull along the direction to the avatar.
    m_pearlVelocity = m_pearlVelocity * 0.97f + direction * pull * dt;
    m_pearlPosition += m_pearlVelocity * dt;
    // The height closes 8 × dt of its gap to 95 above the avatar per call: at dt 0.016 about 13%.
    m_pearlHeight += (avatar->m_position.z + kAvatarChest - m_pearlHeight) * 8.0f * dt;
    m_trailTimer += dt;
    // After each trail particle the timer restarts at 0..0.02 s instead of 0, so the next comes
    // 0.02..0.04 s later, near the previous position and casting a shadow.
    if (m_trailTimer > kTrailInterval) {
        m_trailTimer = randomFloatRange(0.0f, 0.02f);
        const float around = randomAngle();
        const float distance = randomFloatRange(0.0f, 16.0f);
        const glm::vec2 at = m_pearlPrevious + distance * glm::vec2(std::cos(around), std::sin(around));
        const XKImageAnimation* trail = m_trailAnimations[randomUInt32() % m_trailAnimations.size()];
        const float angle = randomAngle();
        const float scale = randomFloatRange(0.6f, 1.7f);
        const float speed = randomFloatRange(0.6f, 1.1f);
        if (trail != nullptr) {
            m_segment->m_particles.spawnWithVelocity(kParticleAnimLifetime | kParticleCastsShadow, at, m_pearlHeight,
                angle, scale, {0.0f, 0.0f}, 0.0f, 1.0f, speed, m_pearlColor.packed(), trail);
        }
    }
}

void ACollectable::update(float dt)
{
    // While the spawn delay runs nothing else happens, not even the proximity test below.
    if (m_spawnDelay > 0.0f) {
        m_spawnDelay -= dt;
        return;
    }
    switch (m_state) {
    case kWaiting:
        // Waiting plays the body backward until it is back on its resting frame m_kind, as after a
        // pod is closed by message 256.
        if (m_body != nullptr && m_bodyCursor.frame > m_kind)
            m_bodyCursor.advanceBackward(dt);
        break;
    case kNoticed:
        m_bodyCursor.advance(dt);
        // Noticed plays the body on but lets the fruit open only up to frame 4.
        if (m_fruitCursor.frame < kFruitOpenFrame)
            m_fruitCursor.advance(dt);
        break;
    case kOpening:
        m_bodyCursor.advance(dt);
        m_fruitCursor.advance(dt);
        // The pearl leaves at fruit frame 8, or at once when the fruit is missing or has fewer
        // than 9 frames, so opening cannot stall.
        if (m_fruit == nullptr || m_fruitCursor.frame >= kFruitReleaseFrame ||
            m_fruit->getFrameCount() <= kFruitReleaseFrame) {
            launchPearl();
            m_state = kShedding;
        }
        break;
    case kShedding:
    case kPearlFlying:
        // Shedding only plays the body; when it ends the state becomes flying and the same frame
        // falls through into the flight.
        if (m_state == kShedding) {
            m_bodyCursor.advance(dt);
            if (m_body == nullptr || m_bodyCursor.isFinished())
                m_state = kPearlFlying;
            else
                break;
        }
        m_fruitCursor.advance(dt);
        m_pearlCursor.advance(dt);
        // Once finished, the pearl animation restarts from frame 2, so its first two frames play
        // only at launch.
        if (m_pearl != nullptr && m_pearlCursor.isFinished()) {
            m_pearlCursor.time = 0.0f;
            if (m_pearl->getFrameCount() > 2)
                m_pearlCursor.frame = 2;
        }
        m_flightTime += dt;
        flyPearl(dt);
        break;
    case kDelivered:
        m_fruitCursor.advance(dt);
        m_bodyCursor.advance(dt);
        // A missing group counts as finished, so delivered always reaches done.
        if ((m_fruit == nullptr || m_fruitCursor.isFinished()) && (m_body == nullptr || m_bodyCursor.isFinished()))
            m_state = kDone;
        break;
    default:
        break;
    }
    // Proximity is tested after the state step, only while waiting or noticed, in x and y. At 300
    // units a waiting pod becomes noticed; inside 70 it is gathered; past 650 a noticed pod waits
    // again.
    if ((m_state == kWaiting || m_state == kNoticed) && m_segment != nullptr) {
        if (const AAvatar* avatar = SpecialObject::avatarOf(m_segment)) {
            const glm::vec2 offset = glm::vec2(avatar->m_position) - glm::vec2(m_position);
            const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y);
            if (d < kGatherRadius)
                gather();
            else if (d < kNoticeRadius)
                m_state = kNoticed;
            else if (m_state == kNoticed)
                m_state = kWaiting;
        }
    }
}

// [SECTION] Drawing

void ACollectable::drawPearl(bool white) const
{
    // Drawn only while shedding or flying, as 5 copies from the previous to the current position
    // at quarter steps, growing from 0.6 to 0.8 of the frame's scale and one depth unit apart: i =
    // 4 sits at the current position at 0.8.
    if ((m_state != kShedding && m_state != kPearlFlying) || m_pearl == nullptr)
        return;
    const XKImageEntry* frame = m_pearl->getFrame(m_pearlCursor.frame);
    if (frame == nullptr || frame->getImage() == nullptr)
        return;
    // The copies point along the velocity, turned by the frame's own angle.
    const float heading = std::atan2(m_pearlVelocity.y, m_pearlVelocity.x) + frame->angle;
    for (int32_t i = 0; i < 5; ++i) {
        const float f = static_cast<float>(i);
        const glm::vec2 at = m_pearlPrevious + (m_pearlPosition - m_pearlPrevious) * (f * 0.25f);
        const float stretch = 0.6f + 0.05f * f;
        const float depth = m_pearlHeight + f + stretch * frame->depthOffset;
        if (white)
            frame->getImage()->drawWhite(at, heading, stretch * frame->scale, depth);
        else
            frame->getImage()->draw(at, heading, stretch * frame->scale, depth, m_pearlColor.packed());
    }
}

void ACollectable::draw()
{
    const glm::vec2 here(m_position);
    // Body and fruit share position, rotation, scale and depth z + 10, each in its own palette.
    if (m_body != nullptr)
        m_body->drawFrame(m_bodyCursor.frame, here, m_rotation, m_scale, m_position.z + 10.0f, m_bodyPalette);
    if (m_fruit != nullptr)
        m_fruit->drawFrame(m_fruitCursor.frame, here, m_rotation, m_scale, m_position.z + 10.0f, m_fruitPalette);
    drawPearl(false);
}

void ACollectable::drawShadow()
{
    const glm::vec2 here(m_position);
    // The shadow uses the same frames at 85% scale, depth z + 3 and no palette; the pearl is drawn
    // white.
    if (m_body != nullptr)
        m_body->drawFrame(m_bodyCursor.frame, here, m_rotation, m_scale * 0.85f, m_position.z + 3.0f, nullptr);
    if (m_fruit != nullptr)
        m_fruit->drawFrame(m_fruitCursor.frame, here, m_rotation, m_scale * 0.85f, m_position.z + 3.0f, nullptr);
    drawPearl(true);
}

// [SECTION] Record

bool ACollectable::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    // The head comes first, then the pod's fields at offsets 52..66 of the 68 bytes.
    if (!SceneryRecord::writeHead(*this, record, kRecordSize, strings))
        return false;
    // Only delivered or done is stored as done; any other state is stored as waiting, so a pod
    // caught mid-gather comes back closed and gatherable.
    SceneryRecord::store<int32_t>(record, 52, m_state >= kDelivered ? kDone : kWaiting);
    SceneryRecord::store<float>(record, 56, m_rotation);
    SceneryRecord::store<float>(record, 60, m_scale);
    // Rows are stored so a reload finds the same colours; kind is not stored.
    SceneryRecord::store<uint8_t>(record, 64, m_bodyRow);
    SceneryRecord::store<uint8_t>(record, 65, m_fruitRow);
    SceneryRecord::store<uint8_t>(record, 66, m_solvesScene ? 1 : 0);
    return true;
}

bool ACollectable::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kRecordSize, strings))
        return false;
    const int32_t state = SceneryRecord::load<int32_t>(record, 52);
    const float rotation = SceneryRecord::load<float>(record, 56);
    const float scale = SceneryRecord::load<float>(record, 60);
    // Non-finite rotation or scale, or a state outside 0..6, rejects the record before any of the
    // pod's own fields change.
    if (!std::isfinite(rotation) || !std::isfinite(scale) || state < kWaiting || state > kDone) {
        logError("Collectable record holds a value out of range; not read.\n");
        return false;
    }
    m_state = state == kDone ? kDone : kWaiting;
    m_rotation = rotation;
    m_scale = scale;
    m_bodyRow = SceneryRecord::load<uint8_t>(record, 64);
    m_fruitRow = SceneryRecord::load<uint8_t>(record, 65);
    m_solvesScene = SceneryRecord::load<uint8_t>(record, 66) != 0;
    // False keeps the stored rows; kind is drawn afresh.
    setupGraphics(false);
    // A done pod shows the last frames of body and fruit.
    if (m_state == kDone) {
        m_bodyCursor.setLastFrame();
        m_fruitCursor.setLastFrame();
    }
    return true;
}
