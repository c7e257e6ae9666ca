// The audio output on OpenAL Soft: one device and context, a fixed set of voices that
// play sample buffers (at the listener or positioned around it), one streaming voice
// fed in blocks, the listener, and a shared room reverb where the device offers
// effects. The loopback device renders the mix into memory instead of a sound card,
// which is how tests hear what was played. OpenAL has one current context per
// process: one output is open at a time, and it is used from the main thread only.
//
// Positions use the listener's frame: x to the right, y up, z ahead (the listener
// always faces +z with +y up), in the units the caller chose.
#pragma once

#include "platform/ogg_vorbis.h"

#include <AL/alc.h>

#include <array>
#include <cstdint>

constexpr int kAudioVoiceCount = 32;       // voices for sample buffers
constexpr int kAudioStreamBufferCount = 4; // blocks queued on the streaming voice
constexpr int kLoopbackChannels = 2;       // the loopback device renders stereo floats

using XKSampleBufferId = uint32_t; // 0 is no buffer

class XKAudioOutput {
public:
    XKAudioOutput() = default;
    ~XKAudioOutput();
    XKAudioOutput(const XKAudioOutput&) = delete;
    XKAudioOutput& operator=(const XKAudioOutput&) = delete;

    // Opens the system's default device. False, with one error line, when there is
    // no device or no context can be made on it; the output then stays closed.
    bool openDevice();
    // Opens a loopback device that renders stereo float frames at the rate when
    // render() asks for them. False, with one error line, where the library lacks it.
    bool openLoopback(int sampleRate);
    // Stops everything and frees the voices, buffers, context and device.
    void close();
    bool isOpen() const { return m_context != nullptr; }
    // Whether the voices can send to the room reverb.
    bool hasReverb() const { return m_reverbSlot != 0; }
    // Loopback only: mixes the next `frames` frames into `out` (frames x 2 floats,
    // left then right). False when the output is no open loopback device.
    bool render(float* out, int frames);

    // Uploads a whole sound; 0 (logged) when it cannot be had.
    XKSampleBufferId createBuffer(const XKPcmSound& sound);
    // The buffer must not be playing on any voice (stop the voices first).
    void deleteBuffer(XKSampleBufferId buffer);

    // Voices 0 .. kAudioVoiceCount - 1; other indices and a closed output do nothing.
    // Playing starts the buffer from its first frame with gain 1, at the listener
    // and without reverb until told otherwise.
    void playVoice(int voice, XKSampleBufferId buffer, bool loop);
    void setVoiceLooping(int voice, bool loop);
    void stopVoice(int voice);
    // Whether the voice is still playing (a sound that is not looped ends by itself).
    bool isVoicePlaying(int voice) const;
    void setVoiceGain(int voice, float gain);
    // Plays at the listener, whatever the listener's position (a 2-D sound).
    void placeVoiceAtListener(int voice);
    // Plays at a position: full volume up to the reference distance, fading
    // linearly to silence at the maximum distance. Only mono buffers are placed.
    void placeVoice(int voice, float x, float y, float z, float referenceDistance, float maxDistance);
    // The voice's send level (0..1) to the room reverb; nothing without reverb.
    void setVoiceReverbSend(int voice, float level);
    void setListenerPosition(float x, float y, float z);

    // The streaming voice, which always plays at the listener: how many blocks may
    // be queued now (blocks that have played are taken back first), and queuing one
    // (interleaved 16-bit samples; all blocks share one format). The voice (re)starts
    // by itself when it has run dry. False when the block cannot be queued.
    int freeStreamBlocks();
    bool queueStreamBlock(const int16_t* samples, int frames, int channels, int sampleRate);
    void stopStream();
    void setStreamGain(float gain);

private:
    bool createContext(const int* attributes);
    bool validVoice(int voice) const { return isOpen() && voice >= 0 && voice < kAudioVoiceCount; }

    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_loopback = false;
    std::array<uint32_t, kAudioVoiceCount> m_voices{};       // sources
    std::array<uint32_t, kAudioVoiceCount> m_sendFilters{};  // reverb send level per voice
    uint32_t m_reverbSlot = 0;
    uint32_t m_reverbEffect = 0;
    uint32_t m_streamSource = 0;
    std::array<uint32_t, kAudioStreamBufferCount> m_streamBuffers{};
    std::array<uint32_t, kAudioStreamBufferCount> m_freeStreamBuffers{};
    int m_freeStreamBufferCount = 0;
    // The library renders loopback frames in fours only: frames rendered past what
    // was asked wait here for the next call.
    std::array<float, 4 * kLoopbackChannels> m_carry{};
    int m_carryFrames = 0;
};
