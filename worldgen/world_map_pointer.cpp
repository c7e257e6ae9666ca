// The world map's pointer (see world_map.h): a flight of particles from the avatar
// to the nearest unfound secret of a kind, which reveals it on arrival.
#include "worldgen/world_map.h"

#include "core/random.h"
#include "gameflow/audio_mgr.h"
#include "platform/input_state.h"
#include "render/image_animation.h"
#include "worldgen/world_map_helpers.h"

#include <algorithm>
#include <cmath>

using namespace worldmap;

namespace {

// While either of these tracks plays, the pointer arrives without its sound.
constexpr uint32_t kMusicTrackCredits = 14;
constexpr uint32_t kMusicTrackMainMenu = 15;

} // namespace

// Pass 0 looks only at scenes not yet visited, and pass 1 at all of them, so an unvisited target
// wins even when a visited one is nearer. Distance is squared from the avatar to the scene
// position plus the secret offset. On a tie, the first one found is kept. Returns false when no
// unrevealed, unfound secret of that kind exists.
bool AWorldMap::showNearestMarker(uint16_t kind)
{
    const glm::vec2 a = getAvatarMapPosition();
    for (int pass = 0; pass < 2; ++pass) {
        AMapScene* bestScene = nullptr;
        AMapSecret* bestSecret = nullptr;
        float best = 0.0f;
        for (const std::unique_ptr<AMapScene>& scene : m_scenes) {
            if (pass == 0 && scene->m_visited)
                continue;
            for (AMapSecret& secret : scene->m_secrets) {
                if (secret.kind != kind || secret.revealed != 0 || secret.found != 0)
                    continue;
                const float d = lengthSquared(scene->m_position + glm::vec2(secret.x, secret.y) - a);
                if (bestSecret == nullptr || d < best) {
                    best = d;
                    bestScene = scene.get();
                    bestSecret = &secret;
                }
            }
        }
        if (bestSecret != nullptr) {
            pointAtMarker(bestScene, bestSecret);
            return true;
        }
    }
    return false;
}

void AWorldMap::pointAtMarker(AMapScene* record, AMapSecret* secret)
{
    // The secret must lie inside the record's own list. It is kept as an index and checked again
    // in each update, so a rebuilt list ends the pointer instead of reading a stale pointer.
    if (record == nullptr || secret == nullptr || secret < record->m_secrets.data() ||
        secret >= record->m_secrets.data() + record->m_secrets.size())
        return;
    if (!m_mapShown) {
        if (m_showMap)
            m_showMap();
        m_mapShown = true;
        resetView();
    }
    m_pointerActive = true;
    m_pointerArrived = false;
    m_pointerScene = record;
    m_pointerSecret = static_cast<int32_t>(secret - record->m_secrets.data());
    m_pointerStart = getAvatarMapPosition();
    m_pointerTime = 0.0f;
}

void AWorldMap::updatePointer(float dt)
{
    m_pointerTime += dt;
    const AMapSecret* secret = nullptr;
    if (m_pointerScene != nullptr && m_pointerSecret >= 0 &&
        m_pointerSecret < static_cast<int32_t>(m_pointerScene->m_secrets.size()))
        secret = &m_pointerScene->m_secrets[static_cast<size_t>(m_pointerSecret)];
    if (secret == nullptr) {
        // The target went away with its scene's room information: the pointer ends.
        m_pointerActive = false;
        m_pointerScene = nullptr;
        m_pointerSecret = -1;
        return;
    }
    const float t = m_pointerTime;
    const glm::vec2 target = m_pointerScene->m_position + glm::vec2(secret->x, secret->y);
    const glm::vec2 start = m_pointerStart;
    // g = t/3 - sin(2πt/3)/2π rises from 0 to 1 over 3 s, slowly at both ends, and then stays at
    // 1. At t = 1.5 it gives 0.5. The camera only travels to the midpoint, while the particles
    // cover the whole way.
    const float g = std::min(t / 3.0f - std::sin(kTwoPi * t / 3.0f) / kTwoPi, 1.0f);
    const glm::vec2 middle = (start + target) * 0.5f;
    movePointerObject(m_pointerObject, start + g * (middle - start));
    const float distance = std::sqrt(lengthSquared(target - start));
    // Aims for a zoom that fits half the distance at a 40° angle: a distance of 1000 gives about
    // 596, and the goal is then clamped.
    const float goal = std::clamp(distance / 2.0f / std::tan(40.0f * kPi / 180.0f), kMapZoomedOutZoom, 240000.0f);
    m_zoom += (goal - m_zoom) * zoomEase(dt);

    static constexpr uint32_t kColours[3] = {packColor(243, 2, 136), packColor(255, 0, 255), packColor(255, 0, 170)};
    // In flight, five particles in one colour appear near the moving point each update. After
    // arrival, ten appear at the target, and their radius falls from 3500 to 0 between t = 3 and t
    // = 3.2 (t = 3.1 gives 1750).
    if (!m_pointerArrived) {
        const uint32_t colour = kColours[randomUInt32() % 3u];
        for (int i = 0; i < 5; ++i)
            spawnPointerParticle(start + g * (target - start), 400.0f, colour);
    } else if (t <= kMapPointerDuration) {
        const float w = std::clamp(5.0f * (t - 3.0f), 0.0f, 1.0f);
        for (int i = 0; i < 10; ++i)
            spawnPointerParticle(target, (1.0f - w) * 3500.0f, kColours[randomUInt32() % 3u]);
    }
    // Arrival comes just before t = 3, when g passes 0.98. The secret is revealed once, because
    // m_pointerArrived is set here.
    if (!m_pointerArrived && g > 0.98f) {
        XKAudioMgr* audio = XKAudioMgr::instance();
        if (audio != nullptr && audio->getTrack() != kMusicTrackCredits && audio->getTrack() != kMusicTrackMainMenu)
            audio->playSfx2D("pyramid_activated", 1.0f);
        m_pointerScene->m_secrets[static_cast<size_t>(m_pointerSecret)].revealed = 1;
        m_pointerArrived = true;
    }
    if (t < kMapPointerDuration)
        return;
    // In a sub or secret scene, the pointer stays after its time is up until action, run or map is
    // pressed. Without an input state it keeps waiting.
    const bool apart = m_currentScene != nullptr && hasAny(m_currentScene->m_flags, kMapSceneSub | kMapSceneSecret);
    XKInputState* input = XKInputState::instance();
    if (apart && (input == nullptr || (!input->m_actionPressed && !input->m_runHeld && !input->m_mapPressed)))
        return;
    m_recentre = !apart;
    // The presses are cleared, so the press that ended the pointer is not handled again this
    // frame.
    if (input != nullptr) {
        input->m_actionPressed = false;
        input->m_confirmPressed = false;
        input->m_backPressed = false;
        input->m_mapPressed = false;
        input->m_menuPressed = false;
    }
    m_pointerActive = false;
    m_pointerScene = nullptr;
    m_pointerSecret = -1;
    m_zoomedOut = true;
    if (apart) {
        movePointerObject(m_pointerObject, getViewTarget());
        m_zoomedOut = false;
        m_outerView = false;
    }
}

void AWorldMap::spawnPointerParticle(glm::vec2 point, float radius, uint32_t color)
{
    // All random draws happen before the checks, so each call takes the same number of values
    // whether or not a particle spawns.
    const bool mirrored = randomBool();
    const float distance = randomFloat01() * radius;
    const float a = randomAngle();
    const uint32_t w1 = randomUInt32();
    const float a2 = randomAngle();
    const uint32_t w2 = randomUInt32();
    const uint32_t w3 = randomUInt32();
    const uint32_t w4 = randomUInt32();
    if (m_particleLines.empty() || m_particles.getFreeCount() == 0)
        return;
    const XKImageAnimation* animation = m_particleLines[w4 % m_particleLines.size()];
    if (animation == nullptr || animation->getFrameCount() == 0)
        return;
    const uint32_t flags = kParticleAnimLifetime | (mirrored ? kParticleMirror : 0u);
    const glm::vec2 at = point + distance * glm::vec2(std::cos(a), std::sin(a));
    // Scale falls in 7..49, depth in 40..50 and speed in about 0.9..1.0.
    const float scale = 7.0f + 42.0f * wordToFloat01(w2);
    const float depth = 30.0f + 10.0f * (1.0f + wordToFloat01(w1));
    const float speed = 0.9f + 0.100000024f * wordToFloat01(w3);
    m_particles.spawnWithVelocity(flags, at, depth, a2, scale, glm::vec2(0.0f), 0.0f, 1.0f, speed, color, animation);
}
