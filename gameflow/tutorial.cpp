// The tutorial's hints: waiting for the moment, fading in, pulsing until done, fading
// out; and their pictures by input device.
#include "gameflow/tutorial.h"

#include "core/window_size.h"
#include "gameflow/screen_draw.h"
#include "objects/game_object.h"
#include "render/image.h"
#include "render/image_entry.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kControllerImagesFolder = "data/gui/tutorial_PC";
constexpr const char* kSharedImagesFolder = "data/gui/tutorial_shared";
constexpr const char* kKeyboardImagesFolder = "data/gui/tutorial_keyboard";
constexpr float kInteractCheck = 0.2f;   // seconds between focus searches
constexpr float kAwayCheck = 0.1f;       // seconds between checks of the hinted object
constexpr float kAwayLimit = 0.3f;
constexpr float kInteractAfter = 15.0f;  // seconds since the start
constexpr float kRunAfter = 45.0f;
constexpr float kMapAfter = 70.0f;
constexpr float kWaitBetween = 25.0f;    // seconds of waiting before a hint may start
constexpr float kMapRetryWait = 15.0f;   // the map hint tries again 10 s later
constexpr float kRunKnown = 2.0f;        // running this long skips the run hint

} // namespace

// Members start from their in-class defaults: state off, hint interact, no target and no image
// sets.
ATutorial::ATutorial() = default;

ATutorial::~ATutorial()
{
    // Setting a null target releases the retained target. Each image set goes back to the resource
    // manager only if it was loaded and the manager still exists.
    setTarget(nullptr);
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        for (XKImageSet* set : {m_controllerImages, m_sharedImages, m_keyboardImages})
            if (set != nullptr)
                resources->releaseImageSet(set);
}

void ATutorial::setTarget(AGameObject* target)
{
    // The new target is retained before the old one is released, so setting the object that is
    // already the target never drops its last hold in between.
    if (target != nullptr)
        target->retain();
    if (m_target != nullptr)
        m_target->release(); // the segment owns its objects; this was one more holder
    m_target = target;
}

void ATutorial::setup()
{
    // Each set loads only while its pointer is null, so calling setup again takes no extra
    // references.
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        if (m_controllerImages == nullptr)
            m_controllerImages = resources->getImageSet(kControllerImagesFolder);
        if (m_sharedImages == nullptr)
            m_sharedImages = resources->getImageSet(kSharedImagesFolder);
        if (m_keyboardImages == nullptr)
            m_keyboardImages = resources->getImageSet(kKeyboardImagesFolder);
    }
    reset();
    m_hint = kHintInteract;
}

void ATutorial::reset()
{
    // The hint is left as it is, so callers such as the quick fade go back to waiting for the same
    // hint.
    m_state = kTutorialOff;
    m_stepTime = m_awayTime = m_checkTime = 0.0f;
    m_baseAlpha = m_baseTime = m_hintAlpha = m_hintTime = m_pulseAlpha = m_pulseTime = 0.0f;
    setTarget(nullptr);
    m_targetPos = glm::vec3(0.0f);
}

void ATutorial::start()
{
    reset();
    m_state = kTutorialWaiting;
    m_hint = kHintInteract;
    // Replacing the record with {true} makes it active and clears every flag and timer, so the
    // interact hint waits its full 15 s again.
    if (ATutorialRecord* record = m_world != nullptr ? m_world->getRecord() : nullptr)
        *record = ATutorialRecord{true};
}

void ATutorial::start(int32_t hint)
{
    start();
    // A saved hint outside 0..2 is clamped, for example 7 becomes the map hint.
    m_hint = std::clamp(hint, 0, 2);
    if (ATutorialRecord* record = m_world != nullptr ? m_world->getRecord() : nullptr) {
        // Resumed hints start late in the tutorial's time line, as if the earlier
        // hints had just been shown.
        if (m_hint == kHintRun)
            record->m_sinceStart = kInteractAfter;
        else if (m_hint == kHintMap)
            record->m_sinceStart = kRunAfter;
    }
}

void ATutorial::dropTarget()
{
    // Only a running tutorial that points at an object is affected; the hint goes back to waiting
    // and looks for a focus object in the new scene.
    if (m_state != kTutorialOff && m_target != nullptr) {
        reset();
        m_state = kTutorialWaiting;
    }
}

void ATutorial::checkCompletion(ATutorialRecord& record)
{
    // Completion counts only while the pictures pulse, so doing the action during a fade-in ends
    // nothing until the pulse starts.
    if (m_state != kTutorialPulseUp && m_state != kTutorialPulseDown)
        return;
    if (m_hint == kHintInteract) {
        if (record.m_actionDone)
            m_state = kTutorialDone;
    } else if (m_hint == kHintMap) {
        if (record.m_mapOpened)
            m_state = kTutorialDone;
    } else {
        const float r = record.m_running;
        if (r >= kTutorialRunDone) {
            m_state = kTutorialDone;
        } else if (r > 0.0f) {
            // The pictures stay up while the player runs.
            m_state = kTutorialPulseUp;
            // Setting pulse up at 0.25 s makes the switch in update turn it into pulse down at
            // full alpha in the same frame; checkCompletion runs first every frame, so while the
            // player keeps running the pulse stays at 1.
            m_pulseAlpha = 1.0f;
            m_pulseTime = 0.25f;
            m_hintAlpha = 1.0f;
            m_hintTime = 0.25f;
        }
    }
}

void ATutorial::checkLeftObject(float dt)
{
    // Only the fade-in and pulse states (0 to 4) of the interact hint watch the hinted object.
    if (m_state > kTutorialPulseDown || m_hint != kHintInteract)
        return;
    m_checkTime += dt;
    // The object is checked about every 0.1 s rather than every frame.
    if (m_checkTime <= kAwayCheck)
        return;
    m_checkTime = 0.0f;
    if (!m_world->isAvatarInSegment())
        return;
    // Height is compared separately from the ground distance: a target 200 units away on the
    // ground but 150 above the avatar counts as away, since 150 > 100.
    bool away = m_target == nullptr || (m_target->m_flags & kObjectFlagRemoved) != 0;
    if (!away) {
        const glm::vec3 avatar = m_world->getAvatarPosition();
        const glm::vec3 target = m_target->getPosition();
        const float dx = target.x - avatar.x;
        const float dy = target.y - avatar.y;
        const float dz = target.z - avatar.z;
        away = std::sqrt(dx * dx + dy * dy) > kTutorialAwayDistance || dz > kTutorialAwayHeight
               || dz < -kTutorialAwayHeight;
    }
    if (!away)
        return;
    // Each check that finds the avatar away adds only that frame's dt, not the time since the last
    // check.
    m_awayTime += dt;
    if (m_awayTime > kAwayLimit) {
        m_state = kTutorialQuickFade;
        m_baseTime = m_hintTime = m_pulseTime = m_awayTime = 0.0f;
        if (m_target != nullptr) {
            // The last position is kept so draw can still place the fading pictures where the
            // object was.
            m_targetPos = m_target->getPosition();
            setTarget(nullptr);
        }
    }
}

void ATutorial::updateWaiting(float dt, ATutorialRecord& record)
{
    switch (m_hint) {
    case kHintInteract:
        m_checkTime += dt;
        if (m_checkTime > kInteractCheck) {
            m_checkTime = 0.0f;
            // A player who has already acted skips the interact hint and waits for the run hint.
            if (record.m_actionCount >= 1) {
                m_hint = kHintRun;
            } else if (record.m_sinceStart > kInteractAfter && m_world->isAvatarInSegment()) {
                if (AGameObject* focus = m_world->findFocusObject()) {
                    setTarget(focus);
                    m_state = kTutorialFadeInBase;
                }
            }
        }
        break;
    case kHintRun:
        // A player who has already run longer than 2 s skips the run hint.
        if (record.m_running > kRunKnown) {
            m_hint = kHintMap;
            break;
        }
        m_stepTime += dt;
        // The run hint starts only within the first 1 to 5 s after an avatar reset, 45 s into the
        // tutorial, after 25 s of waiting, and with open ground around the avatar.
        if (record.m_sinceReset > 1.0f && record.m_sinceReset < 5.0f && record.m_sinceStart > kRunAfter
            && m_stepTime > kWaitBetween && m_world->isAvatarInSegment() && m_world->hasRoomToRun())
            m_state = kTutorialFadeInBase;
        break;
    default:
        // Opening the map while waiting ends the whole tutorial and stops the avatar's record.
        if (record.m_mapOpened) {
            m_state = kTutorialOff;
            record.m_active = false;
            break;
        }
        m_stepTime += dt;
        if (record.m_sinceReset > 1.0f && record.m_sinceReset < 5.0f && record.m_sinceStart > kMapAfter
            && m_stepTime > kWaitBetween && m_world->isAvatarInSegment()) {
            // In a blocked scene the wait restarts from 15 s instead of 0.
            if ((m_world->getSegmentFlags() & kTutorialMapBlockingSceneFlags) != 0)
                m_stepTime = kMapRetryWait;
            else
                m_state = kTutorialFadeInBase;
        }
        break;
    }
}

void ATutorial::updateFadeOut(float dt)
{
    m_hintTime += dt;
    // The hint pictures fade over 0.35 s at once; base and pulse start 0.2 s later, so the whole
    // fade takes at least 0.55 s.
    m_hintAlpha = std::max(1.0f - m_hintTime / 0.35f, 0.0f);
    const bool hintDone = m_hintTime >= 0.35f;
    m_stepTime += dt;
    bool baseDone = false;
    if (m_stepTime >= 0.2f) {
        m_baseTime += dt;
        m_baseAlpha = std::max(1.0f - m_baseTime / 0.35f, 0.0f);
        baseDone = m_baseTime >= 0.35f;
        m_pulseTime += dt;
        m_pulseAlpha = std::max(1.0f - m_pulseTime / 0.35f, 0.0f);
    }
    if (!hintDone || !baseDone)
        return;
    const int32_t finished = m_hint;
    // The finished hint is saved before reset, which turns the tutorial off and clears every
    // timer; hints then follow interact, run, map.
    reset();
    if (finished == kHintInteract) {
        m_hint = kHintRun;
        m_state = kTutorialWaiting;
    } else if (finished == kHintRun) {
        m_hint = kHintMap;
        m_state = kTutorialWaiting;
    }
    // After the map hint the tutorial is over (reset left it off).
}

void ATutorial::update(float dt)
{
    if (m_world == nullptr || m_state == kTutorialOff)
        return;
    ATutorialRecord* record = m_world->getRecord();
    if (record == nullptr)
        return;
    // Completion and the away check run before the state switch, so a state they set is acted on
    // in this same frame.
    checkCompletion(*record);
    checkLeftObject(dt);
    switch (m_state) {
    case kTutorialFadeInBase:
        m_baseTime += dt;
        // With dt 0.1 the base alpha goes 0.29, 0.57, 0.86, and at 0.4 s it is clamped to 1.
        m_baseAlpha = m_baseTime / 0.35f;
        if (m_baseTime >= 0.35f) {
            m_baseAlpha = 1.0f;
            m_baseTime = 0.0f;
            m_state = kTutorialPause;
            m_stepTime = 0.0f;
        }
        break;
    case kTutorialPause:
        m_stepTime += dt;
        if (m_stepTime >= 0.1f) {
            m_state = kTutorialFadeInHint;
            m_stepTime = 0.0f;
        }
        break;
    case kTutorialFadeInHint:
        m_hintTime += dt;
        // 5 × 0.2 s reaches 1, so the hint fades in over 0.2 s; the pulse rises in 0.25 s (4×) and
        // falls in 0.75 s.
        m_hintAlpha = 5.0f * m_hintTime;
        if (m_hintTime >= 0.2f) {
            m_hintAlpha = 1.0f;
            m_hintTime = 0.0f;
            m_state = kTutorialPulseUp;
        }
        break;
    case kTutorialPulseUp:
        m_pulseTime += dt;
        m_pulseAlpha = 4.0f * m_pulseTime;
        if (m_pulseTime >= 0.25f) {
            m_pulseAlpha = 1.0f;
            m_pulseTime = 0.0f;
            m_state = kTutorialPulseDown;
        }
        break;
    case kTutorialPulseDown:
        m_pulseTime += dt;
        m_pulseAlpha = 1.0f - m_pulseTime / 0.75f;
        if (m_pulseTime >= 0.75f) {
            m_pulseAlpha = 0.0f;
            m_pulseTime = 0.0f;
            m_state = kTutorialPulseUp;
        }
        break;
    case kTutorialDone:
        // The pulse picture is held at full alpha for 0.3 s before the fade out.
        m_pulseAlpha = 1.0f;
        m_pulseTime = 0.0f;
        m_state = kTutorialDoneHold;
        break;
    case kTutorialDoneHold:
        m_stepTime += dt;
        if (m_stepTime > 0.3f) {
            m_state = kTutorialFadeOut;
            m_stepTime = 0.0f;
        }
        break;
    case kTutorialFadeOut:
        updateFadeOut(dt);
        break;
    case kTutorialQuickFade:
        // Every layer fades at the same rate from wherever it is, so a full picture vanishes in
        // 0.15 s.
        m_baseAlpha = std::max(m_baseAlpha - dt / 0.15f, 0.0f);
        m_hintAlpha = std::max(m_hintAlpha - dt / 0.15f, 0.0f);
        m_pulseAlpha = std::max(m_pulseAlpha - dt / 0.15f, 0.0f);
        if (m_baseAlpha == 0.0f && m_hintAlpha == 0.0f && m_pulseAlpha == 0.0f) {
            reset();
            m_state = kTutorialWaiting;
        }
        break;
    case kTutorialWaiting:
        updateWaiting(dt, *record);
        break;
    default:
        break;
    }
}

void ATutorial::drawPicture(XKImageSet* set, int32_t index, float x, float y, float c, float depthOffset,
                            float alpha) const
{
    // Empty sets, invisible pictures and indices past the set draw nothing.
    if (set == nullptr || alpha <= 0.0f || index < 0 || index >= set->getImageCount())
        return;
    const XKImageEntry& entry = set->getEntries()[static_cast<size_t>(index)];
    const XKImage* image = entry.getImage();
    if (image == nullptr)
        return;
    // Alpha maps to a byte, for example 0.5 gives 127.
    const Color color(255, 255, 255, static_cast<uint8_t>(std::clamp(255.0f * alpha, 0.0f, 255.0f)));
    // y counts up from the bottom of the window and is flipped to the image's top-down position.
    image->draw({x, static_cast<float>(g_windowHeight) - y}, entry.angle, c * entry.scale,
                c * entry.depthOffset + depthOffset, color.packed());
}

void ATutorial::draw()
{
    // Waiting and off states are both at least kTutorialWaiting, so only visible states draw, and
    // nothing is drawn over the world map.
    if (m_world == nullptr || m_state >= kTutorialWaiting || m_world->isWorldMapShown())
        return;
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const bool controller = m_world->usesController();
    // The scale follows window width, for example 1440 px gives 0.5; keyboard pictures are never
    // smaller than 0.75.
    float c = w / 2880.0f;
    if (!controller)
        c = std::max(c, 0.75f);
    float x = w / 2.0f;
    float y = h / 2.0f + 300.0f * c;
    if (m_hint == kHintInteract) {
        const glm::vec3 position = m_target != nullptr ? m_target->getPosition() : m_targetPos;
        const glm::vec4 clip = m_world->projectToClip(position);
        if (clip.w == 0.0f)
            return;
        // The clip position is divided by w into the -1..1 range and then turned into pixels: on a
        // 1920 px window, clip.x/clip.w = 0.5 gives x = 1440.
        x = w / 2.0f + (w / 2.0f) * clip.x / clip.w;
        y = h / 2.0f + (h / 2.0f) * clip.y / clip.w + 150.0f * c;
    }
    beginSprites();
    if (controller) {
        // Depth offsets 0, 0.1 and 0.2 stack the base, pulse and hint layers; the shared set keeps
        // pulse pictures four entries after the hint pictures.
        drawPicture(m_controllerImages, 0, x, y, c, 0.0f, m_baseAlpha);
        drawPicture(m_sharedImages, m_hint + 4, x, y, c, 0.1f, m_pulseAlpha);
        drawPicture(m_sharedImages, m_hint, x, y, c, 0.2f, m_hintAlpha);
    } else {
        // In the keyboard set, indices 0..2 are the base pictures by hint and 3..5 are the pulse
        // pictures.
        drawPicture(m_keyboardImages, m_hint, x, y, c, 0.0f, m_baseAlpha);
        drawPicture(m_keyboardImages, m_hint + 3, x, y, c, 0.1f, m_pulseAlpha);
    }
    endSprites();
}
