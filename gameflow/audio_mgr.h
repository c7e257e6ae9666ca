// The audio manager: plays the game's sound effects by name and steers the one music
// event. Which music plays it decides itself: about once a second it looks at what
// lies around the avatar (storytellers, spheres, gates, snakes, wolves, bee swarms,
// turtles, deer) and sets the music's "Track"; game events posted by the game flow
// and the creatures switch tracks and move the "Intensity" target, and "Intensity",
// "Effect" (the avatar's height within its scene) and "Wind" ramp towards their
// targets every update step. The sound system behind it is an XKAudioBackend.
// Main thread only.
#pragma once

#include "core/service.h"
#include "gameflow/audio_backend.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AAvatar;
class AGameFlow;
class AMusicSurroundings;

constexpr const char* kAudioFolder = "data_audio/";       // relative to the data root
constexpr const char* kAudioManifestFile = "events.txt";  // the sound events and the music
constexpr const char* kMusicEventPath = "event:/Music/world";
constexpr const char* kSfxEventPrefix = "event:/SFX/";    // + the sound's name
constexpr float kAudioPlaneUnits = 100.0f;  // world units per sound-system unit in the plane
constexpr float kAudioHeightUnits = 200.0f; // world units per sound-system unit of height
constexpr float kDefaultSfxFactor = 0.9f;   // multiplies every sound-effect volume
constexpr float kDefaultMusicFactor = 1.0f; // multiplies the music volume
constexpr float kReverbPerSfxVolume = 0.75f; // "Reverb" of a new sound = SFX volume x this
constexpr uint32_t kNoTrack = 100;          // "Track" after a reset; never sent
constexpr float kNoHeight = -1024.0f;       // last height after a reset
constexpr float kEffectHeightStep = 4.0f;   // world units the avatar must climb to move "Effect"
constexpr float kEffectMinGroundRange = 100.0f; // ground height range below which "Effect" stays
constexpr float kMusicScanInterval = 1.0f;  // seconds between surroundings scans (less a random 0..0.1)
constexpr float kForcedScanTick = 1.01f;    // seconds ticked to force a scan at once
constexpr size_t kKeptInstanceCapacity = 64; // looping sounds kept before the list grows

// "Track" values and what sets them.
constexpr uint32_t kTrackAmbientA = 0;      // alternating ambient track
constexpr uint32_t kTrackSnake = 1;
constexpr uint32_t kTrackStoryteller = 2;
constexpr uint32_t kTrackWolf = 3;
constexpr uint32_t kTrackTurtle = 4;
constexpr uint32_t kTrackRide = 5;          // code 1024
constexpr uint32_t kTrackBees = 6;
constexpr uint32_t kTrackAltAnimal = 7;     // instead of 1, 3 or 6
constexpr uint32_t kTrackSphere = 8;
constexpr uint32_t kTrackAltAmbient = 9;
constexpr uint32_t kTrackAmbientB = 10;
constexpr uint32_t kTrackGate = 11;
constexpr uint32_t kTrackCalm = 12;         // deer, "vision" scenes, music start, after dying
constexpr uint32_t kTrackVisionWolf = 13;
constexpr uint32_t kTrackCredits = 14;
constexpr uint32_t kTrackMainMenu = 15;

// Music event codes (postMusicEvent).
enum class AMusicEvent : uint32_t {
    kSceneEntered = 1,        // with the scene's level definition name
    kStopLoopingSounds = 2,
    kReverbOn = 128,
    kReverbOff = 129,
    kAltAmbientOn = 130,
    kAltAmbientOff = 131,
    kRespawned = 256,
    kAvatarDied = 257,
    kIntensityFull = 1023,
    kRideStarted = 1024,      // a ridden deer, the rabbit boss
    kDeerCalm = 1025,
    kSnakeAttack = 1026,
    kWolfAttack = 1027,
    kBeesNear = 1028,
    kBeesAttack = 1029,
    kBossFight = 1100,
    kBossCalm = 1101,
    kMainMenu = 2048,
    kCreditsEntered = 2049,
    kCreditsLeft = 2050,
};

// Type ids that the music scan looks for.
constexpr uint16_t kMusicTypeStoryteller = 1400;
constexpr uint16_t kMusicTypeSphere = 2050;
constexpr uint16_t kMusicTypeGate = 4202;
constexpr uint16_t kMusicTypeSnake = 1129;
constexpr uint16_t kMusicTypeWolf = 1125;
constexpr uint16_t kMusicTypeBeeSwarm = 1131;
constexpr uint16_t kMusicTypeTurtle = 1132;
constexpr uint16_t kMusicTypeDeer = 1126;

class XKAudioMgr : public XKService<XKAudioMgr> {
public:
    // Resets the music state, then starts the sound system loading its events
    // without waiting and puts the listener at the origin. The game makes its manager
    // once with create(); tests give theirs a backend of their own.
    explicit XKAudioMgr(std::unique_ptr<XKAudioBackend> backend = createAudioBackend());
    ~XKAudioMgr();
    XKAudioMgr(const XKAudioMgr&) = delete;
    XKAudioMgr& operator=(const XKAudioMgr&) = delete;

    // The listener object and the game flow; called once the avatar exists.
    void attach(AAvatar* avatar, AGameFlow* gameFlow);
    // One update step (dt in seconds): music creation and start, the listener, the
    // sound system, and while the world is shown the wind, the scan and the ramps.
    void update(float dt);
    // Stops the music, unloads the events and frees the sound system; a second call
    // does nothing, and so does every other operation afterwards.
    void release();
    // The music state of a new game (volumes, the music and kept sounds stay).
    void resetMusicState();

    // Sound effects: "event:/SFX/" + name at volume x SFX factor x SFX volume; a 3-D
    // sound sits at the position (world units) and height. An unknown name plays nothing.
    void playSfx(std::string_view name, float volume, glm::vec2 position, bool threeDimensional, float height);
    // Nothing during the credits; a 3-D sound, at the avatar's height when asked.
    void playSfxAt(std::string_view name, float volume, glm::vec2 position, float height, bool useAvatarHeight);
    // Nothing during the credits; a sound at the listener.
    void playSfx2D(std::string_view name, float volume);
    // Stops the event's first instance, letting it fade out.
    void stopSfx(std::string_view name);
    // Stops and releases every kept (looping) sound, each exactly once.
    void stopLoopingSfx();
    // "pathfinder", "pathfinderB", "pathfinderC" in turn, starting with "pathfinder".
    const char* nextPathfinderSoundName();

    // Music.
    void postMusicEvent(uint32_t code, std::string_view sceneName = {});
    void postMusicEvent(AMusicEvent code, std::string_view sceneName = {})
    {
        postMusicEvent(static_cast<uint32_t>(code), sceneName);
    }
    // With music, a new value other than kNoTrack: sent, and the intensity target 0.
    void setTrack(uint32_t value);
    // Without music, and above 0 while Track is 12, ignored; else clamped to 0..1.
    void setIntensityTarget(float value);
    void setEffectTarget(float value);
    // The highest wind level (0..2) asked for in this update step wins.
    void requestWind(uint32_t level);
    void startMusic();
    void stopMusic();

    // Volumes (0..1, clamped; NaN counts as 0) and the listener.
    void setMusicVolume(float volume);
    void setSfxVolume(float volume);
    void applyLoopingSfxVolume();
    void applyMusicVolume();
    float getMusicVolume() const { return m_musicVolume; }
    float getSfxVolume() const { return m_sfxVolume; }
    // Position and height in world units.
    void setListener(glm::vec2 position, float height);
    // Moves the "Effect" target with the avatar's height within its scene's ground range.
    void updateEffectFromHeight(float height);

    // The surroundings scan: the tick that runs it about once a second, the scan itself
    // and the ambient track's alternation.
    void tickMusicScan(float dt);
    void updateMusicFromSurroundings(const AMusicSurroundings& surroundings, glm::vec2 position);
    void pickAmbientTrack();

    // State, for the game and for tests.
    uint32_t getTrack() const { return m_track; }
    uint32_t getAmbientTrack() const { return m_ambientTrack; }
    int32_t getAmbientCountdown() const { return m_ambientCountdown; }
    float getIntensity() const { return m_intensity; }
    float getIntensityTarget() const { return m_intensityTarget; }
    float getEffect() const { return m_effect; }
    float getEffectTarget() const { return m_effectTarget; }
    float getWind() const { return m_wind; }
    float getWindTarget() const { return m_windTarget; }
    int32_t getDeerCount() const { return m_deerCount; }
    float getScanTimer() const { return m_scanTimer; }
    const std::string& getSceneName() const { return m_sceneName; }
    bool isReverbOn() const { return m_reverbOn; }
    bool isAltAmbient() const { return m_altAmbient; }
    bool hasAltAnimalTracks() const { return m_altAnimalTracks; }
    bool wasPatternGhostPlayed() const { return m_patternGhostPlayed; }
    bool hasMusic() const { return m_musicInstance != kNoSoundInstance; }
    bool isMusicStartPending() const { return m_musicStartPending; }
    bool areEventsLoaded() const { return m_eventsLoaded; }
    bool isScanSuspended() const { return m_scanSuspended; }
    void setScanSuspended(bool suspended) { m_scanSuspended = suspended; }
    size_t getKeptInstanceCount() const { return m_keptInstances.size(); }

    AAvatar* getAvatar() const { return m_avatar; }
    AGameFlow* getGameFlow() const { return m_gameFlow; }
    // The sound system, or null after release().
    XKAudioBackend* backend() const { return m_backend.get(); }

private:
    uint32_t animalTrack(uint32_t track) const { return m_altAnimalTracks ? kTrackAltAnimal : track; }
    void rampMusicParameter(float& current, float target, float down, float up, float dt, XKSoundParameterId parameter);
    static std::string manifestPath();

    AAvatar* m_avatar = nullptr;      // not owned
    AGameFlow* m_gameFlow = nullptr;  // not owned
    float m_listenerX = 0.0f;         // sound-system units
    float m_listenerY = 0.0f;
    float m_musicVolume = 1.0f;
    float m_sfxVolume = 1.0f;
    float m_sfxFactor = kDefaultSfxFactor;
    float m_musicFactor = kDefaultMusicFactor;
    float m_intensity = 0.0f;
    float m_intensityTarget = 0.0f;
    float m_effect = 0.0f;
    float m_effectTarget = 0.0f;
    float m_wind = 0.0f;
    float m_windTarget = 0.0f;
    uint32_t m_track = kNoTrack;
    uint32_t m_ambientTrack = kTrackAmbientA;
    int32_t m_ambientCountdown = 0;
    float m_lastHeight = kNoHeight;
    uint32_t m_windRequest = 0;
    std::string m_sceneName;
    bool m_eventsLoaded = false;
    bool m_mainMenuPending = false;
    bool m_patternGhostPlayed = false;
    bool m_altAnimalTracks = false;
    bool m_musicStartPending = false;
    bool m_reverbOn = false;
    bool m_altAmbient = false;
    bool m_scanSuspended = false;
    int32_t m_pathfinderCounter = 2;
    float m_scanTimer = 0.0f;
    int32_t m_deerCount = 0;
    std::unique_ptr<XKAudioBackend> m_backend;
    XKSoundInstanceId m_musicInstance = kNoSoundInstance;
    XKSoundParameterId m_intensityParameter = kNoSoundParameter;
    XKSoundParameterId m_effectParameter = kNoSoundParameter;
    XKSoundParameterId m_trackParameter = kNoSoundParameter;
    XKSoundParameterId m_subtrackParameter = kNoSoundParameter;
    XKSoundParameterId m_windParameter = kNoSoundParameter;
    std::vector<XKSoundInstanceId> m_keptInstances;
    std::string m_eventPath; // reused to build "event:/SFX/" + name
};

// The ending's sound: "outro" at volume 1 at the listener, whatever the track.
void playOutroSfx();
// The next of the pathfinder sound names from the audio manager's counter
// ("pathfinder" when there is no manager).
const char* nextPathfinderSoundName();
