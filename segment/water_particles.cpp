// Ripples of the water areas (see water_particles.h).
#include "segment/water_particles.h"

#include "core/color.h"
#include "core/random.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
// Eight points seven steps apart span 7π/39, about 32.3 degrees. Starting 0.75 steps early, a path
// runs from about -3.5 to 28.8 degrees past its arc's start, so neighbouring 30-degree arcs
// overlap by about 2.3 degrees.
constexpr float kArcStep = 3.1415927f / 39.0f;    // angle between two of an arc's eight points
constexpr float kArcSpan = 3.1415927f / 6.0f;     // 30 degrees per arc
constexpr int32_t kArcPoints = 8;
constexpr float kRippleBaseSpeed = 135.0f;
// Normal ripples start at 135 to 202.5 units per second. Small ones use 0.6 of this range on a
// base of 81, so they start at 81 to 121.5.
constexpr float kRippleSpeedRange = 30.0f * 2.25f;
constexpr float kSmallRippleBaseSpeed = 81.0f;
constexpr float kSmallRippleSpeedFactor = 0.6f;
// Compared with randomFloat01 times 100, so each arc of a still-growing ring takes a new ripple
// animation with a 60 percent chance and starts fading otherwise.
constexpr float kArcRippleShare = 60.0f;          // percent of live arcs that keep rippling

// Indexed by arc state: states 0 to 4 pick a ripple animation, 5 and 6 a fade-out. State 7 has no
// entry and is never drawn.
const char* const kRippleAnimationNames[kRippleAnimationCount] = {
    "data/particles/water/ripple/ripple/01",
    "data/particles/water/ripple/ripple/02",
    "data/particles/water/ripple/ripple/03",
    "data/particles/water/ripple/ripple/04",
    "data/particles/water/ripple/ripple/05",
    "data/particles/water/ripple/fadeout/01",
    "data/particles/water/ripple/fadeout/02",
};

} // namespace

ARippleSet::~ARippleSet()
{
    releaseRipples();
}

// Without a resource manager every animation stays null and the set owns none. The particles are
// still allocated.
void ARippleSet::initRipples(AWorldSegment* segment)
{
    releaseRipples(); // a second set-up gives the first one's animations back
    m_owner = segment;
    init(kRippleCapacity);
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (int32_t i = 0; i < kRippleAnimationCount; ++i)
            m_animations[static_cast<size_t>(i)] = resources->getImageAnimation(kRippleAnimationNames[i]);
        m_ownsAnimations = true;
    }
}

void ARippleSet::releaseRipples()
{
    // Animations are released only when initRipples fetched them; a set that fetched none leaves
    // the pointers it holds alone.
    if (m_ownsAnimations) {
        for (XKImageAnimation*& animation : m_animations)
            if (animation != nullptr)
                animation->release();
    }
    m_animations.fill(nullptr);
    m_ownsAnimations = false;
    m_owner = nullptr;
    init(0);
}

void ARippleSet::setAnimationForTest(int32_t index, XKImageAnimation* animation)
{
    if (index >= 0 && index < kRippleAnimationCount)
        m_animations[static_cast<size_t>(index)] = animation;
}

uint32_t ARippleSet::colorAt(int32_t column, uint32_t row) const
{
    if (m_owner == nullptr)
        return kColorWhite.packed();
    return m_owner->getColorView(kColorViewWater).getColorAt(column, static_cast<int32_t>(row)).packed();
}

void ARippleSet::startRipple(ARippleParticle& ripple, glm::vec2 point, float z)
{
    // Every arc starts in state 0, so a new ring shows ripple animation 0 all round. The cursor
    // also runs on animation 0 and times when the arcs are rerolled.
    ripple.cursor.start(m_animations[0]);
    ripple.arcs.fill(0);
    ripple.x = point.x;
    ripple.y = point.y;
    ripple.radius = kRippleStartRadius;
    ripple.z = z;
}

void ARippleSet::spawnRipple(glm::vec2 point, float z, int32_t kind, float blend)
{
    ARippleParticle* ripple = take();
    if (ripple == nullptr)
        return;
    startRipple(*ripple, point, z);
    ripple->speed = kRippleBaseSpeed + randomFloat01() * kRippleSpeedRange;
    ripple->angle = randomFloat01() * kTwoPi;
    ripple->animSpeed = 0.9f + randomFloat01() * 0.1f;
    // The low two bits pick colour row 0 to 3. The blend colour uses the same row, so both colours
    // come from one table line.
    const uint32_t row = randomUInt32() & 3u;
    ripple->width = kRippleWidth;
    ripple->color = colorAt(kRippleColorColumn, row);
    if (blend > 0.0f)
        ripple->color = blendColorYiq(Color::fromPacked(ripple->color),
            Color::fromPacked(colorAt(kRippleBlendColumn, row)), blend).packed();
    ripple->kind = kind;
}

void ARippleSet::spawnSmallRipple(glm::vec2 point, float z)
{
    ARippleParticle* ripple = take();
    if (ripple == nullptr)
        return;
    startRipple(*ripple, point, z);
    ripple->speed = kSmallRippleBaseSpeed + randomFloat01() * kRippleSpeedRange * kSmallRippleSpeedFactor;
    ripple->angle = randomFloat01() * kTwoPi;
    ripple->animSpeed = 0.9f + randomFloat01() * 0.1f;
    const uint32_t row = randomUInt32() & 3u;
    ripple->width = kRippleWidth;
    ripple->color = colorAt(kRippleColorColumn, row);
    ripple->kind = kRippleKindCreature;
}

ARippleParticle* ARippleSet::findRingAt(glm::vec2 point)
{
    for (int32_t i = 0; i < getLiveCount(); ++i) {
        ARippleParticle& ripple = live(i);
        // d is positive inside the ring and negative outside: radius 100 at distance 110 gives
        // -10, a hit. Unlike isOnRing, this includes lilies.
        const float d = ripple.radius - glm::distance(point, glm::vec2{ripple.x, ripple.y});
        if (d > -kRingFindDistance && d < kRingFindDistance)
            return &ripple;
    }
    return nullptr;
}

bool ARippleSet::isOnRing(glm::vec2 point) const
{
    for (int32_t i = 0; i < getLiveCount(); ++i) {
        const ARippleParticle& ripple = live(i);
        if (ripple.kind == kRippleKindLily)
            continue;
        const float d = ripple.radius - glm::distance(point, glm::vec2{ripple.x, ripple.y});
        if (d > -kRingTouchDistance && d < kRingTouchDistance)
            return true;
    }
    return false;
}

void ARippleSet::updateRipples(float dt)
{
    int32_t i = 0;
    while (i < getLiveCount()) {
        ARippleParticle& ripple = live(i);
        // The decay is applied per call, so it depends on the update rate. From 135, speed falls
        // to 50 after about 79 updates, and from then on arcs only fade.
        ripple.speed *= kRippleSpeedDecay;
        ripple.radius += ripple.speed * dt;
        ripple.cursor.advance(dt * ripple.animSpeed);
        // Arcs change state only when a round of animation 0 ends; between rounds only the radius
        // and the timing move.
        if (!ripple.cursor.isFinished()) {
            ++i;
            continue;
        }
        // gone counts arcs that were already fading or gone. A ring is released only when none was
        // still rippling, so it needs two finished rounds after it stops growing: one to fade, one
        // to disappear.
        int32_t gone = 0;
        for (uint8_t& arc : ripple.arcs) {
            if (arc >= kRippleArcFadeFirst) {
                arc = kRippleArcGone;
                ++gone;
                continue;
            }
            // The growing test is the same for all twelve arcs, but the 60 percent roll is made
            // separately for each arc.
            const bool growing = ripple.radius < kRippleMaxRadius && ripple.speed > kRippleMinSpeed;
            if (growing && randomFloat01() * 100.0f < kArcRippleShare)
                arc = static_cast<uint8_t>(1u + (randomUInt32() & 3u));
            else
                arc = static_cast<uint8_t>(kRippleArcFadeFirst + (randomUInt32() & 1u));
        }
        if (gone == kRippleArcCount) {
            releaseAt(i); // the last live ripple now stands at i
            continue;
        }
        ripple.cursor.start(m_animations[0]);
        ++i;
    }
}

void ARippleSet::drawRipples() const
{
    XKPathPoint points[kArcPoints];
    for (int32_t i = 0; i < getLiveCount(); ++i) {
        const ARippleParticle& ripple = live(i);
        for (int32_t j = 0; j < kRippleArcCount; ++j) {
            const uint8_t state = ripple.arcs[static_cast<size_t>(j)];
            if (state >= kRippleArcGone)
                continue;
            const XKImageAnimation* animation = m_animations[state];
            if (animation == nullptr || animation->getFrameCount() <= 0)
                continue;
            // One frame index serves all seven animations: a shorter one shows its last frame.
            const int32_t frame = std::min(static_cast<int32_t>(ripple.cursor.frame), animation->getFrameCount() - 1);
            const XKImageEntry* entry = animation->getFrame(frame);
            if (entry == nullptr || entry->getImage() == nullptr)
                continue;
            for (int32_t k = 0; k < kArcPoints; ++k) {
                // Points run from 0.75 steps before the arc's start in kArcStep increments. The
                // normal handed to the path is the outward radial direction (c, s).
                const float a = ripple.angle + static_cast<float>(j) * kArcSpan - 0.75f * kArcStep +
                    static_cast<float>(k) * kArcStep;
                const float c = std::cos(a);
                const float s = std::sin(a);
                points[k] = {ripple.x + c * ripple.radius, ripple.y + s * ripple.radius, c, s};
            }
            entry->getImage()->drawAlongPath(points, kArcPoints, ripple.width * animation->getFrameScale(),
                ripple.width * entry->depthOffset + ripple.z, ripple.color);
        }
    }
}
