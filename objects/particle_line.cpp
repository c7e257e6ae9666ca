// The particle line (see particle_line.h).
#include "objects/particle_line.h"

#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A quarter turn, which turns each dot across the line's direction.
constexpr float kHalfPi = 1.5707964f;

} // namespace

AParticleLine::~AParticleLine()
{
    // Without a resource manager the animations are not given back.
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->releaseAnimations(m_animations);
}

void AParticleLine::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_flags |= kObjectFlagNotSaved;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        // Animations "graphics" + two digits for p1 (at least 0) up to p2 - 1, at most 99; p1 2
        // and p2 5 look up "...02", "...03" and "...04", and names not found are skipped.
        for (int32_t i = std::max(desc.m_p1, 0); i < desc.m_p2 && i < 100; ++i) {
            char number[12];
            std::snprintf(number, sizeof(number), "%02d", static_cast<int>(i));
            if (XKImageAnimation* animation = resources->getImageAnimation(desc.m_graphics + number))
                m_animations.push_back(animation);
        }
    }
    m_pool.reset(kParticleLineCapacity);
    m_color = kColorMagenta;
    m_start = m_end = glm::vec2(0.0f);
    m_zOffset = m_endZOffset = 0.0f;
    m_zBase = kParticleLineZBase;
    m_fade = 0.0f;
    m_fadeSpeed = kParticleLineFadeSpeed;
    // The first update lays the dots out.
    m_rebuild = true;
    m_fadingIn = true;
}

void AParticleLine::setLine(glm::vec2 start, glm::vec2 end, float zOffset, float endZOffset)
{
    m_start = start;
    m_end = end;
    m_zOffset = zOffset;
    m_endZOffset = endZOffset;
    m_rebuild = true;
    m_position.z = zOffset + m_zBase;
    m_body.x = m_position.x;
    m_body.y = m_position.y;
    m_body.z = m_position.z;
    m_box = {std::min(start.x, end.x) - kParticleLineBoxMargin, std::min(start.y, end.y) - kParticleLineBoxMargin,
        std::max(start.x, end.x) + kParticleLineBoxMargin, std::max(start.y, end.y) + kParticleLineBoxMargin};
    // The box has changed, so the line is filed again.
    refile();
}

void AParticleLine::setLineWithColor(glm::vec2 start, glm::vec2 end, float zOffset, float endZOffset, float zBase,
    Color color)
{
    // The z base and colour are set before setLine, which uses the new base for the height.
    m_zBase = zBase;
    m_color = color;
    setLine(start, end, zOffset, endZOffset);
}

void AParticleLine::update(float dt)
{
    if (m_rebuild) {
        m_rebuild = false;
        const float length = glm::distance(m_start, m_end);
        // A zero-length line gives a zero unit, so every dot sits at the start and the angle is
        // atan2(0,0) + π/2.
        const glm::vec2 unit = length > 0.0f ? (m_end - m_start) / length : glm::vec2(0.0f);
        const float angle = std::atan2(unit.y, unit.x) + kHalfPi;
        // A length of 300 gives 300 / 58.5 = 5.13, so 5 dots at 0, 58.5, ... 234 from the start;
        // the 1e6 cap keeps the cast in range, and the result is held to 1..128.
        const int32_t count =
            std::clamp(static_cast<int32_t>(std::min(length / kParticleLineSpacing, 1.0e6f)), 1, kParticleLineCapacity);
        // Existing dots are moved in place; new ones are spawned with a random animation, and none
        // when there are no animations.
        const int32_t kept = std::min(count, m_pool.getActiveCount());
        for (int32_t j = 0; j < count; ++j) {
            const glm::vec2 at = m_start + (kParticleLineSpacing * static_cast<float>(j)) * unit;
            // The height runs from z base + zOffset toward endZOffset (j / count never reaches 1),
            // plus a random jitter of up to one unit either way.
            const float depth = m_zBase + m_zOffset +
                static_cast<float>(j) * (m_endZOffset - m_zOffset) / static_cast<float>(count) +
                (2.0f * randomFloat01() - 1.0f);
            if (j < kept) {
                m_pool.setParticleTransform(j, at, depth, angle);
            } else if (!m_animations.empty()) {
                const XKImageAnimation* animation =
                    m_animations[randomIntMod(static_cast<uint32_t>(m_animations.size()))];
                m_pool.spawnAnimationAt(at, depth, angle, 1.0f, m_color.packed(), animation);
            }
        }
        // Dots beyond the line's count die in this frame's pool update.
        for (int32_t j = count; j < m_pool.getActiveCount(); ++j) {
            AParticle& dot = m_pool.getActive(j);
            dot.flags &= ~kParticleAnimLifetime;
            dot.lifetime = 0.0f;
        }
    }
    // The scale uses the fade before this frame's step, so the first frame draws at scale 0.
    m_pool.setScaleAll(m_fade);
    // At 1.2 per second the fade reaches 1 after about 0.83 s.
    m_fade = std::min(m_fade + dt * m_fadeSpeed, 1.0f);
    // The dots animate at half speed while invisible and 1.5 times speed at full fade.
    m_pool.update(dt * (m_fade + kParticleLineSpeedBase));
}

void AParticleLine::draw()
{
    m_pool.drawWithColor(m_color.packed());
}

void AParticleLine::drawShadow()
{
    m_pool.drawShadows();
}
