// The storytellers' bodies (see rhetor_visual.h).
#include "creatures/rhetor_visual.h"

#include "core/random.h"
#include "creatures/animation_frame_stepper.h"
#include "creatures/rhetor.h"
#include "creatures/rhetor_text_database.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/mesh_animation.h"
#include "render/shadow_mgr.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

using SpecialObject::kPi;
using SpecialObject::kTwoPi;

// Animation folders and colour tables of each kind; loadAnimation also loads the shadow group
// "<folder>shadow" beside each folder. The deer has one part, the wolf and the rabbit two, the cat
// three.
constexpr const char* kWolfBody = "data/animations/wolfrhetor/sit/body";
constexpr const char* kWolfTail = "data/animations/wolfrhetor/sit/tail";
constexpr const char* kWolfBodyColors = "data/colors/wolf_rhetorbody.clr";
constexpr const char* kWolfTailColors = "data/colors/wolf_rhetortail.clr";
constexpr const char* kDeerBody = "data/animations/deerrhetor/sit";
constexpr const char* kDeerColors = "data/colors/deer_rhetor.clr";
constexpr const char* kCatHead = "data/animations/catrhetor/head";
constexpr const char* kCatBody = "data/animations/catrhetor/body";
constexpr const char* kCatTail = "data/animations/catrhetor/tail";
constexpr const char* kCatHeadColors = "data/colors/cat_rhetorhead.clr";
constexpr const char* kCatBodyColors = "data/colors/cat_rhetorbody.clr";
constexpr const char* kCatTailColors = "data/colors/cat_rhetortail.clr";
constexpr const char* kRabbitBody = "data/animations/rabbitrhetor/body";
constexpr const char* kRabbitTail = "data/animations/rabbitrhetor/tail";
constexpr const char* kRabbitBodyColors = "data/colors/rabbit_rhetorbody.clr";
constexpr const char* kRabbitTailColors = "data/colors/rabbit_rhetortail.clr";

// The rest after each tail beat is drawn uniformly from this range. Every reach below is compared
// with avatarDistance, a ground distance that ignores height.
constexpr float kTailRestMin = 0.25f;      // seconds
constexpr float kTailRestMax = 3.5f;
constexpr float kWolfTailReach = 750.0f;   // world units
constexpr float kWolfTailSpeedMin = 0.8f;
constexpr float kWolfTailSpeedMax = 1.75f;
constexpr float kTailReach = 850.0f;       // the cat's and the rabbit's
constexpr float kTailSpeedMin = 0.6f;
constexpr float kTailSpeedMax = 2.75f;
// The wolf lifts itself only inside 650 units but beats its tail inside 750, so between the two it
// beats its tail while still sitting.
constexpr float kWolfRiseReach = 650.0f;   // the wolf lifts itself while the avatar is nearer
constexpr int32_t kWolfRiseFrames = 4;     // frames of the lift
constexpr float kCatHeadReach = 1000.0f;
// Each update moves the head by dt times this share of the remaining angle. At dt = 1/60 that is
// about a sixth of the way per update.
constexpr float kCatHeadTurnRate = 10.0f;  // per second, share of the way
// About -9 and +126 degrees from the facing; the target angle is clamped into this range.
constexpr float kCatHeadMin = -0.15707964f; // radians from the facing: a little to its right
constexpr float kCatHeadMax = 2.1991148f;   // far round to its left
constexpr float kCatHeadSettled = 0.01f;    // radians
constexpr float kCatHeadTilt = kPi * 0.25f; // the head's picture looks this far left of its top
constexpr float kDeerNearReach = 700.0f;
constexpr float kDeerGlanceReach = 100.0f;  // the point it glances at when alone
constexpr float kDeerGlanceSpread = 0.25f;  // radians
// Used by frameToward: a turn of this many radians from straight ahead moves half the frame count
// away from the middle frame.
constexpr float kDeerTurnSpan = 2.670354f;  // radians of turn across half the frames

// Into [-pi, pi].
float wrapAngle(float angle)
{
    if (!std::isfinite(angle))
        return 0.0f;
    angle = std::fmod(angle + kPi, kTwoPi);
    if (angle < 0.0f)
        angle += kTwoPi;
    return angle - kPi;
}

// Null when there is no shadow manager, so drawShadow draws nothing.
XKShadowMapRenderer* shadowRenderer()
{
    XKShadowMgr* shadows = XKShadowMgr::instance();
    return shadows != nullptr ? shadows->getRenderer() : nullptr;
}

} // namespace

// [SECTION] Parts

void ARhetorBodyPart::loadAnimation(const std::string& folder)
{
    animation.load(folder, true);
}

void ARhetorBodyPart::loadPalette(const std::string& table, AWorldSegment* segment)
{
    palette.load(table, segment, true, 0);
}

void ARhetorBodyPart::startCursor()
{
    // A missing or empty group starts the cursor on null. Every update method checks
    // cursor.animation and then leaves that part still.
    const XKAnimationGroup* group = animation.group;
    const XKAnimationBase* first =
        group != nullptr && group->getAnimationCount() > 0 ? group->getAnimation(0) : nullptr;
    cursor.start(first);
}

void ARhetorBodyPart::release()
{
    animation.release();
    palette.release();
    // Resetting the cursor drops its link to the released animation.
    cursor = {};
}

void ARhetorBodyPart::draw(int32_t frame, glm::vec2 at, float angle, float scale, float depth) const
{
    if (animation.group != nullptr)
        animation.group->drawFrame(frame, at, angle, scale, depth, palette.palette);
}

void ARhetorBodyPart::drawShadow(int32_t frame, const glm::vec3& at, float angle, float scale) const
{
    XKShadowMapRenderer* renderer = shadowRenderer();
    if (animation.shadow != nullptr && renderer != nullptr)
        animation.shadow->drawShadow(*renderer, frame, at, angle, scale);
}

int32_t ARhetorBodyPart::frameCount() const
{
    return animation.group != nullptr ? animation.group->getFrameCount() : 0;
}

int32_t ARhetorBodyPart::colorCount() const
{
    // Zero unless both the table and a chosen row exist. Callers then fall back to white.
    return palette.table != nullptr && palette.palette != nullptr ? palette.table->getW() : 0;
}

void ARhetorTailBeat::update(XKAnimationCursor& cursor, float dt, float avatarDistance, float reach, float minSpeed,
    float maxSpeed)
{
    // While a beat plays, its speed factor scales dt. The cursor coming back to frame 0 marks the
    // end of the beat: time is reset and a rest is drawn.
    if (playing) {
        cursor.advance(dt * speedFactor);
        if (cursor.frame == 0) {
            cursor.time = 0.0f;
            playing = false;
            wait = randomFloatRange(kTailRestMin, kTailRestMax);
        }
        return;
    }
    // The rest drains even while the avatar is out of reach, so an avatar that comes near after a
    // long absence starts a beat on the next update.
    wait = std::max(0.0f, wait - dt);
    if (wait > 0.0f || avatarDistance >= reach || cursor.animation == nullptr)
        return;
    speedFactor = randomFloatRange(minSpeed, maxSpeed);
    // Steps the cursor off frame 0, where each beat starts. Without the step, a small first
    // advance could leave it on frame 0 and end the beat at once.
    advanceAnimationFrame(cursor);
    playing = true;
}

// [SECTION] The shared base

glm::vec2 ARhetorVisual::place() const
{
    return {m_owner.m_position.x, m_owner.m_position.y};
}

glm::vec3 ARhetorVisual::position() const
{
    return m_owner.m_position;
}

float ARhetorVisual::facing() const
{
    return m_owner.m_heading;
}

float ARhetorVisual::avatarDistance() const
{
    // Without an avatar the distance is 100000, so every reach test fails and bodies stay at rest.
    const AAvatar* avatar = SpecialObject::avatarOf(m_owner.m_segment);
    if (avatar == nullptr)
        return kRhetorNoAvatarDistance;
    const glm::vec2 offset = glm::vec2(avatar->m_position) - place();
    return std::sqrt(offset.x * offset.x + offset.y * offset.y);
}

// Picks index count-3+pick with pick in 0..2, clamped at 0. With 5 colours it gives 2, 3 or 4.
// With 2 colours it gives 0, 0 or 1.
Color ARhetorVisual::oneOfLastThree(const ARhetorBodyPart& part)
{
    const int32_t count = part.colorCount();
    if (count <= 0)
        return kColorWhite;
    const int32_t pick = static_cast<int32_t>(randomUInt32() % 3u);
    return part.color(std::max(0, count - 3 + pick));
}

// [SECTION] Wolf

void ARhetorVisualWolf::setup(AWorldSegment* segment)
{
    // Palettes draw rows from the segment's seeded generator in this fixed order, body then tail.
    // Reordering these calls changes how storytellers read back from a scene cache look.
    m_body.loadAnimation(kWolfBody);
    m_tail.loadAnimation(kWolfTail);
    m_body.loadPalette(kWolfBodyColors, segment);
    m_tail.loadPalette(kWolfTailColors, segment);
    m_body.startCursor();
    m_tail.startCursor();
}

void ARhetorVisualWolf::update(float dt)
{
    const float distance = avatarDistance();
    m_tailBeat.update(m_tail.cursor, dt, distance, kWolfTailReach, kWolfTailSpeedMin, kWolfTailSpeedMax);
    XKAnimationCursor& body = m_body.cursor;
    if (body.animation == nullptr)
        return;
    // When far, the body plays backward until frame 0 (seated). When near, it plays forward and
    // holds at the first frame at or past kWolfRiseFrames.
    if (distance >= kWolfRiseReach) {
        if (body.frame != 0)
            body.advanceBackward(dt);
    } else if (body.frame < kWolfRiseFrames) {
        body.advanceAndGetFrameTime(dt);
    }
}

void ARhetorVisualWolf::draw() const
{
    // Sprites take the facing less a quarter turn, while shadows take the facing itself. The tail
    // is drawn first so the body covers it.
    const float angle = facing() - kPi * 0.5f;
    m_tail.draw(m_tail.cursor.frame, place(), angle, getScale(), position().z);
    m_body.draw(m_body.cursor.frame, place(), angle, getScale(), position().z);
}

void ARhetorVisualWolf::drawShadow() const
{
    m_tail.drawShadow(m_tail.cursor.frame, position(), facing(), getScale());
    m_body.drawShadow(m_body.cursor.frame, position(), facing(), getScale());
}

// [SECTION] Deer

void ARhetorVisualDeer::setup(AWorldSegment* segment)
{
    m_body.loadAnimation(kDeerBody);
    m_body.loadPalette(kDeerColors, segment);
    m_body.startCursor();
    // Starts on count/2-1, the frame frameToward gives for a point straight ahead. For example, 16
    // frames give frame 7; an empty group gives 0.
    const int32_t middle = m_body.frameCount() / 2 - 1;
    m_body.cursor.frame = static_cast<uint16_t>(std::max(0, middle));
}

uint32_t ARhetorVisualDeer::frameToward(glm::vec2 point) const
{
    const int32_t count = m_body.frameCount();
    if (count <= 0)
        return 0;
    const glm::vec2 offset = point - place();
    const float r = wrapAngle(std::atan2(offset.y, offset.x) - facing());
    const int32_t half = count / 2;
    // Example with 16 frames (half 8). A point 90 degrees to the left: 1.571*8/2.670 + 7 = 11.7,
    // so frame 11. A point directly behind: 16.4, clamped to 15. A point directly behind on the
    // other side: -2.4, which truncates to -2 and clamps to 0.
    const float frame = r * static_cast<float>(half) / kDeerTurnSpan + static_cast<float>(half) - 1.0f;
    return static_cast<uint32_t>(std::clamp(static_cast<int32_t>(frame), 0, count - 1));
}

void ARhetorVisualDeer::update(float dt)
{
    XKAnimationCursor& cursor = m_body.cursor;
    if (cursor.animation == nullptr)
        return;
    const AAvatar* avatar = SpecialObject::avatarOf(m_owner.m_segment);
    // While turning near the avatar, the target follows the avatar on every update. On reaching
    // it, the deer pauses 1–3 s if near or 1–1.5 s otherwise, and both flags clear.
    if (m_turning) {
        if (m_near && avatar != nullptr)
            m_targetFrame = frameToward(glm::vec2(avatar->m_position));
        if (cursor.frame > m_targetFrame)
            cursor.advanceBackward(dt);
        else if (cursor.frame < m_targetFrame)
            cursor.advanceAndGetFrameTime(dt);
        if (cursor.frame == m_targetFrame) {
            m_turnPause = 1.0f + (m_near ? randomFloatRange(0.0f, 2.0f) : randomFloatRange(0.0f, 0.5f));
            m_turning = false;
            m_near = false;
        }
        return;
    }
    m_turnPause -= dt;
    // A new turn starts only after the pause and only with an avatar present; without one the deer
    // holds its frame.
    if (m_turnPause > 0.0f || avatar == nullptr)
        return;
    glm::vec2 target;
    if (avatarDistance() >= kDeerNearReach) {
        m_near = false;
        // The glance point lies 100 units ahead within ±0.25 rad of the facing. With 16 frames
        // this maps only to frames 6 or 7, so lone glances are small.
        const float glance = facing() + randomFloatRange(-kDeerGlanceSpread, kDeerGlanceSpread);
        target = place() + kDeerGlanceReach * glm::vec2(std::cos(glance), std::sin(glance));
    } else {
        m_near = true;
        target = glm::vec2(avatar->m_position);
    }
    m_targetFrame = frameToward(target);
    m_turnPause = 0.0f;
    m_turning = true;
}

void ARhetorVisualDeer::draw() const
{
    m_body.draw(m_body.cursor.frame, place(), facing() - kPi * 0.5f, getScale(), position().z);
}

void ARhetorVisualDeer::drawShadow() const
{
    m_body.drawShadow(m_body.cursor.frame, position(), facing(), getScale());
}

Color ARhetorVisualDeer::getRandomColor() const
{
    const int32_t count = m_body.colorCount();
    if (count <= 0)
        return kColorWhite;
    // Any colour of the row, unlike the other kinds, which use oneOfLastThree.
    return m_body.color(static_cast<int32_t>(randomUInt32() % static_cast<uint32_t>(count)));
}

// [SECTION] Cat

void ARhetorVisualCat::setup(AWorldSegment* segment)
{
    m_head.loadAnimation(kCatHead);
    m_body.loadAnimation(kCatBody);
    m_tail.loadAnimation(kCatTail);
    m_head.loadPalette(kCatHeadColors, segment);
    m_body.loadPalette(kCatBodyColors, segment);
    m_tail.loadPalette(kCatTailColors, segment);
    m_body.startCursor();
    m_tail.startCursor();
    // The head cursor is never started; the head is always drawn at frame 0 and turned by
    // m_headAngle, which starts at the facing.
    m_headAngle = facing();
}

void ARhetorVisualCat::update(float dt)
{
    const float distance = avatarDistance();
    m_tailBeat.update(m_tail.cursor, dt, distance, kTailReach, kTailSpeedMin, kTailSpeedMax);
    if (m_body.cursor.animation != nullptr)
        m_body.cursor.advance(dt);
    // During a head pause the body and tail above still update; only the head stops.
    if (m_headPause > 0.0f) {
        m_headPause -= dt;
        return;
    }
    const AAvatar* avatar = SpecialObject::avatarOf(m_owner.m_segment);
    if (avatar == nullptr || distance >= kCatHeadReach)
        return;
    const glm::vec2 offset = glm::vec2(avatar->m_position) - place();
    // The target is taken relative to the facing and clamped, so an avatar behind on the right
    // gives the -9 degree limit. Wrapping delta keeps the turn on the shorter way round.
    const float toward =
        std::clamp(wrapAngle(std::atan2(offset.y, offset.x) - facing()), kCatHeadMin, kCatHeadMax);
    const float current = wrapAngle(m_headAngle - facing());
    const float delta = wrapAngle(toward - current);
    // Example: facing 0, head 0, avatar at pi/2, dt 0.05. The head moves to 0.5*1.571 = 0.785, and
    // each later step halves the rest. The settle test uses delta from before the move.
    m_headAngle = wrapAngle(dt * kCatHeadTurnRate * delta + current + facing());
    if (std::fabs(delta) < kCatHeadSettled)
        m_headPause = randomFloatRange(1.0f, 2.0f);
}

void ARhetorVisualCat::draw() const
{
    const float angle = facing() - kPi * 0.5f;
    m_tail.draw(m_tail.cursor.frame, place(), angle, getScale(), position().z);
    m_body.draw(m_body.cursor.frame, place(), angle, getScale(), position().z);
    // The head is drawn last, on top. Its sprite angle also subtracts kCatHeadTilt, but its shadow
    // keeps the body facing.
    m_head.draw(0, place(), m_headAngle - kPi * 0.5f - kCatHeadTilt, getScale(), position().z);
}

void ARhetorVisualCat::drawShadow() const
{
    m_tail.drawShadow(m_tail.cursor.frame, position(), facing(), getScale());
    m_body.drawShadow(m_body.cursor.frame, position(), facing(), getScale());
    m_head.drawShadow(0, position(), facing(), getScale());
}

// [SECTION] Rabbit

void ARhetorVisualRabbit::setup(AWorldSegment* segment)
{
    m_body.loadAnimation(kRabbitBody);
    m_tail.loadAnimation(kRabbitTail);
    m_body.loadPalette(kRabbitBodyColors, segment);
    m_tail.loadPalette(kRabbitTailColors, segment);
    m_body.startCursor();
    m_tail.startCursor();
}

void ARhetorVisualRabbit::update(float dt)
{
    // The rabbit's body loops continuously; only the tail depends on the avatar.
    m_tailBeat.update(m_tail.cursor, dt, avatarDistance(), kTailReach, kTailSpeedMin, kTailSpeedMax);
    if (m_body.cursor.animation != nullptr)
        m_body.cursor.advance(dt);
}

void ARhetorVisualRabbit::draw() const
{
    const float angle = facing() - kPi * 0.5f;
    m_tail.draw(m_tail.cursor.frame, place(), angle, getScale(), position().z);
    m_body.draw(m_body.cursor.frame, place(), angle, getScale(), position().z);
}

void ARhetorVisualRabbit::drawShadow() const
{
    m_tail.drawShadow(m_tail.cursor.frame, position(), facing(), getScale());
    m_body.drawShadow(m_body.cursor.frame, position(), facing(), getScale());
}

// [SECTION] Choice by type

std::unique_ptr<ARhetorVisual> makeRhetorVisual(const ARhetor& owner, int32_t storytellerType)
{
    // Only types 32–34 are large. The default case covers both wolf types and any other value, so
    // an unlisted type gets a normal-size wolf.
    const bool large = storytellerType >= kRhetorTypeLargeWolf && storytellerType <= kRhetorTypeLargeCat;
    switch (storytellerType) {
    case kRhetorTypeDeer:
    case kRhetorTypeLargeDeer:
        return std::make_unique<ARhetorVisualDeer>(owner, large);
    case kRhetorTypeCat:
    case kRhetorTypeLargeCat:
        return std::make_unique<ARhetorVisualCat>(owner, large);
    case kRhetorTypeRabbit:
        return std::make_unique<ARhetorVisualRabbit>(owner, large);
    default:
        return std::make_unique<ARhetorVisualWolf>(owner, large);
    }
}
