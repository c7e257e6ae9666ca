// The audio manager: loads the sound banks, plays the game's named sound effects,
// keeps the one music event with its track and follows the avatar as listener.
// So far it holds what the engine and the avatar call on; the music scan, the
// music events, the parameter ramps and the looping sounds come with the audio
// subsystem. Main thread only.
#pragma once

#include "core/service.h"
#include "gameflow/audio_backend.h"

#include <cstdint>
#include <memory>
#include <string>

class AAvatar;
class AGameFlow;

constexpr const char* kAudioFolder = "data_audio/";          // relative to the data root
constexpr const char* kMasterBankFile = "Master.bank";
constexpr const char* kStringsBankFile = "Master.strings.bank";
constexpr const char* kMusicEventPath = "event:/Music/world";
constexpr const char* kSfxEventPrefix = "event:/SFX/";       // + the sound's name
constexpr float kAudioPlaneUnits = 100.0f;  // world units per sound-system unit in the plane
constexpr float kAudioHeightUnits = 200.0f; // world units per sound-system unit of height
constexpr float kDefaultSfxFactor = 0.9f;   // multiplies every sound-effect volume
constexpr float kDefaultMusicFactor = 1.0f; // multiplies the music volume
constexpr uint32_t kNoTrack = 100;          // "Track" value after a reset; never sent
constexpr float kNoHeight = -1024.0f;       // last height after a reset
constexpr float kEffectHeightStep = 4.0f;   // world units the avatar must climb to move "Effect"
constexpr float kEffectMinGroundRange = 100.0f; // ground height range below which "Effect" stays

class XKAudioMgr : public XKService<XKAudioMgr> {
public:
    // Starts the sound system and begins loading both banks without waiting. The game
    // makes its manager once with create(); tests give theirs a backend of their own.
    explicit XKAudioMgr(std::unique_ptr<XKAudioBackend> backend = createAudioBackend());
    ~XKAudioMgr();
    XKAudioMgr(const XKAudioMgr&) = delete;
    XKAudioMgr& operator=(const XKAudioMgr&) = delete;

    // The listener object and the game flow; called once the avatar exists.
    void attach(AAvatar* avatar, AGameFlow* gameFlow);
    // One update step: starts the music once both banks are in, moves the listener to
    // the avatar, steps the sound system.
    void update(float dt);
    // Stops the music, unloads both banks and frees the sound system; a second call
    // does nothing, and so does every other operation afterwards.
    void release();

    // 0..1, clamped, applied at once.
    void setMusicVolume(float volume);
    void setSfxVolume(float volume);
    float getMusicVolume() const { return m_musicVolume; }
    float getSfxVolume() const { return m_sfxVolume; }

    // Plays "event:/SFX/" + name at volume x the effect factor x the SFX volume; a
    // 3-D sound sits at the position (world units) and height.
    void playSfx(const std::string& name, float volume, float x, float y, bool threeDimensional, float height);
    // Stops every playing instance of that sound.
    void stopSfx(const std::string& name);

    // The music's "Track": sent only when music plays and the value is new and not
    // kNoTrack.
    void setTrack(uint32_t value);
    uint32_t getTrack() const { return m_track; }
    // Moves the music's "Effect" target with the avatar's height within the ground
    // height range of its scene.
    void updateEffectFromHeight(float height);
    float getEffectTarget() const { return m_effectTarget; }

    bool isMusicPlaying() const { return m_musicPlaying; }
    bool areBanksLoaded() const { return m_banksLoaded; }
    // While set, the periodic music choice from the avatar's surroundings pauses.
    bool isScanSuspended() const { return m_scanSuspended; }
    void setScanSuspended(bool suspended) { m_scanSuspended = suspended; }

    AAvatar* getAvatar() const { return m_avatar; }
    AGameFlow* getGameFlow() const { return m_gameFlow; }
    // The sound system, or null after release().
    XKAudioBackend* backend() const { return m_backend.get(); }

private:
    void startMusic();
    static std::string bankPath(const char* file);

    AAvatar* m_avatar = nullptr;      // not owned
    AGameFlow* m_gameFlow = nullptr;  // not owned
    float m_listenerX = 0.0f;         // sound-system units
    float m_listenerY = 0.0f;
    float m_musicVolume = 1.0f;
    float m_sfxVolume = 1.0f;
    float m_sfxFactor = kDefaultSfxFactor;
    float m_musicFactor = kDefaultMusicFactor;
    float m_effectTarget = 0.0f;
    uint32_t m_track = kNoTrack;
    float m_lastHeight = kNoHeight;
    bool m_banksLoaded = false;
    bool m_scanSuspended = false;
    bool m_musicPlaying = false;
    std::unique_ptr<XKAudioBackend> m_backend;
};
