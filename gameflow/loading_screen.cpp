// The loading screen: launch image, fireflies, embers, the fade to cream.
#include "gameflow/loading_screen.h"

#include "core/random.h"
#include "core/window_size.h"
#include "gameflow/screen_draw.h"
#include "render/gl_utils.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "render/texture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Cream is the clear and finishing-fade colour; embers blend from cream towards dark red as the
// glow rises.
constexpr Color kCream{255, 252, 224, 255};
constexpr Color kDarkRed{186, 13, 0, 255};
// Each firefly takes one of these colours and moves it 50..75 % of the way towards cream.
constexpr Color kFireflyColors[5] = {
    {255, 143, 3, 255}, {255, 190, 18, 255}, {248, 7, 0, 255}, {255, 253, 1, 255}, {249, 37, 3, 255}};
constexpr float kTwoPi = 6.2831853f;
// emitFireflies makes at least one firefly per call and keeps going while fewer than
// kFireflyRate*dt have been made.
constexpr float kFireflyRate = 50.0f;     // per second
constexpr float kFireflyLifetime = 10.0f; // seconds
constexpr const char* kFireflyFolders[4] = {"data/gui/loading/fireflies/01", "data/gui/loading/fireflies/02",
                                            "data/gui/loading/fireflies/03", "data/gui/loading/fireflies/04"};
constexpr const char* kVaporizeFolders[3] = {"data/gui/loading/vaporize/07", "data/gui/loading/vaporize/08",
                                             "data/gui/loading/vaporize/09"};

// Null when no animation was loaded, which stops emission.
const XKImageAnimation* pick(const std::vector<XKImageAnimation*>& animations)
{
    if (animations.empty())
        return nullptr;
    return animations[randomUInt32() % animations.size()];
}

} // namespace

// Both animation lists are released even when empty; the blitter is returned only if setup
// acquired it.
ALoadingScreen::~ALoadingScreen()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_launchTexture != nullptr)
            resources->releaseTexture(m_launchTexture);
        // Only the screen's own references: the ending draws the same embers.
        resources->releaseAnimations(m_fireflyAnims);
        resources->releaseAnimations(m_vaporizeAnims);
    }
    if (m_holdsBlitter)
        releaseScreenBlitter();
}

// m_loaded is set even without a resource manager. A later call then retries nothing and this
// screen never acquires the blitter.
void ALoadingScreen::setup()
{
    if (!m_loaded) {
        m_loaded = true;
        if (XKResourceMgr* resources = XKResourceMgr::instance()) {
            m_launchTexture = resources->getTexture(kLaunchImageFile, false);
            for (const char* folder : kVaporizeFolders)
                if (XKImageAnimation* animation = resources->getImageAnimation(folder))
                    m_vaporizeAnims.push_back(animation);
            for (const char* folder : kFireflyFolders)
                if (XKImageAnimation* animation = resources->getImageAnimation(folder))
                    m_fireflyAnims.push_back(animation);
            acquireScreenBlitter();
            m_holdsBlitter = true;
        }
    }
    m_time = 0.0f;
    m_scale = 0.75f;
    // Empties the pool; reset also empties it, but unlike setup it keeps m_scale.
    m_particles.reset(kLoadingParticleCount);
}

void ALoadingScreen::reset()
{
    m_time = 0.0f;
    m_imageAlpha = 0.0f;
    m_glow = 0.0f;
    m_finishFade = 0.0f;
    m_finishing = false;
    freeParticles();
}

void ALoadingScreen::freeParticles()
{
    m_particles.reset(kLoadingParticleCount);
}

// Example: at 60 fps dt ≈ 0.0167 and 50*dt ≈ 0.83, so one firefly per frame; at dt = 0.1 the loop
// makes 5. Emission stops early when the pool is full or no firefly animation exists.
void ALoadingScreen::emitFireflies(float dt)
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float radius = 1.2f * std::sqrt(w * w + h * h);
    int32_t emitted = 0;
    do {
        const XKImageAnimation* animation = pick(m_fireflyAnims);
        if (animation == nullptr || m_particles.getFreeCount() == 0)
            return;
        uint32_t flags = kParticleMove;
        if (randomFloat01() < 0.5f)
            flags |= kParticleMirror;
        // The square root of a uniform value spreads positions evenly over a disc of 1.2 times the
        // window diagonal around the centre, so many fireflies start off-screen.
        const float discRadius = radius * std::sqrt(randomFloat01());
        const float discAngle = randomAngle();
        const glm::vec2 position{w / 2.0f + discRadius * std::cos(discAngle), h / 2.0f + discRadius * std::sin(discAngle)};
        const float rotation = randomFloat01() * kTwoPi;
        const float size = 0.8f + 0.2f * randomFloat01();
        const float speed = 5.0f + 25.0f * randomFloat01();
        const float direction = randomAngle();
        const float rate = 0.7f + 0.3f * randomFloat01();
        const Color base = kFireflyColors[randomUInt32() % 5];
        const Color color = Color::lerp(base, kCream, 0.5f + 0.25f * randomFloat01());
        // Window pixels (y down) to sprite-batch coordinates (y up).
        m_particles.spawnWithVelocity(flags, {position.x, h - position.y}, 0.0f, rotation, size,
                                      {speed * std::cos(direction), speed * std::sin(direction)}, 0.0f,
                                      kFireflyLifetime, rate, color.packed(), animation);
        ++emitted;
    } while (static_cast<float>(emitted) < kFireflyRate * dt);
}

void ALoadingScreen::emitEmber()
{
    const XKImageAnimation* animation = pick(m_vaporizeAnims);
    if (animation == nullptr || m_particles.getFreeCount() == 0)
        return;
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    uint32_t flags = kParticleAnimLifetime;
    if (randomFloat01() < 0.5f)
        flags |= kParticleMirror;
    // Embers appear within ±1.5 % of the width around the centre and 226.67..266.67 scaled pixels
    // above it.
    const float x = w / 2.0f + (0.03f * randomFloat01() - 0.015f) * w;
    const float y = h / 2.0f - (226.67f + 40.0f * randomFloat01()) * m_scale;
    const float rotation = randomFloat01() * kTwoPi;
    const float size = (0.25f + 0.3f * randomFloat01()) * m_scale;
    const float rate = 0.675f + 0.15f * randomFloat01();
    // The blend grows with m_glow, so early embers stay mostly cream; the factor 0.6 caps it at 60
    // % of the way to dark red.
    const float blend = 0.6f * std::clamp(m_glow + 0.5f * randomFloat01() - 0.4f, 0.0f, 1.0f);
    const Color color = Color::lerp(kCream, kDarkRed, blend);
    // Zero velocity: an ember stays where it spawns.
    m_particles.spawnWithVelocity(flags, {x, h - y}, 0.0f, rotation, size, {0.0f, 0.0f}, 0.0f, 1.0f, rate,
                                  color.packed(), animation);
}

void ALoadingScreen::update(float dt)
{
    if (!m_finishing)
        emitFireflies(dt);
    m_time += dt;
    // Scale grows with width: 1440 px or narrower gives 0.75, 1920 px gives about 0.92, and 2160
    // px or wider gives 1.0.
    m_scale = std::clamp((static_cast<float>(g_windowWidth) / 1440.0f - 1.0f) * 0.5f + 0.75f, 0.75f, 1.0f);
    const float v = 0.8f * m_time;
    m_imageAlpha = std::clamp(v, 0.0f, 1.0f);
    // Image alpha reaches 1 after 1.25 s. Glow follows the same ramp up to 0.75 at 0.9375 s,
    // reaches 1 when v - 0.75 = pi/2 (about 2.9 s), and then swings between 0.5 and 1.
    m_glow = v > 0.75f ? 0.75f + 0.25f * std::sin(v - 0.75f) : v;
    // While finishing, no new particles are made; existing ones keep moving while the cream fade
    // covers them within 0.2 s.
    if (m_finishing) {
        m_finishFade = std::min(m_finishFade + 5.0f * dt, 1.0f);
        m_particles.update(dt);
        return;
    }
    // 30 % of frames emit two embers and the rest one, about 1.3 per frame whatever dt is.
    if (randomPercent() < 30.0f) {
        emitEmber();
        emitEmber();
    } else {
        emitEmber();
    }
    m_particles.update(dt);
}

// Draw order is cream clear, launch image, particles, then the finishing fade on top, so at
// m_finishFade 1 only cream shows.
void ALoadingScreen::draw()
{
    if (getScreenBlitter() == nullptr)
        return; // no GL
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    clearColorDepth(kCream.packed());
    disableDepthTest();
    if (m_launchTexture != nullptr) {
        const float width = static_cast<float>(m_launchTexture->getWidth());
        const float height = static_cast<float>(m_launchTexture->getHeight());
        const float a = std::clamp(255.0f * m_imageAlpha, 0.0f, 255.0f);
        screenDrawTexture(w / 2.0f - width * m_scale / 2.0f, h / 2.0f - height * m_scale / 2.0f, m_launchTexture,
                          m_scale, Color(255, 255, 255, static_cast<uint8_t>(a)));
    }
    beginSprites();
    m_particles.draw();
    endSprites();
    if (m_finishFade > 0.0f)
        screenFill(kCream, m_finishFade);
}
