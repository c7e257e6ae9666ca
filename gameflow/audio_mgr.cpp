// The audio manager (see audio_mgr.h).
#include "gameflow/audio_mgr.h"

#include "core/paths.h"
#include "core/random.h"
#include "gameflow/audio_surroundings.h"
#include "gameflow/game_flow.h"
#include "objects/avatar.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// Built event paths are assembled in the reused m_eventPath string; this reserve covers the usual
// path lengths up front.
constexpr size_t kEventPathCapacity = 128; // bytes reserved for built event paths

// Ramp rates, per second.
constexpr float kIntensityDownRate = 0.1f;
// Used instead of kIntensityDownRate while the track is kTrackVisionWolf. Intensity then falls
// from 1 to 0 in 2 seconds rather than 10.
constexpr float kIntensityDownRateVisionWolf = 0.5f; // while Track is 13
// Intensity rises at 0.4 per second. For example, from 0 with dt 0.5 it reaches 0.2, and it needs
// 2.5 seconds to reach 1.
constexpr float kIntensityUpRate = 0.4f;
constexpr float kEffectRate = 0.4f;
constexpr float kWindDownRate = 0.3f;
constexpr float kWindUpRate = 0.6f;

// Reaches of the surroundings scan, world units.
constexpr float kStorytellerKeepReach = 2000.0f;
// The reach for entering the storyteller track is half the keep reach above. Once that track
// plays, it holds until no storyteller is within 2000, so it does not flip back and forth at the
// edge.
constexpr float kStorytellerReach = 1000.0f;
constexpr float kSphereReach = 1400.0f;
constexpr float kGateReach = 1000.0f;
constexpr float kAnimalReach = 3000.0f;
constexpr float kAnimalCloseReach = 1250.0f;
constexpr float kBeesCloseReach = 500.0f;
constexpr float kBeesNearReach = 1000.0f;
constexpr float kDeerReach = 1000.0f;

// In a scene whose name contains this text, the pattern-ghost sound is never played.
constexpr const char* kNoGhostScene = "01_normal_multiplecavechoice";

float clampVolume(float volume)
{
    // A NaN volume becomes 0, and anything else is clamped into 0..1. For example, 1.5 gives 1 and
    // -0.2 gives 0.
    return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// "Subtrack" of the storyteller track from the storyteller's ambience code.
float subtrackForAmbience(int32_t code)
{
    // Maps ambience codes to subtrack values: 2 and 33 give 1, 3 and 34 give 0, 4 gives 2, and
    // every other code gives 3.
    switch (code) {
    case 2:
    case 33: return 1.0f;
    case 3:
    case 34: return 0.0f;
    case 4: return 2.0f;
    default: return 3.0f;
    }
}

} // namespace

std::string XKAudioMgr::manifestPath()
{
    return getDataRoot() + "/" + kAudioFolder + kAudioManifestFile;
}

// The backend may be null. Every method that reaches the sound system checks m_backend first, so a
// manager without one stays silent.
XKAudioMgr::XKAudioMgr(std::unique_ptr<XKAudioBackend> backend)
    : m_backend(std::move(backend))
{
    m_keptInstances.reserve(kKeptInstanceCapacity);
    m_eventPath.reserve(kEventPathCapacity);
    resetMusicState();
    if (!m_backend)
        return;
    // The manifest load is only requested here. update() polls isLoaded() and starts the music
    // once it reports true.
    m_backend->load(manifestPath());
    m_backend->setListener(glm::vec3(0.0f));
}

XKAudioMgr::~XKAudioMgr()
{
    release();
}

void XKAudioMgr::attach(AAvatar* avatar, AGameFlow* gameFlow)
{
    m_avatar = avatar;
    m_gameFlow = gameFlow;
}

// Restores every music and scan variable to its start value. It touches neither the music instance
// nor the backend.
void XKAudioMgr::resetMusicState()
{
    m_sfxFactor = kDefaultSfxFactor;
    m_musicFactor = kDefaultMusicFactor;
    m_intensity = m_intensityTarget = 0.0f;
    m_effect = m_effectTarget = 0.0f;
    m_wind = m_windTarget = 0.0f;
    m_patternGhostPlayed = false;
    m_altAnimalTracks = false;
    m_reverbOn = false;
    m_altAmbient = false;
    m_scanSuspended = false;
    // With the counter at 2, the first nextPathfinderSoundName call wraps it to 0 and returns
    // "pathfinder".
    m_pathfinderCounter = 2;
    m_track = kNoTrack;
    m_ambientTrack = kTrackAmbientA;
    // The low two random bits give 0..3, so the first countdown is 3 to 6 scene entries.
    m_ambientCountdown = static_cast<int32_t>(randomUInt32() & 3u) + 3;
    m_scanTimer = 0.0f;
    m_sceneName.clear();
    m_deerCount = 0;
    // Starting from kNoHeight lets the first height seen pass the kEffectHeightStep check in
    // updateEffectFromHeight.
    m_lastHeight = kNoHeight;
    m_windRequest = 0;
}

void XKAudioMgr::release()
{
    if (!m_backend)
        return;
    // Music is stopped and kept instances forgotten before unload and shutdown. Resetting
    // m_backend then makes a second release, such as the destructor's, return at once.
    stopMusic();
    m_keptInstances.clear(); // the sound system frees them with its events
    m_backend->unload();
    m_backend->shutdown();
    m_backend.reset();
}

// [SECTION] Update

void XKAudioMgr::update(float dt)
{
    if (!m_backend)
        return;
    // Runs once, when the backend first reports the manifest loaded. It starts the music, then
    // applies a main-menu request that postMusicEvent deferred while events were not yet loaded.
    if (!m_eventsLoaded && m_backend->isLoaded()) {
        m_eventsLoaded = true;
        startMusic();
        if (m_mainMenuPending) {
            m_mainMenuPending = false;
            setTrack(kTrackMainMenu);
        }
    }
    // startMusic only creates the instance. The instance is started once the backend reports it
    // ready, after its track is set to kTrackCalm.
    if (m_musicStartPending && m_backend->isReady(m_musicInstance)) {
        m_musicStartPending = false;
        setTrack(kTrackCalm);
        m_backend->start(m_musicInstance);
    }
    // While the world is not drawn the loader may be replacing the avatar's scene
    // (a world reset detaches the avatar on the loader thread): the listener keeps
    // its place until the world is back.
    const bool worldDrawn = m_gameFlow == nullptr || m_gameFlow->isWorldDrawn();
    // The listener and the height-driven effect follow the avatar only while the world is drawn. A
    // null m_gameFlow counts as drawn.
    if (m_avatar != nullptr && worldDrawn) {
        const glm::vec3& position = m_avatar->getPosition();
        setListener(glm::vec2(position.x, position.y), m_avatar->getZ());
        updateEffectFromHeight(m_avatar->getZ());
    }
    // The backend is updated every frame, but wind, the surroundings scan and the parameter ramps
    // wait for the drawn world.
    m_backend->update(dt);
    if (!worldDrawn)
        return;

    // The highest level requested this frame picks the wind target: 0 gives 0, 1 gives 0.5 and 2
    // gives 1, while other values leave the target alone. The request then resets to 0, so callers
    // must ask every frame to keep the wind up.
    switch (m_windRequest) {
    case 0: m_windTarget = 0.0f; break;
    case 1: m_windTarget = 0.5f; break;
    case 2: m_windTarget = 1.0f; break;
    default: break;
    }
    m_windRequest = 0;
    tickMusicScan(dt);
    if (m_musicInstance != kNoSoundInstance) {
        const float intensityDown = m_track == kTrackVisionWolf ? kIntensityDownRateVisionWolf : kIntensityDownRate;
        rampMusicParameter(m_intensity, m_intensityTarget, intensityDown, kIntensityUpRate, dt, m_intensityParameter);
        rampMusicParameter(m_effect, m_effectTarget, kEffectRate, kEffectRate, dt, m_effectParameter);
        rampMusicParameter(m_wind, m_windTarget, kWindDownRate, kWindUpRate, dt, m_windParameter);
    }
}

void XKAudioMgr::rampMusicParameter(float& current, float target, float down, float up, float dt,
    XKSoundParameterId parameter)
{
    if (current == target)
        return;
    current = target > current ? std::min(current + up * dt, target) : std::max(current - down * dt, target);
    if (parameter != kNoSoundParameter)
        m_backend->setParameter(m_musicInstance, parameter, current);
}

// [SECTION] Sound effects

void XKAudioMgr::playSfx(std::string_view name, float volume, glm::vec2 position, bool threeDimensional, float height)
{
    if (!m_backend)
        return;
    // The event path is the SFX prefix plus the name. An unknown name plays nothing.
    m_eventPath.assign(kSfxEventPrefix).append(name);
    const XKSoundEventId event = m_backend->findEvent(m_eventPath);
    if (event == kNoSoundEvent)
        return;
    const glm::vec3 where(position.x / kAudioPlaneUnits, position.y / kAudioPlaneUnits, height / kAudioHeightUnits);
    const float finalVolume = volume * m_sfxFactor * m_sfxVolume;
    const bool oneShot = m_backend->isOneShot(event);
    // A one-shot gets a new instance on every call. A looping event gets one only when none exists
    // yet, and that instance is kept so stopLoopingSfx and applyLoopingSfxVolume can reach it
    // later.
    if (m_backend->getInstanceCount(event) == 0 || oneShot) {
        const XKSoundInstanceId instance = m_backend->createInstance(event);
        if (instance == kNoSoundInstance)
            return;
        if (threeDimensional)
            m_backend->set3DPosition(instance, where);
        // The reverb send follows the SFX volume setting and is set only while reverb is on and
        // the event has a "Reverb" parameter.
        if (m_reverbOn) {
            const XKSoundParameterId reverb = m_backend->findParameter(instance, "Reverb");
            if (reverb != kNoSoundParameter)
                m_backend->setParameter(instance, reverb, m_sfxVolume * kReverbPerSfxVolume);
        }
        m_backend->setVolume(instance, finalVolume);
        m_backend->start(instance);
        if (oneShot)
            m_backend->release(instance); // freed by the sound system when it ends
        else
            m_keptInstances.push_back(instance);
        return;
    }
    // A looping sound plays once: the instance that exists is moved or restarted.
    const XKSoundInstanceId instance = m_backend->getFirstInstance(event);
    if (instance == kNoSoundInstance)
        return;
    // For a 3-D loop, the existing instance is restarted at the new volume if it has stopped, then
    // moved to the new position. A 2-D loop that is sustaining gets its sustain cue triggered,
    // which ends its loop.
    if (threeDimensional) {
        if (m_backend->isValid(instance)) {
            const XKSoundPlayback state = m_backend->getPlaybackState(instance);
            if (state != XKSoundPlayback::kPlaying && state != XKSoundPlayback::kStarting) {
                m_backend->setVolume(instance, finalVolume);
                m_backend->start(instance);
            }
        }
        m_backend->set3DPosition(instance, where);
    } else if (m_backend->hasSustainCue(event)
               && m_backend->getPlaybackState(instance) == XKSoundPlayback::kSustaining) {
        m_backend->triggerCue(instance);
    }
}

void XKAudioMgr::playSfxAt(std::string_view name, float volume, glm::vec2 position, float height, bool useAvatarHeight)
{
    if (m_track == kTrackCredits)
        return;
    // With useAvatarHeight, the avatar's height replaces the given one when an avatar is attached.
    const float at = useAvatarHeight && m_avatar != nullptr ? m_avatar->getZ() : height;
    playSfx(name, volume, position, true, at);
}

// Plays at the listener with no position. During the credits track, nothing is played.
void XKAudioMgr::playSfx2D(std::string_view name, float volume)
{
    if (m_track == kTrackCredits)
        return;
    playSfx(name, volume, glm::vec2(0.0f), false, 0.0f);
}

void XKAudioMgr::stopSfx(std::string_view name)
{
    if (!m_backend)
        return;
    m_eventPath.assign(kSfxEventPrefix).append(name);
    const XKSoundEventId event = m_backend->findEvent(m_eventPath);
    if (event == kNoSoundEvent)
        return;
    // Only the first instance of the event is stopped; it is not released here.
    const XKSoundInstanceId instance = m_backend->getFirstInstance(event);
    if (instance != kNoSoundInstance)
        m_backend->stop(instance);
}

void XKAudioMgr::stopLoopingSfx()
{
    if (m_backend) {
        // Each kept looping instance is stopped and released. The list is cleared even without a
        // backend.
        for (XKSoundInstanceId instance : m_keptInstances) {
            m_backend->stop(instance);
            m_backend->release(instance);
        }
    }
    m_keptInstances.clear();
}

const char* XKAudioMgr::nextPathfinderSoundName()
{
    // Cycles 0, 1, 2, giving "pathfinder", "pathfinderB" and "pathfinderC" in turn.
    m_pathfinderCounter = (m_pathfinderCounter + 1) % 3;
    switch (m_pathfinderCounter) {
    case 1: return "pathfinderB";
    case 2: return "pathfinderC";
    default: return "pathfinder";
    }
}

// [SECTION] Music

void XKAudioMgr::startMusic()
{
    // Does nothing while a valid music instance exists. Otherwise it clears any stale one before
    // creating a new instance.
    if (!m_backend || (m_musicInstance != kNoSoundInstance && m_backend->isValid(m_musicInstance)))
        return;
    stopMusic();
    const XKSoundEventId event = m_backend->findEvent(kMusicEventPath);
    if (event == kNoSoundEvent)
        return;
    const XKSoundInstanceId instance = m_backend->createInstance(event);
    if (instance == kNoSoundInstance)
        return;
    m_musicInstance = instance;
    m_backend->setVolume(instance, m_musicFactor * m_musicVolume);
    // Each parameter handle may come back as kNoSoundParameter. Later code skips setting any
    // parameter that was not found.
    m_intensityParameter = m_backend->findParameter(instance, "Intensity");
    m_effectParameter = m_backend->findParameter(instance, "Effect");
    m_trackParameter = m_backend->findParameter(instance, "Track");
    m_subtrackParameter = m_backend->findParameter(instance, "Subtrack");
    m_windParameter = m_backend->findParameter(instance, "Wind");
    // Actual playback begins in update() once the backend reports the instance ready.
    m_musicStartPending = true;
}

void XKAudioMgr::stopMusic()
{
    if (m_backend && m_musicInstance != kNoSoundInstance && m_backend->isValid(m_musicInstance)) {
        m_backend->stop(m_musicInstance);
        m_backend->release(m_musicInstance);
    }
    // State is cleared even when the instance was already invalid, so later calls see no music.
    m_musicInstance = kNoSoundInstance;
    m_intensityParameter = m_effectParameter = m_trackParameter = kNoSoundParameter;
    m_subtrackParameter = m_windParameter = kNoSoundParameter;
    m_musicStartPending = false;
}

void XKAudioMgr::setTrack(uint32_t value)
{
    // Ignored when there is no music, when the track is unchanged or when kNoTrack is asked for.
    // Every real change drops the intensity target to 0, so the new track ramps in from its base
    // layer.
    if (m_musicInstance == kNoSoundInstance || value == m_track || value == kNoTrack)
        return;
    m_track = value;
    m_intensityTarget = 0.0f;
    if (m_trackParameter != kNoSoundParameter)
        m_backend->setParameter(m_musicInstance, m_trackParameter, static_cast<float>(value));
}

void XKAudioMgr::setIntensityTarget(float value)
{
    // While the calm track plays, only a target of 0 or below is accepted. NaN becomes 0 and other
    // values are clamped into 0..1.
    if (m_musicInstance == kNoSoundInstance || (value > 0.0f && m_track == kTrackCalm))
        return;
    m_intensityTarget = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

void XKAudioMgr::setEffectTarget(float value)
{
    if (m_musicInstance != kNoSoundInstance)
        m_effectTarget = value;
}

void XKAudioMgr::requestWind(uint32_t level)
{
    // Keeps the highest level asked for since the last drawn frame. update() reads it and then
    // resets it.
    m_windRequest = std::max(m_windRequest, level);
}

void XKAudioMgr::postMusicEvent(uint32_t code, std::string_view sceneName)
{
    const bool music = m_musicInstance != kNoSoundInstance;
    switch (static_cast<AMusicEvent>(code)) {
    case AMusicEvent::kSceneEntered:
        // Entering a scene from the main menu switches to the calm track.
        if (m_track == kTrackMainMenu && music)
            setTrack(kTrackCalm);
        if (m_backend)
            stopSfx("pathfinder");
        m_sceneName.assign(sceneName);
        m_patternGhostPlayed = false;
        m_altAnimalTracks = randomBool();
        // Vision scenes set their track directly. Otherwise the alternate ambient track is chosen
        // when that mode is on. Otherwise the countdown drops by one per scene, and at zero the
        // other ambient track is picked and the countdown restarts.
        if (contains(m_sceneName, "vision_wolf")) {
            setTrack(kTrackVisionWolf);
        } else if (contains(m_sceneName, "vision")) {
            setTrack(kTrackCalm);
        } else if (m_altAmbient) {
            m_ambientTrack = kTrackAltAmbient; // applied by the next scan
        } else if (m_ambientCountdown != 0 && m_ambientTrack != kTrackAltAmbient && m_track != kTrackVisionWolf
                   && m_track != kTrackCredits) {
            --m_ambientCountdown;
        } else {
            pickAmbientTrack();
            m_ambientCountdown = static_cast<int32_t>(randomIntRange(3, 6));
        }
        m_intensityTarget = 0.0f;
        // Adding kForcedScanTick to the scan timer lets the surroundings scan run right away, when
        // that pushes the timer past kMusicScanInterval.
        tickMusicScan(kForcedScanTick);
        break;
    case AMusicEvent::kStopLoopingSounds: stopLoopingSfx(); break;
    case AMusicEvent::kReverbOn: m_reverbOn = true; break;
    case AMusicEvent::kReverbOff: m_reverbOn = false; break;
    case AMusicEvent::kAltAmbientOn: m_altAmbient = true; break;
    case AMusicEvent::kAltAmbientOff: m_altAmbient = false; break;
    case AMusicEvent::kRespawned:
        m_scanSuspended = false;
        stopLoopingSfx();
        if (contains(m_sceneName, "vision_wolf"))
            setTrack(kTrackVisionWolf);
        break;
    case AMusicEvent::kAvatarDied:
        if (m_track != kTrackCredits && music) {
            m_intensityTarget = 0.0f;
            setTrack(kTrackCalm);
        }
        // The surroundings scan stays off after death until kRespawned turns it back on.
        m_scanSuspended = true;
        break;
    case AMusicEvent::kIntensityFull: setIntensityTarget(1.0f); break;
    case AMusicEvent::kRideStarted: setTrack(kTrackRide); break;
    case AMusicEvent::kDeerCalm:
        m_intensityTarget = 0.0f;
        if (m_track != kTrackStoryteller) {
            setTrack(m_ambientTrack);
            tickMusicScan(kForcedScanTick);
        }
        break;
    case AMusicEvent::kWolfAttack:
        // On the vision-wolf track, a wolf attack raises intensity to at least 0.5 and stops
        // there. On other tracks it falls through to the full-intensity case below.
        if (m_track == kTrackVisionWolf) {
            if (music)
                m_intensityTarget = std::max(m_intensityTarget, 0.5f);
            break;
        }
        [[fallthrough]];
    case AMusicEvent::kSnakeAttack:
    case AMusicEvent::kBeesAttack:
        if (m_track != kTrackRide && m_track != kTrackCalm && music)
            m_intensityTarget = 1.0f;
        break;
    case AMusicEvent::kBeesNear:
        if (m_track != kTrackRide && m_track != kTrackCalm && music)
            m_intensityTarget = std::max(m_intensityTarget, 0.25f);
        break;
    case AMusicEvent::kBossFight:
        if (music && m_track != kTrackCalm)
            m_intensityTarget = 1.0f;
        break;
    case AMusicEvent::kBossCalm:
        if (music)
            m_intensityTarget = 0.0f;
        break;
    case AMusicEvent::kMainMenu:
        // Before the manifest is loaded there is no music instance, so the request is stored and
        // update() applies it later.
        if (m_eventsLoaded)
            setTrack(kTrackMainMenu);
        else
            m_mainMenuPending = true;
        break;
    case AMusicEvent::kCreditsEntered: setTrack(kTrackCredits); break;
    case AMusicEvent::kCreditsLeft: setTrack(kTrackCalm); break;
    default: break; // other codes are not music events
    }
}

// [SECTION] Volumes and listener

void XKAudioMgr::setMusicVolume(float volume)
{
    // Stored clamped. The instance gets this setting times m_musicFactor.
    m_musicVolume = clampVolume(volume);
    applyMusicVolume();
}

void XKAudioMgr::setSfxVolume(float volume)
{
    m_sfxVolume = clampVolume(volume);
    applyLoopingSfxVolume();
}

// Sets each kept looping instance to m_sfxFactor times the SFX setting.
void XKAudioMgr::applyLoopingSfxVolume()
{
    if (!m_backend)
        return;
    for (XKSoundInstanceId instance : m_keptInstances)
        m_backend->setVolume(instance, m_sfxFactor * m_sfxVolume);
}

void XKAudioMgr::applyMusicVolume()
{
    if (m_backend && m_musicInstance != kNoSoundInstance)
        m_backend->setVolume(m_musicInstance, m_musicVolume * m_musicFactor);
}

void XKAudioMgr::setListener(glm::vec2 position, float height)
{
    // Plane coordinates are divided by kAudioPlaneUnits and height by kAudioHeightUnits. playSfx
    // uses the same units for positions.
    m_listenerX = position.x / kAudioPlaneUnits;
    m_listenerY = position.y / kAudioPlaneUnits;
    if (m_backend)
        m_backend->setListener(glm::vec3(m_listenerX, m_listenerY, height / kAudioHeightUnits));
}

void XKAudioMgr::updateEffectFromHeight(float height)
{
    // Nothing changes until the height has moved more than kEffectHeightStep from the last
    // accepted height, or when the segment's ground range is kEffectMinGroundRange or less.
    if (m_avatar == nullptr || std::fabs(m_lastHeight - height) <= kEffectHeightStep)
        return;
    const AWorldSegment* segment = m_avatar->getSegment();
    if (segment == nullptr)
        return;
    const float range = segment->m_highestGroundHeight - segment->m_lowestGroundHeight;
    if (range <= kEffectMinGroundRange)
        return;
    m_lastHeight = height;
    // The effect target is the height's share of the segment's ground range. For example, with
    // lowest ground 100, highest 500 and height 300, the target is 0.5.
    if (m_musicInstance != kNoSoundInstance)
        m_effectTarget = (height - segment->m_lowestGroundHeight) / std::fabs(range);
}

// [SECTION] Surroundings scan

void XKAudioMgr::tickMusicScan(float dt)
{
    // While suspended, the timer does not advance either.
    if (m_scanSuspended)
        return;
    m_scanTimer += dt;
    if (m_scanTimer <= kMusicScanInterval)
        return;
    // After each scan, the timer restarts at a random 0 to 0.1 seconds instead of 0.
    m_scanTimer = randomFloatRange(0.0f, 0.1f);
    if (m_avatar == nullptr || m_avatar->getSegment() == nullptr)
        return;
    const glm::vec3& position = m_avatar->getPosition();
    updateMusicFromSurroundings(ASegmentMusicSurroundings(*m_avatar->getSegment()), glm::vec2(position.x, position.y));
}

void XKAudioMgr::pickAmbientTrack()
{
    // Alternates between ambient A and B. From any other value it picks one at random, then
    // applies the choice as the track.
    if (m_ambientTrack == kTrackAmbientA)
        m_ambientTrack = kTrackAmbientB;
    else if (m_ambientTrack == kTrackAmbientB)
        m_ambientTrack = kTrackAmbientA;
    else
        m_ambientTrack = randomBool() ? kTrackAmbientA : kTrackAmbientB;
    setTrack(m_ambientTrack);
}

void XKAudioMgr::updateMusicFromSurroundings(const AMusicSurroundings& surroundings, glm::vec2 position)
{
    const bool music = m_musicInstance != kNoSoundInstance;
    const bool quietTrack = m_track == kTrackCredits || m_track == kTrackMainMenu;
    // The pattern ghost sounds at most once per scene entry. On the credits or main-menu track it
    // is marked played without a sound.
    if (!m_patternGhostPlayed && !contains(m_sceneName, kNoGhostScene) && surroundings.isUnsolvedPatternNear(position)) {
        if (!quietTrack)
            playSfx("pattern_ghost", 1.0f, glm::vec2(0.0f), false, 0.0f);
        m_patternGhostPlayed = true;
    }
    // While the storyteller track plays, the scan only checks whether a storyteller is still
    // within the keep reach. If none is, it returns to the ambient track.
    if (m_track == kTrackStoryteller) {
        if (!surroundings.hasObjectOfType(position, kStorytellerKeepReach, kMusicTypeStoryteller))
            setTrack(m_ambientTrack);
        return;
    }
    if (quietTrack)
        return;
    int32_t ambience = 0;
    if (surroundings.findRestingStoryteller(position, kStorytellerReach, ambience)) {
        setTrack(kTrackStoryteller);
        if (music && m_subtrackParameter != kNoSoundParameter)
            m_backend->setParameter(m_musicInstance, m_subtrackParameter, subtrackForAmbience(ambience));
        return;
    }
    // Vision scenes, the ride track and the alternate ambient track are not replaced by
    // object-based tracks.
    if (contains(m_sceneName, "vision") || m_track == kTrackRide || m_track == kTrackAltAmbient)
        return;

    // The first match wins, in this order: sphere, then gate, then snake, wolf, bee swarm and
    // turtle within kAnimalReach. If none match, the deer count decides.
    if (surroundings.hasObjectOfType(position, kSphereReach, kMusicTypeSphere)) {
        setTrack(kTrackSphere);
    } else if (surroundings.hasObjectOfType(position, kGateReach, kMusicTypeGate)) {
        setTrack(kTrackGate);
    } else if (surroundings.hasObjectOfType(position, kAnimalReach, kMusicTypeSnake)) {
        setTrack(animalTrack(kTrackSnake));
        // A snake within the close reach raises intensity to at least 0.5, unless the track is
        // calm. A farther snake drops intensity to 0.
        if (surroundings.hasObjectOfType(position, kAnimalCloseReach, kMusicTypeSnake)) {
            if (music && m_track != kTrackCalm)
                m_intensityTarget = std::max(m_intensityTarget, 0.5f);
        } else if (music) {
            m_intensityTarget = 0.0f;
        }
    } else if (surroundings.hasObjectOfType(position, kAnimalReach, kMusicTypeWolf)) {
        setTrack(animalTrack(kTrackWolf));
        if (!surroundings.hasObjectOfType(position, kAnimalCloseReach, kMusicTypeWolf) && music)
            m_intensityTarget = 0.0f;
    } else if (surroundings.hasObjectOfType(position, kAnimalReach, kMusicTypeBeeSwarm)) {
        setTrack(animalTrack(kTrackBees));
        const bool mayRise = music && m_track != kTrackCalm;
        // Bee swarms set intensity by distance: 0.2 within 500, 0.15 within 1000, and 0 beyond
        // that.
        if (surroundings.hasObjectOfType(position, kBeesCloseReach, kMusicTypeBeeSwarm)) {
            if (mayRise)
                m_intensityTarget = 0.2f;
        } else if (surroundings.hasObjectOfType(position, kBeesNearReach, kMusicTypeBeeSwarm)) {
            if (mayRise)
                m_intensityTarget = 0.15f;
        } else if (music) {
            m_intensityTarget = 0.0f;
        }
    } else if (surroundings.hasObjectOfType(position, kAnimalReach, kMusicTypeTurtle)) {
        setTrack(kTrackTurtle);
    } else {
        // With no objects near, no deer gives the ambient track and any deer gives the calm track.
        const int32_t previous = m_deerCount;
        m_deerCount = surroundings.countDeerNear(position);
        if (m_deerCount == 0) {
            setTrack(m_ambientTrack);
        } else {
            setTrack(kTrackCalm);
            glm::vec3 deer(0.0f);
            // The deer sound plays only when more deer are near than at the last scan. It plays at
            // the nearest deer within kDeerReach.
            if (m_deerCount > previous && surroundings.findNearestObjectOfType(position, kDeerReach, kMusicTypeDeer, deer)
                && m_track != kTrackCredits && m_track != kTrackMainMenu)
                playSfx("deer", 1.0f, glm::vec2(deer.x, deer.y), true, deer.z);
        }
    }
}

// [SECTION] Free helpers

void playOutroSfx()
{
    // Silent when no manager instance exists.
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->playSfx("outro", 1.0f, glm::vec2(0.0f), false, 0.0f);
}

const char* nextPathfinderSoundName()
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    // Without a manager, this returns the base name and the counter does not advance.
    return audio != nullptr ? audio->nextPathfinderSoundName() : "pathfinder";
}
