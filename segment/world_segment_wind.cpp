// The ambient wind and the wind emitters of a world segment (see wind.h and
// world_segment.h).
#include "segment/world_segment.h"

#include "core/geometry_2d.h"
#include "core/random.h"
#include "streaming/save_slot_manager.h"

#include <cmath>

namespace {

// Each update gives two independent spawn rolls, each succeeding with probability dt × 60 ×
// m_ambientWind; for example, dt = 1/60 with ambient wind 0.5 gives 0.5 per roll, so about one
// spawn per update.
constexpr int32_t kAmbientSpawnChances = 2;   // per update
constexpr float kAmbientSpawnRate = 60.0f;    // chances scale with dt x this
constexpr int32_t kLowestQualityPreset = 1;   // the ambient wind is off at this graphics preset

// Falls back to the default preset when no save slot manager instance exists.
int32_t graphicsQuality()
{
    const ASaveSlotManager* slots = ASaveSlotManager::instance();
    return slots != nullptr ? slots->settings().m_graphicsQuality : kDefaultGraphicsQuality;
}

} // namespace

void AWorldSegment::addWindEmitter(glm::vec2 centre, glm::vec2 halfSize, float angle, int32_t strength,
    int32_t gustPattern, bool applyMirror)
{
    // The mirrored angle is what the emitter stores.
    if (applyMirror)
        angle = mirrorAngle(angle);
    AWindEmitterDesc desc;
    desc.centreX = centre.x;
    desc.centreY = centre.y;
    desc.halfWidth = halfSize.x;
    desc.halfHeight = halfSize.y;
    desc.angle = angle;
    desc.strength = strength;
    desc.gustPattern = gustPattern;
    auto emitter = std::make_unique<AWindEmitter>(desc);
    emitter->init(this);
    m_windEmitters.push_back(std::move(emitter));
}

void AWorldSegment::updateWind(float dt, bool pushPlants)
{
    // A negative ambient wind, or either scene flag set, skips spawning and particle updates
    // entirely.
    if (m_ambientWind < 0.0f || (m_flags & (kSceneFlagSub | kSceneFlagVis)) != 0)
        return;
    if (graphicsQuality() == kLowestQualityPreset) {
        // Drops live particles so none stay frozen on screen while the wind is off.
        if (m_windParticles.getLiveCount() > 0)
            m_windParticles.clearActive();
        return;
    }
    for (int32_t i = 0; i < kAmbientSpawnChances; ++i) {
        if (randomFloatRange(0.0f, 1.0f) < dt * kAmbientSpawnRate * m_ambientWind) {
            const float r = quadMaxCornerDistance(m_viewRect.x, m_viewRect.z, m_viewRect.y, m_viewRect.w);
            const glm::vec2 centre{(m_viewRect.x + m_viewRect.z) * 0.5f, (m_viewRect.y + m_viewRect.w) * 0.5f};
            // Spawns at the view rect's centre plus a random offset within radius r.
            m_windParticles.spawnAmbient(centre + randomPointInCircle(r), m_windAngle, *this);
        }
    }
    // Runs every call, even when no roll spawned, so existing particles keep moving.
    m_windParticles.update(dt, *this, pushPlants);
}

void AWorldSegment::pushPlantsAt(glm::vec2 p, glm::vec2 direction)
{
    // Bounds are inclusive; pushes outside the view rect are ignored.
    if (p.x >= m_viewRect.x && p.x <= m_viewRect.z && p.y >= m_viewRect.y && p.y <= m_viewRect.w)
        m_quadTree.applyWindImpulse(p, direction);
}
