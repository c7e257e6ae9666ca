// The ending: its 21-step timeline on the process-wide timed-callback queue, the
// effect parameters the steps drive, the embers, the silhouettes and icosahedra
// through the lit mesh batch, the ember and figure layers through the engine's post
// chain (when the engine gives one) with the kaleidoscope, and the final fade.
#include "gameflow/outro.h"

#include "core/color.h"
#include "core/random.h"
#include "core/window_size.h"
#include "gameflow/screen_draw.h"
#include "gameflow/timed_callback_queue.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "render/image_animation.h"
#include "render/mesh_animation.h"
#include "render/mesh_renderer.h"
#include "render/particle_pool.h"
#include "render/post_effects.h"
#include "render/render_target.h"
#include "render/resource_mgr.h"
#include "scenery/portal_meshes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr Color kBlack{0, 0, 0, 255};
constexpr Color kPink{250, 150, 150, 255};
constexpr Color kRed{250, 20, 20, 255};
constexpr Color kCrimson{200, 20, 20, 255};
constexpr Color kDefaultHue{8, 134, 180, 255};
constexpr Color kEmberColors[4] = {{255, 143, 3, 255}, {255, 190, 18, 255}, {248, 7, 0, 255}, {249, 37, 3, 255}};
constexpr const char* kSilhouetteFolders[9] = {
    "data/animations/avatar/01/runshadow", "data/animations/deerm/jumpshadow", "data/animations/wolf/runcycleshadow",
    "data/animations/rabbit/walkshadow",   "data/animations/rabbit/sitshadow", "data/animations/sheep/trotshadow",
    "data/animations/bird/flapshadow",     "data/animations/snake/walkshadow", "data/animations/turtle/walkshadow"};
constexpr float kIcosphereRadius = 100.0f;
constexpr float kIcosphereScale = 0.15f;
constexpr const char* kEmberFolders[7] = {
    "data/gui/loading/vaporize/07",  "data/gui/loading/vaporize/08",  "data/gui/loading/vaporize/09",
    "data/gui/loading/fireflies/01", "data/gui/loading/fireflies/02", "data/gui/loading/fireflies/03",
    "data/gui/loading/fireflies/04"};

enum Silhouette : int32_t {
    kAvatar = 0,
    kDeer = 1,
    kWolf = 2,
    kRabbitWalk = 3,
    kRabbitSit = 4,
    kSheep = 5,
    kBird = 6,
    kSnake = 7,
    kTurtle = 8,
};

// Forwards to easeInOutCubic with the arguments in the order every step uses: start value, end
// value, duration in seconds, then the step's own clock.
float ease(float a, float b, float d, float t)
{
    return easeInOutCubic(a, b, d, t);
}

// The colour counterpart of ease, with the same argument order; the steps use it for pose colours
// and layer hues.
Color mix(const Color& from, const Color& to, float d, float t)
{
    return easeInOutCubicColor(from, to, d, t);
}

// Keeps linear ramps within their end values once a step's clock runs past the ramp, as steps 10,
// 13, 14 and 18 need; for example 0.25f * t in step 10 reaches 1 at t = 4 and then stays there.
float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

} // namespace

// The timeline's steps are entries of the process-wide timed-callback queue: their
// own clock t is the entry's elapsed time, the sitting rabbit's second clock u its
// value, and word1 the step's number (1..21).
struct AOutroStep {
    // Each of the three members refers into the queue entry, so a step that writes t or u changes
    // the entry itself, and the change carries over to the next tick and to the draw callback.
    TimedCallbackEntry& entry;
    float& t;
    float& u;
};

// Everything the ending loads or keeps between frames. It stays behind a pointer, so the lambdas
// in buildTimeline can capture a stable Assets* while the steps are alive.
struct AOutro::Assets {
    float cursorTime[9] = {};      // seconds each silhouette's cursor has advanced
    XKShadowAnimationGroup* silhouettes[9] = {}; // retained through the mesh renderer
    std::unique_ptr<XKMeshGeometry> icosphere;
    XKRenderTarget targetA;        // the figure layer, 1400 x 900 whatever the window
    XKRenderTarget targetB;
    XKRenderTarget* current = &targetA;
    XKRenderTarget* other = &targetB;
    bool targetsMade = false;
    AParticlePool embers;
    std::vector<XKImageAnimation*> emberAnims; // retained
    std::vector<AOutro::Pose>* poseSink = nullptr; // where the draw callbacks put their poses
    std::vector<AOutro::Pose> framePoses;          // a frame's poses, reserved for every step
    bool ownsQueue = false;        // the global queue holds this ending's timeline
};

// Reserving one slot per step keeps later push_backs from reallocating framePoses, as long as each
// step pushes at most one pose per draw.
AOutro::AOutro() : m_assets(std::make_unique<Assets>())
{
    m_assets->framePoses.reserve(kOutroStepCount);
    s_instance = this;
}

// The queue is reset before release(), because every entry's lambdas capture this and the Assets
// pointer. If it were reset later, or not at all, a tick could run after destruction on freed
// state.
AOutro::~AOutro()
{
    // The timeline's steps call back into this object.
    if (m_assets->ownsQueue)
        TimedCallbackQueue::global().reset();
    release();
    if (s_instance == this)
        s_instance = nullptr;
}

// Routes finishOutro to the game flow through the owned m_flowHost; update() calls m_host only
// when it is non-null.
void AOutro::setFlow(AGameFlow* flow)
{
    m_flowHost.setFlow(flow);
    m_host = &m_flowHost;
}

// A second call does nothing until release() runs. Each group of assets is made only when its
// provider exists, so a missing resource manager leaves the ember list empty and holds no blitter.
// Without the front-end shell's post effects, targetsMade stays false and draw() takes the direct
// path.
void AOutro::setup()
{
    if (m_isSetUp)
        return;
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        for (const char* folder : kEmberFolders)
            if (XKImageAnimation* animation = resources->getImageAnimation(folder))
                m_assets->emberAnims.push_back(animation);
        acquireScreenBlitter();
        m_holdsBlitter = true;
    }
    if (XKMeshRenderer* meshes = XKMeshRenderer::instance()) {
        // Index i matches the Silhouette enum, because kSilhouetteFolders lists its folders in the
        // enum's order.
        for (int i = 0; i < 9; ++i)
            m_assets->silhouettes[i] = meshes->getShadowAnimationGroup(kSilhouetteFolders[i]);
        m_assets->icosphere = buildIcosphere(kIcosphereRadius);
    }
    if (AFrontEndShell::instance() != nullptr && AFrontEndShell::instance()->getPostEffects() != nullptr) {
        m_assets->targetA.create(kOutroTargetWidth, kOutroTargetHeight, true, false);
        m_assets->targetB.create(kOutroTargetWidth, kOutroTargetHeight, true, false);
        m_assets->current = &m_assets->targetA;
        m_assets->other = &m_assets->targetB;
        m_assets->targetsMade = true;
    }
    m_assets->embers.reset(kOutroEmberCount);
    m_isSetUp = true;
}

// Undoes setup in the reverse kind of order and clears every handle, so setup() can run again
// afterwards. It does nothing when setup has not run.
void AOutro::release()
{
    if (!m_isSetUp)
        return;
    // Only the ending's own references: the loading screen draws the same embers.
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->releaseAnimations(m_assets->emberAnims); // and empties the list
    if (XKMeshRenderer* meshes = XKMeshRenderer::instance())
        for (XKShadowAnimationGroup*& group : m_assets->silhouettes)
            if (group != nullptr)
                meshes->release(group);
    // This runs even without a mesh renderer, so no stale pointer is left behind either way.
    for (XKShadowAnimationGroup*& group : m_assets->silhouettes)
        group = nullptr;
    m_assets->icosphere.reset();
    if (m_assets->targetsMade) {
        m_assets->targetA.destroy();
        m_assets->targetB.destroy();
        m_assets->targetsMade = false;
    }
    m_assets->embers.reset(0);
    if (m_holdsBlitter) {
        releaseScreenBlitter();
        m_holdsBlitter = false;
    }
    m_isSetUp = false;
}

// Sets the default layer parameters that the steps then animate away from. Step 19 writes back the
// same ember values, so the ember layer ends the way it began.
void AOutro::resetEffects()
{
    m_trailAlpha = 0.9f;
    m_emberFade = 90.0f;
    m_emberBlend = 1.0f;
    m_emberScale = 0.5f;
    m_emberHue = kDefaultHue;
    m_emberHueBlend = 1.0f;
    m_emberSat = 3.0f;
    m_emberLum = 2.0f;
    m_figureFade = 70.0f;
    m_figureBlend = 1.0f;
    m_figureScale = 0.5f;
    m_figureHue = kDefaultHue;
    m_figureHueBlend = 1.0f;
    m_figureSat = 3.0f;
    m_figureLum = 2.0f;
    m_spin = 0.0f;
}

// Gets the ending ready to play from its first step. It clears state left by an earlier run:
// effect parameters, silhouette cursors, render targets, the queue and the fade flags.
void AOutro::start()
{
    resetEffects();
    for (float& time : m_assets->cursorTime)
        time = 0.0f;
    if (AFrontEndShell* shell = AFrontEndShell::instance()) {
        shell->placeAvatarAtOrigin();
        // Every target starts black: the post chain's two (their roles stay swapped)
        // and the ending's own two.
        if (XKPostEffects* post = shell->getPostEffects(); post != nullptr && post->isReady()) {
            post->prepareTargets();
            // Each pass clears the current target and swaps, so two passes clear both and bring
            // the roles back. The extra swap after the loop is the one that leaves them exchanged.
            for (int i = 0; i < 2; ++i) {
                post->bindCurrent();
                clearColorDepth(kBlack.packed());
                post->swapTargets();
            }
            post->swapTargets();
            XKRenderTarget::unbind();
        }
        if (m_assets->targetsMade) {
            // Both own targets are cleared; the swap then exchanges current and other.
            for (XKRenderTarget* target : {m_assets->current, m_assets->other}) {
                target->bind();
                clearColorDepth(kBlack.packed());
            }
            std::swap(m_assets->current, m_assets->other);
            XKRenderTarget::unbind();
        }
    }
    // Any earlier timeline is dropped before the new one is built, so steps from a previous run or
    // another user of the queue cannot tick alongside these.
    TimedCallbackQueue::global().reset();
    buildTimeline();
    m_assets->ownsQueue = true;
    m_fadingOut = false;
    m_fadeOut = 0.0f;
    m_finished = false;
    m_lastDrawnStep = 0;
}

// This is the queue's clock, so every step's start and end are measured against it.
float AOutro::getClock() const
{
    return TimedCallbackQueue::global().getClock();
}

// Lists the numbers of the steps whose window holds the clock, where start <= clock < end. For
// example, at clock 25 the result is 2? No: step 2 ends at 14, so it is steps 8 and 9, plus 15 and
// 16 if their windows held it, which they do not. Only 8 and 9 qualify.
std::vector<int32_t> AOutro::getActiveSteps() const
{
    TimedCallbackQueue& queue = TimedCallbackQueue::global();
    std::vector<int32_t> active;
    for (size_t i = 0; i < queue.size(); ++i) {
        const TimedCallbackEntry& entry = queue.entry(i);
        // This early exit relies on the queue being sorted by start, which buildTimeline does
        // last. Every entry after this one starts later still.
        if (queue.getClock() < entry.start)
            break;
        if (queue.getClock() < entry.end)
            active.push_back(static_cast<int32_t>(entry.word1));
    }
    return active;
}

// Two embers of one fixed size, drawn from the four warm colours.
void AOutro::spawnEmbers(float size)
{
    spawnEmberPair(size, false);
}

// Two embers, each with its own random size between 0.375 and 4.125, and half of the colour picks
// black.
void AOutro::spawnMixedEmbers()
{
    spawnEmberPair(0.0f, true);
}

// Called from step updates, so it adds up to two embers every tick while the step runs. When the
// ember list is empty it returns at once. When the pool is full the ember is skipped, although its
// random values have already been drawn.
void AOutro::spawnEmberPair(float size, bool mixed)
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    for (int i = 0; i < 2; ++i) {
        if (m_assets->emberAnims.empty())
            return;
        const XKImageAnimation* animation = m_assets->emberAnims[randomUInt32() % m_assets->emberAnims.size()];
        const bool loops = animation->getLoopMode() != kLoopOnce;
        // An ember whose animation loops moves and gets a lifetime argument of 10. A play-once
        // animation lives by its animation, with 1 passed instead.
        uint32_t flags = loops ? kParticleMove : kParticleAnimLifetime;
        if (randomFloat01() < 0.5f)
            flags |= kParticleMirror;
        const float x = randomFloat01() * w;
        // y falls between h - 100 and h, so the spawn coordinate h - y falls between 0 and 100.
        // For example, with h = 900 and a draw of 0.3, y = 930? No: 800 + 30 = 830, giving a
        // coordinate of 70.
        const float y = h - 100.0f + randomFloat01() * 100.0f;
        const float rotation = randomFloat01() * kTwoPi;
        // A mixed ember draws its own size and may be black.
        const float emberSize = mixed ? randomFloat01() * 3.75f + 0.375f : size;
        // The scale is 0.0125 to 0.1375 times the size. At size 30 that gives 0.375 to 4.125, and
        // at size 0.5 it gives 0.00625 to 0.06875.
        const float scale = (randomFloat01() * 0.125f + 0.0125f) * emberSize;
        const float rate = randomFloat01() * 0.15f + 0.675f;
        // Picks 4 to 7 exist only for mixed embers and map to black, so they are black half the
        // time.
        const uint32_t pick = randomUInt32() % (mixed ? 8u : 4u);
        const Color color = pick < 4 ? kEmberColors[pick] : kBlack;
        if (m_assets->embers.getFreeCount() == 0)
            continue;
        m_assets->embers.spawnWithVelocity(flags, {x, h - y}, 0.0f, rotation, scale, {0.0f, 0.0f}, 0.0f,
                                           loops ? 10.0f : 1.0f, rate, color.packed(), animation);
    }
}

// Turns the ending into 21 queue entries. Each entry has an update lambda that advances its clock
// and writes effect parameters or spawns embers, and may have a draw lambda that fills in one
// Pose. Steps overlap in time, and overlapping steps can write the same fields in one tick, so
// which value stands depends on the order the queue calls them in.
void AOutro::buildTimeline()
{
    TimedCallbackQueue& queue = TimedCallbackQueue::global();
    float* cursors = m_assets->cursorTime;
    Assets* assets = m_assets.get();
    auto add = [&](int32_t number, float start, float end, std::function<void(AOutroStep&, float)> update,
                   std::function<void(AOutroStep&, Pose&)> draw = {}) {
        TimedCallbackEntry entry(
            start, end,
            [update](TimedCallbackEntry& e, float dt) {
                AOutroStep step{e, e.elapsed, e.value};
                update(step, dt);
            },
            [this, assets, draw](TimedCallbackEntry& e) {
                // The draw callback gives a pose only while gatherPoses has set poseSink, so a
                // queue draw made from anywhere else adds nothing. m_lastDrawnStep records the
                // last step that gave a pose.
                if (!draw || assets->poseSink == nullptr)
                    return;
                AOutroStep step{e, e.elapsed, e.value};
                Pose pose;
                draw(step, pose);
                assets->poseSink->push_back(pose);
                m_lastDrawnStep = static_cast<int32_t>(e.word1);
            });
        entry.word1 = static_cast<uint32_t>(number);
        queue.add(entry);
    };
    // Sets all seven figure-layer fields together. Steps that animate only some of them call this
    // first and then overwrite those fields, as step 20 does.
    auto figureSetA = [this](const Color& hue, float sat, float lum, float scale = 0.5f) {
        m_figureFade = 70.0f;
        m_figureBlend = 1.0f;
        m_figureScale = scale;
        m_figureHue = hue;
        m_figureHueBlend = 1.0f;
        m_figureSat = sat;
        m_figureLum = lum;
    };
    // Unlike resetEffects, this sets the ember fade to 70 and the hue blend to 0.5; trail alpha
    // and scale get their defaults.
    auto emberSetB = [this](const Color& hue, float sat, float lum) {
        m_trailAlpha = 0.9f;
        m_emberFade = 70.0f;
        m_emberBlend = 1.0f;
        m_emberScale = 0.5f;
        m_emberHue = hue;
        m_emberHueBlend = 0.5f;
        m_emberSat = sat;
        m_emberLum = lum;
    };
    // Cursors accumulate across steps. Steps 3, 4, 5 and 20 all move the avatar's cursor, so its
    // animation continues rather than restarting.
    auto advance = [cursors](int32_t silhouette, float dt) { cursors[silhouette] += dt; };

    add(1, 0.0f, 4.0f, [this](AOutroStep& s, float dt) {
        s.t += dt;
        m_emberHueBlend = ease(0.1f, 1.0f, 4.0f, s.t);
        // The ember size eases from 30 down to 0.5 over the step's 4 seconds, so the ending opens
        // with large embers that shrink.
        spawnEmbers(ease(30.0f, 0.5f, 4.0f, s.t));
    });
    add(2, 4.0f, 14.0f, [this](AOutroStep& s, float dt) {
        s.t += dt;
        m_emberHueBlend = 1.0f;
        spawnEmbers(0.5f);
    });
    add(3, 6.0f, 10.0f, [advance](AOutroStep& s, float dt) { s.t += dt; advance(kAvatar, dt); },
        [](AOutroStep& s, Pose& p) {
            // Steps 3 to 5 fade the avatar in from black to crimson over 3 s, turn it from 0 to
            // -π/2 and on to -3π/2 around z, then fade it back to black over 2 s. Each step's pose
            // starts where the one before it ended.
            p = {kAvatar, mix(kBlack, kCrimson, 3.0f, s.t), 0.0f, -170.0f, 0.0f, -kPi / 2, 0.0f,
                 ease(0.0f, -kPi / 2, 3.0f, s.t), 3.0f};
        });
    add(4, 10.0f, 13.0f, [advance](AOutroStep& s, float dt) { s.t += dt; advance(kAvatar, dt); },
        [](AOutroStep& s, Pose& p) {
            p = {kAvatar, kCrimson, 0.0f, -170.0f, 0.0f, -kPi / 2, 0.0f, ease(-kPi / 2, -3.0f * kPi / 2, 3.0f, s.t),
                 3.0f};
        });
    add(5, 13.0f, 15.0f, [advance](AOutroStep& s, float dt) { s.t += dt; advance(kAvatar, dt); },
        [](AOutroStep& s, Pose& p) {
            p = {kAvatar, mix(kCrimson, kBlack, 2.0f, s.t), 0.0f, -170.0f, 0.0f, -kPi / 2, 0.0f, -3.0f * kPi / 2,
                 3.0f};
        });
    add(6, 15.0f, 17.0f, [this](AOutroStep& s, float dt) {
        s.t += dt;
        m_emberFade = ease(90.0f, 70.0f, 2.0f, s.t);
        m_emberHue = mix(kDefaultHue, Color(100, 100, 100, 255), 2.0f, s.t);
        m_emberHueBlend = 1.0f;
        m_emberSat = ease(3.0f, 0.0f, 2.0f, s.t);
        m_emberLum = ease(2.0f, 1.5f, 2.0f, s.t);
        spawnEmbers(1.0f);
    });
    add(7, 17.0f, 23.0f, [this](AOutroStep& s, float dt) {
        s.t += dt;
        m_emberFade = 70.0f;
        m_emberHue = Color(100, 100, 100, 255);
        m_emberHueBlend = 1.0f;
        m_emberSat = 0.0f;
        m_emberLum = ease(1.5f, 1.8f, 6.0f, s.t);
        spawnEmbers(1.0f);
    });
    add(8, 17.0f, 26.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kDeer, dt);
            figureSetA(Color(150, 91, 24, 255), 2.0f, 1.5f);
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            const float sc = ease(0.1f, 5.0f, 8.0f, t);
            // The colour fades black to pink over 3 s and, after t = 7, pink to black over 1 s,
            // within the step's 9 s window.
            const Color c = t > 7.0f ? mix(kPink, kBlack, 1.0f, t - 7.0f) : mix(kBlack, kPink, 3.0f, t);
            // For t up to 5 the z rotation eases from 0 toward -π/2 over 4 s; after that it eases
            // from -π/2 to -π over 2 s.
            const float rz = t > 5.0f ? ease(-kPi / 2, -kPi, 2.0f, t - 5.0f) : ease(0.0f, -kPi / 2, 4.0f, t);
            p = {kDeer, c, 100.0f * sc * std::sin(t), -60.0f * sc, 0.0f, -kPi / 2, 0.0f, rz, sc};
        });
    add(9, 22.0f, 30.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kWolf, dt);
            figureSetA(mix(Color(150, 91, 24, 255), Color(190, 84, 6, 255), 1.0f, s.t), 2.0f, 1.5f);
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            const float sc = ease(0.1f, 5.0f, 7.0f, t);
            const Color c = t > 7.0f ? mix(kPink, kBlack, 1.0f, t - 7.0f) : mix(kBlack, kPink, 1.0f, t);
            // x stays at -80·sc until t = 5? The ease's time argument is t - 5, so the move from
            // -80·sc to 460·sc is timed from the step's fifth second.
            p = {kWolf, c, ease(-80.0f * sc, 460.0f * sc, 3.0f, t - 5.0f), -60.0f * sc, 0.0f, -kPi / 2, 0.0f,
                 ease(-kPi, 0.0f, 6.0f, t), sc};
        });
    add(10, 26.0f, 30.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kRabbitWalk, 1.2f * dt);
            figureSetA(mix(Color(190, 84, 6, 255), Color(255, 47, 249, 255), 1.0f, s.t), 3.0f, 1.75f);
        },
        [](AOutroStep& s, Pose& p) {
            // x slides linearly from 3000 to -300 over the first 4 s, as clamp01(0.25t) goes from
            // 0 to 1, and then holds.
            p = {kRabbitWalk, mix(kBlack, kPink, 1.0f, s.t), 3000.0f - 3300.0f * clamp01(0.25f * s.t), 60.0f, 0.0f,
                 -kPi / 2, 0.0f, kPi, 16.0f};
        });
    add(11, 30.0f, 33.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kRabbitSit, 0.7f * dt);
            // The second clock u starts only after 0.8 s, so the figure scale stays at its 0.5
            // start until then and reaches 30 1.5 s later.
            if (s.t > 0.8f)
                s.u += dt;
            figureSetA(Color(255, 47, 249, 255), 3.0f, 1.75f, ease(0.5f, 30.0f, 1.5f, s.u));
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            // Scale holds at 16 for the first second and then drops by 8 per second: 8 at t = 2
            // and 0 at t = 3, when the step ends.
            const float sc = t > 1.0f ? 16.0f - 8.0f * (t - 1.0f) : 16.0f;
            const Color c = t > 2.0f ? mix(kPink, kBlack, 1.0f, t - 2.0f) : kPink;
            p = {kRabbitSit, c, -18.75f * sc, 3.75f * sc, 0.0f, -kPi / 2, 0.0f, kPi + 0.1f, sc};
        });
    add(12, 33.0f, 41.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kBird, 0.8f * dt);
            figureSetA(Color(210, 210, 210, 255), 0.0f, 3.5f);
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            const Color grey(150, 150, 150, 255);
            // After t = 7 the colour blends toward fully transparent black, and drawMeshes skips a
            // pose once its alpha reaches 0.
            const Color c = t > 7.0f ? mix(grey, Color(0, 0, 0, 0), 1.0f, t - 7.0f) : mix(kBlack, grey, 2.0f, t);
            p = {kBird, c, 0.0f, 0.0f, 0.0f, -kPi / 2, 0.0f, -kPi / 2, ease(0.1f, 8.0f, 8.0f, t)};
        });
    add(13, 39.0f, 47.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kSnake, dt);
            figureSetA(mix(Color(210, 210, 210, 255), Color(210, 21, 21, 255), 1.0f, s.t), 2.0f, 2.5f);
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            const float sc = ease(0.1f, 6.0f, 8.0f, t);
            const Color c = t > 7.0f ? mix(kPink, kBlack, 1.0f, t - 7.0f) : mix(kBlack, kPink, 1.0f, t);
            // This is the only pose that turns around y (π) instead of x, and z makes one full
            // turn as clamp01(t / 8) goes from 0 to 1.
            p = {kSnake, c, -100.0f * sc * std::sin(t), 0.0f, 0.0f, 0.0f, kPi, kTwoPi * clamp01(t / 8.0f), sc};
        });
    add(14, 45.0f, 53.0f,
        [advance, figureSetA](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kSheep, dt);
            // The hue and scale eases run on t - 6.5, timing both changes from 6.5 s into the
            // step's 8 s.
            figureSetA(mix(Color(150, 91, 24, 255), Color(62, 228, 225, 255), 1.0f, s.t - 6.5f), 2.0f, 1.5f,
                       ease(0.5f, 30.0f, 1.5f, s.t - 6.5f));
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            const float sc = ease(0.1f, 14.0f, 8.0f, t);
            // d goes from 0 to 1 between t = 4 and t = 7, so x moves from -150·sc to 20·sc.
            const float d = clamp01((t - 4.0f) / 3.0f);
            const Color c = t > 7.5f ? mix(kPink, kBlack, 0.5f, t - 7.5f) : mix(kBlack, kPink, 1.0f, t);
            p = {kSheep, c, sc * (170.0f * d - 150.0f), -30.0f, 0.0f, -kPi / 2, 0.0f, ease(-kPi, 0.0f, 5.0f, t), sc};
        });
    add(15, 31.0f, 52.0f, [this, emberSetB](AOutroStep& s, float dt) {
        s.t += dt;
        emberSetB(Color(123, 59, 133, 255), 3.0f, 1.75f);
        // Each tick spawns up to four embers: a mixed pair and a pair of size 30.
        spawnMixedEmbers();
        spawnEmbers(30.0f);
    });
    add(16, 52.0f, 65.0f, [this, emberSetB](AOutroStep& s, float dt) {
        s.t += dt;
        emberSetB(mix(Color(123, 59, 133, 255), Color(62, 228, 225, 255), 1.0f, s.t), 3.0f, 1.5f);
        spawnMixedEmbers();
        spawnEmbers(30.0f);
    });
    // Shared by steps 17 and 18, which follow one another, so the turtle's cursor and figure
    // settings continue without a break.
    auto turtleUpdate = [advance, figureSetA](AOutroStep& s, float dt) {
        s.t += dt;
        advance(kTurtle, dt);
        figureSetA(Color(0, 78, 76, 255), 1.0f, 2.5f);
    };
    add(17, 53.0f, 58.0f, turtleUpdate, [](AOutroStep& s, Pose& p) {
        const float t = s.t;
        const float sc = ease(0.1f, 5.0f, 5.0f, t);
        p = {kTurtle, mix(kBlack, kRed, 1.0f, t), 110.0f * sc * std::sin(0.2f * kPi * t), -30.0f * sc, 0.0f,
             -kPi / 2, 0.0f, ease(0.0f, kPi, 5.0f, t), sc};
    });
    add(18, 58.0f, 63.0f, turtleUpdate, [](AOutroStep& s, Pose& p) {
        const float t = s.t;
        const float e = ease(0.0f, 1.0f, 1.0f, t - 1.0f);
        // x runs linearly to -4000 by t = 5. y and the x rotation ease over one second starting at
        // t = 1, y from -150 to 0 and the rotation from -π/2 to 0.
        p = {kTurtle, kRed, -4000.0f * clamp01(0.2f * t), 150.0f * (e - 1.0f), 0.0f,
             ease(0.0f, kPi / 2, 1.0f, t - 1.0f) - kPi / 2, 0.0f, kPi, 5.0f};
    });
    add(19, 61.5f, 82.0f, [this](AOutroStep& s, float dt) {
        s.t += dt;
        m_trailAlpha = 0.9f;
        m_emberFade = 90.0f;
        m_emberBlend = 1.0f;
        m_emberScale = 0.5f;
        m_emberHue = kDefaultHue;
        m_emberHueBlend = 1.0f;
        m_emberSat = 3.0f;
        m_emberLum = 2.0f;
        spawnEmbers(0.5f);
    });
    add(20, 65.0f, 85.0f,
        [advance, figureSetA, this](AOutroStep& s, float dt) {
            s.t += dt;
            advance(kAvatar, dt);
            figureSetA(kDefaultHue, 3.0f, 2.0f);
            const float t = s.t;
            // These overrides replace what figureSetA just wrote. From t = 4 to 8 the fade drops
            // from 70 to 5 while saturation and luminance rise to 10. After t = 12 the fade climbs
            // to 60 over 5 s.
            m_figureFade = ease(70.0f, 5.0f, 4.0f, t - 4.0f);
            m_figureSat = ease(3.0f, 10.0f, 4.0f, t - 4.0f);
            m_figureLum = ease(2.0f, 10.0f, 4.0f, t - 4.0f);
            m_figureScale = ease(0.5f, 0.7f, 4.0f, t - 4.0f);
            if (t > 12.0f)
                m_figureFade = ease(5.0f, 60.0f, 5.0f, t - 12.0f);
        },
        [](AOutroStep& s, Pose& p) {
            const float t = s.t;
            float sc = 3.0f;
            // Scale is 3 until t = 3, eases to 7 over the next 6 s, then from t = 10 eases down to
            // 0.1 over 10 s. y follows at -56.67 times the scale.
            if (t > 10.0f)
                sc = ease(7.0f, 0.1f, 10.0f, t - 10.0f);
            else if (t > 3.0f)
                sc = ease(3.0f, 7.0f, 6.0f, t - 3.0f);
            p = {kAvatar, mix(kBlack, kRed, 2.0f, t), 0.0f, -56.666668f * sc, 0.0f, -kPi / 2, 0.0f,
                 ease(-kPi, -kPi / 2, 3.0f, t), sc};
        });
    // Only starts the fade-out, once; update() advances it and ends the ending. The window ends at
    // 100 so the step outlasts every other step.
    add(21, kOutroFadeStart, 100.0f, [this](AOutroStep&, float) {
        if (!m_fadingOut) {
            m_fadingOut = true;
            m_fadeOut = 0.0f;
        }
    });
    // Entries were added in step order rather than start order (step 15 starts at 31, before step
    // 12), and getActiveSteps depends on start order.
    queue.sortByStart();
}

void AOutro::update(float dt)
{
    Assets& a = *m_assets;
    TimedCallbackQueue::global().tick(dt);
    // The icosahedra's spin, at half a radian per second, wrapped so it stays below 2π.
    m_spin += 0.5f * dt;
    if (m_spin >= kTwoPi)
        m_spin -= kTwoPi;
    a.embers.update(dt);
    // m_finished makes finishOutro run once. For example, with kOutroFadeSpeed at 0.5 the fade
    // would take 2 s of updates, and the call would come on the tick that passes 1.
    if (m_fadingOut && !m_finished) {
        m_fadeOut += kOutroFadeSpeed * dt;
        if (m_fadeOut > 1.0f) {
            m_fadeOut = 1.0f;
            m_finished = true;
            if (m_host != nullptr)
                m_host->finishOutro();
        }
    }
}

// Returns a copy, because framePoses is overwritten on each gather.
std::vector<AOutro::Pose> AOutro::collectPoses()
{
    return gatherPoses();
}

// Collects one pose per drawing step by routing the queue's draw into framePoses, then picks each
// pose's frame from its silhouette's cursor. For example, a cursor of 1.0 s with a frame time of
// 0.04 s gives frame 25: frame 5 for a looping animation of 20 frames, or frame 19 for the sitting
// rabbit.
const std::vector<AOutro::Pose>& AOutro::gatherPoses()
{
    std::vector<Pose>& poses = m_assets->framePoses;
    poses.clear();
    m_assets->poseSink = &poses;
    TimedCallbackQueue::global().draw();
    m_assets->poseSink = nullptr;
    for (Pose& pose : poses) {
        // Poses with an out-of-range silhouette, or with no loaded animation, keep the frame the
        // draw lambda left them.
        if (pose.silhouette < 0 || pose.silhouette > 8)
            continue;
        const XKShadowAnimationGroup* group = m_assets->silhouettes[pose.silhouette];
        const XKShadowAnimation* first = group != nullptr ? group->getShadowAnimation(0) : nullptr;
        if (first == nullptr || first->getFrameCount() <= 0)
            continue;
        // The floor of 0.001 s keeps the division finite when an animation reports a frame time of
        // zero.
        const float frameTime = std::max(first->getFrameTime(), 0.001f);
        const auto frame = static_cast<int32_t>(m_assets->cursorTime[pose.silhouette] / frameTime);
        // The sitting rabbit plays once and holds its last frame; the others loop.
        pose.frame = pose.silhouette == kRabbitSit ? std::min(frame, first->getFrameCount() - 1)
                                                   : frame % first->getFrameCount();
    }
    return poses;
}

// This is zero without the ending's own targets, and is read from other, whose role drawLayered
// brings back at the end of each frame.
uint32_t AOutro::getFigureTexture() const
{
    return m_assets->targetsMade ? m_assets->other->getColorTexture() : 0u;
}

// Fills the mesh renderer's batch with the posed silhouettes and, on request, five black
// icosahedra, then draws the batch with depth testing and back-face culling. Both are switched off
// again afterwards for the sprite and blend passes that follow.
void AOutro::drawMeshes(const std::vector<Pose>& poses, bool icosahedra)
{
    XKMeshRenderer* meshes = XKMeshRenderer::instance();
    if (meshes == nullptr)
        return;
    meshes->clear();
    for (const Pose& pose : poses) {
        // A negative frame or a fully transparent colour leaves the pose out of the batch.
        if (pose.frame < 0 || pose.color.a == 0)
            continue;
        XKShadowAnimationGroup* group = m_assets->silhouettes[pose.silhouette];
        group->setPose({pose.x, pose.y, pose.z}, pose.rotX, pose.rotY, pose.rotZ, pose.scale);
        group->drawFrame(*meshes, pose.frame, pose.color.packed());
    }
    if (icosahedra)
        for (int i = 0; i < 5; ++i) {
            // Each icosahedron is turned by i·π/8 around the first axis and by a fixed step per
            // index around the second, and all of them share the current spin.
            const glm::mat4 model = buildModelMatrix(glm::vec3(0.0f), static_cast<float>(i) * kPi / 8.0f,
                                                     static_cast<float>(i) * 0.4712389f, m_spin, kIcosphereScale);
            SpecialMesh::draw(m_assets->icosphere.get(), model, kBlack.packed());
        }
    clearDepth();
    setDepthTestLessEqual();
    enableBackFaceCulling();
    meshes->draw();
    disableCulling();
    disableDepthTest();
}

// Draws one frame through the post chain. First the ember layer with trails, then the figure layer
// on the ending's own targets, then eight mirrored wedges of the ember layer onto the screen
// framebuffer, and finally the icosahedra and the figure layer blended over them.
void AOutro::drawLayered(XKPostEffects& post, uint32_t screen)
{
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    // The ember layer: the previous frame blended back in (the trails), darkened,
    // the embers on top, softened and recoloured.
    XKRenderTarget* p = post.getCurrent();
    XKRenderTarget* q = post.getOther();
    post.blendPrevious(m_trailAlpha);
    p->bind();
    disableDepthTest();
    // The fade fill is clamped into the byte range. At the default ember fade of 90, each frame
    // darkens what the trail blend brought back.
    screenFill(Color(0, 0, 0, static_cast<uint8_t>(std::clamp(m_emberFade, 0.0f, 255.0f))), 1.0f);
    clearDepth();
    beginSprites();
    m_assets->embers.draw();
    endSprites();
    XKRenderTarget::unbind();
    post.blendInto(*p, *q, m_emberBlend, m_emberScale, m_emberScale);
    post.applyHueBlend(*p, *q, m_emberHue.packed(), m_emberHueBlend, m_emberSat, m_emberLum);

    // The figure layer on the ending's own targets.
    XKRenderTarget* a = m_assets->current;
    XKRenderTarget* b = m_assets->other;
    a->bind();
    disableDepthTest();
    screenFill(Color(0, 0, 0, static_cast<uint8_t>(std::clamp(m_figureFade, 0.0f, 255.0f))), 1.0f);
    drawMeshes(gatherPoses(), false);
    XKRenderTarget::unbind();
    // After this swap, current names b and other names a, until the second swap before the final
    // blend.
    std::swap(m_assets->current, m_assets->other);
    post.blendInto(*a, *b, m_figureBlend, m_figureScale, m_figureScale);
    post.applyHueBlend(*a, *b, m_figureHue.packed(), m_figureHueBlend, m_figureSat, m_figureLum);

    // The kaleidoscope: eight wedges of the ember layer around the centre.
    glBindFramebuffer(GL_FRAMEBUFFER, screen);
    glViewport(0, 0, g_windowWidth, g_windowHeight);
    clearColor(kBlack.packed());
    post.swapTargets();
    // k is the aspect ratio, so each wedge's y coordinates are stretched to keep its angle on a
    // non-square window; the max guards against a height of zero.
    const float k = w / std::max(h, 1.0f);
    for (int i = 0; i < 8; ++i) {
        // Wedge i is π/4 wide, centred at i·π/4 + π/2, and runs from radius 0.01 out to 1.4. The
        // odd wedges pass true, so neighbouring wedges alternate.
        const float l = static_cast<float>(i) * kPi / 4.0f + kPi / 2.0f;
        const float a1 = l - kPi / 8.0f;
        const float a2 = l + kPi / 8.0f;
        post.drawWarped({0.01f * std::cos(a1), 0.01f * k * std::sin(a1)}, {0.01f * std::cos(a2), 0.01f * k * std::sin(a2)},
                        {1.4f * std::cos(a1), 1.4f * k * std::sin(a1)}, {1.4f * std::cos(a2), 1.4f * k * std::sin(a2)},
                        i % 2 == 1);
    }
    // The icosahedra, then the figures laid over everything.
    drawMeshes({}, true);
    // Swapping back restores the roles the frame began with, so other is again b, the target
    // passed second to blendInto and applyHueBlend, and its texture is laid over the screen.
    std::swap(m_assets->current, m_assets->other);
    post.blendTextureByColor(m_assets->other->getColorTexture(), g_windowWidth, g_windowHeight);
}

void AOutro::draw()
{
    // A missing blitter means setup found no resource manager.
    if (getScreenBlitter() == nullptr)
        return; // no GL
    AFrontEndShell* shell = AFrontEndShell::instance();
    XKPostEffects* post = shell != nullptr ? shell->getPostEffects() : nullptr;
    if (post != nullptr && post->isReady() && m_assets->targetsMade) {
        // The layers bind their own targets; the screen is whatever the caller bound
        // (the window's framebuffer in play).
        GLint screen = 0;
        // The currently bound draw framebuffer is kept so that drawLayered can return to it after
        // binding its own targets.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screen);
        drawLayered(*post, static_cast<uint32_t>(screen));
    } else {
        // Without the engine's post chain: the embers and the figures straight onto
        // the screen.
        clearColorDepth(kBlack.packed());
        disableDepthTest();
        beginSprites();
        m_assets->embers.draw();
        endSprites();
        drawMeshes(gatherPoses(), true);
    }
    if (m_fadingOut)
        screenFill(Color(0, 0, 0, static_cast<uint8_t>(std::clamp(255.0f * m_fadeOut, 0.0f, 255.0f))), 1.0f);
}
