// The audio output on OpenAL Soft (see openal_audio.h).
#define AL_ALEXT_PROTOTYPES
#include "platform/openal_audio.h"

#include "core/log.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

namespace {

// Seconds the shared room reverb takes to die away. It is set on the one reverb effect that every
// voice sends into.
constexpr float kRoomReverbDecay = 2.2f;  // seconds
constexpr float kRoomReverbGain = 0.5f;   // of the reverb's own output

// Every caller checks channels against 1..kMaxAudioChannels before calling, so any count other
// than 1 reaching here means stereo.
ALenum formatFor(int channels)
{
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// NaN and infinities are replaced before a value reaches OpenAL, so one bad coordinate, gain or
// distance from the caller cannot end up in a source's state. Finite values pass through
// unchanged.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

XKAudioOutput::~XKAudioOutput()
{
    // close() does nothing on an output that is already closed, so an explicit close() followed by
    // destruction is harmless.
    close();
}

bool XKAudioOutput::openDevice()
{
    // Reopening an open output first releases its context and device, so no objects from the
    // previous open are left behind.
    close();
    m_device = alcOpenDevice(nullptr);
    if (m_device == nullptr) {
        logError("No audio device could be opened: the game plays silently\n");
        return false;
    }
    m_loopback = false;
    // Null attributes let the device keep its own format and rate. On failure createContext closes
    // the device itself.
    return createContext(nullptr);
}

bool XKAudioOutput::openLoopback(int sampleRate)
{
    close();
    // Loopback is an ALC extension, so it is checked on the null device before its entry points
    // are called.
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_FALSE) {
        logError("The audio library has no loopback device\n");
        return false;
    }
    m_device = alcLoopbackOpenDeviceSOFT(nullptr);
    // The device must accept the rate with stereo float frames, because render() hands out exactly
    // that layout (frames x 2 floats).
    if (m_device == nullptr
        || alcIsRenderFormatSupportedSOFT(m_device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) == ALC_FALSE) {
        logError("The audio loopback device cannot render %d Hz stereo\n", sampleRate);
        if (m_device != nullptr)
            alcCloseDevice(m_device);
        // Resetting the handle keeps isOpen() false and stops close() from closing the device a
        // second time.
        m_device = nullptr;
        return false;
    }
    m_loopback = true;
    // No head-related filtering: a test must hear plain left and right panning.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
        ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
    return createContext(attributes);
}

bool XKAudioOutput::createContext(const int* attributes)
{
    m_context = alcCreateContext(m_device, attributes);
    // A context that was made but cannot become current is destroyed, and the device is closed
    // too. A failure therefore leaves the output fully closed, just as openDevice's failure path
    // does.
    if (m_context == nullptr || alcMakeContextCurrent(m_context) == ALC_FALSE) {
        logError("No audio context could be made on the device: the game plays silently\n");
        if (m_context != nullptr)
            alcDestroyContext(m_context);
        m_context = nullptr;
        alcCloseDevice(m_device);
        m_device = nullptr;
        return false;
    }
    // The linear clamped model matches placeVoice: full gain inside the reference distance,
    // falling linearly to zero at the maximum distance and staying silent beyond it.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    // The voices, the stream source and the stream buffers are all generated first, and one
    // alGetError below covers every one of these calls.
    alGenSources(kAudioVoiceCount, m_voices.data());
    alGenSources(1, &m_streamSource);
    alGenBuffers(kAudioStreamBufferCount, m_streamBuffers.data());
    // At first every stream buffer is free. The free list works as a stack whose top is
    // m_freeStreamBufferCount.
    m_freeStreamBuffers = m_streamBuffers;
    m_freeStreamBufferCount = kAudioStreamBufferCount;
    // A relative source at the origin moves with the listener, so the stream always plays at the
    // listener.
    alSourcei(m_streamSource, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_streamSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    // Any error here, such as a device that cannot supply kAudioVoiceCount + 1 sources, closes the
    // whole output instead of running with part of its voices.
    if (alGetError() != AL_NO_ERROR) {
        logError("The audio device has too few voices: the game plays silently\n");
        close();
        return false;
    }
    // Reverb is optional and is only built when the device reports EFX. Otherwise m_reverbSlot
    // stays 0 and hasReverb() is false.
    if (alcIsExtensionPresent(m_device, "ALC_EXT_EFX") == ALC_TRUE) {
        alGenAuxiliaryEffectSlots(1, &m_reverbSlot);
        alGenEffects(1, &m_reverbEffect);
        alEffecti(m_reverbEffect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        alEffectf(m_reverbEffect, AL_REVERB_DECAY_TIME, kRoomReverbDecay);
        alEffectf(m_reverbEffect, AL_REVERB_GAIN, kRoomReverbGain);
        alAuxiliaryEffectSloti(m_reverbSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_reverbEffect));
        // Each voice gets its own low-pass filter, which setVoiceReverbSend uses as that voice's
        // send level.
        alGenFilters(kAudioVoiceCount, m_sendFilters.data());
        for (ALuint filter : m_sendFilters)
            alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        if (alGetError() != AL_NO_ERROR) {
            // Without effects the sounds still play, only dry.
            alDeleteFilters(kAudioVoiceCount, m_sendFilters.data());
            alDeleteEffects(1, &m_reverbEffect);
            alDeleteAuxiliaryEffectSlots(1, &m_reverbSlot);
            m_sendFilters.fill(0);
            m_reverbEffect = 0;
            m_reverbSlot = 0;
            // This read clears the error flag, so this failure does not show up in the next
            // alGetError check.
            alGetError();
        }
    }
    return true;
}

void XKAudioOutput::close()
{
    if (m_context != nullptr) {
        // OpenAL calls act on the current context, so this context is made current before its
        // objects are deleted.
        alcMakeContextCurrent(m_context);
        alSourceStopv(kAudioVoiceCount, m_voices.data());
        alSourceStop(m_streamSource);
        // Every source lets go of its buffer before deletion, because OpenAL refuses to delete a
        // buffer that is still attached to a source.
        alSourcei(m_streamSource, AL_BUFFER, 0);
        for (ALuint voice : m_voices)
            alSourcei(voice, AL_BUFFER, 0);
        alDeleteSources(kAudioVoiceCount, m_voices.data());
        alDeleteSources(1, &m_streamSource);
        alDeleteBuffers(kAudioStreamBufferCount, m_streamBuffers.data());
        // The filters, slot and effect exist only when the slot name is nonzero, because a failed
        // effect setup resets all three to 0.
        if (m_reverbSlot != 0) {
            alDeleteFilters(kAudioVoiceCount, m_sendFilters.data());
            alDeleteAuxiliaryEffectSlots(1, &m_reverbSlot);
            alDeleteEffects(1, &m_reverbEffect);
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
    }
    // The device is closed whether or not a context was made on it.
    if (m_device != nullptr)
        alcCloseDevice(m_device);
    // Every name is zeroed, so isOpen() reports closed and a later close() or the destructor
    // touches nothing more.
    m_device = nullptr;
    m_context = nullptr;
    m_voices.fill(0);
    m_sendFilters.fill(0);
    m_reverbSlot = 0;
    m_reverbEffect = 0;
    m_streamSource = 0;
    m_streamBuffers.fill(0);
    m_freeStreamBuffers.fill(0);
    m_freeStreamBufferCount = 0;
    // Dropping the carried frames keeps a later loopback output from handing out frames mixed by
    // this one.
    m_carryFrames = 0;
    m_loopback = false;
}

bool XKAudioOutput::render(float* out, int frames)
{
    if (!isOpen() || !m_loopback || frames <= 0)
        return false;
    // OpenAL Soft 1.19 writes past the buffer when asked for a count that is no
    // multiple of 4: whole fours go straight into `out`, the rest through m_carry.
    constexpr int kQuantum = 4;
    // Frames rendered past the last request are handed out first, so the output stays in order.
    // For example, with 2 frames carried and 5 asked, 2 come from m_carry and 3 remain to render.
    const int fromCarry = std::min(frames, m_carryFrames);
    std::copy_n(m_carry.begin(), fromCarry * kLoopbackChannels, out);
    // Whatever carry was not handed out moves to the front. For example, asking for 1 frame with 3
    // carried leaves 2.
    std::copy(m_carry.begin() + fromCarry * kLoopbackChannels, m_carry.begin() + m_carryFrames * kLoopbackChannels,
        m_carry.begin());
    m_carryFrames -= fromCarry;
    out += fromCarry * kLoopbackChannels;
    frames -= fromCarry;
    // For example, frames = 10 gives whole = 8, rendered straight into out, and rest = 2.
    const int whole = frames - frames % kQuantum;
    if (whole > 0)
        alcRenderSamplesSOFT(m_device, out, whole);
    const int rest = frames - whole;
    // rest is nonzero only once the carry is used up (otherwise frames is 0 by now), so m_carry
    // may be overwritten. With rest = 2, four frames are rendered, 2 are copied out and 2 are
    // kept.
    if (rest > 0) {
        std::array<float, kQuantum * kLoopbackChannels> quantum{};
        alcRenderSamplesSOFT(m_device, quantum.data(), kQuantum);
        std::copy_n(quantum.begin(), rest * kLoopbackChannels, out + whole * kLoopbackChannels);
        m_carryFrames = kQuantum - rest;
        std::copy_n(quantum.begin() + rest * kLoopbackChannels, m_carryFrames * kLoopbackChannels, m_carry.begin());
    }
    return true;
}

XKSampleBufferId XKAudioOutput::createBuffer(const XKPcmSound& sound)
{
    if (!isOpen() || sound.channels < 1 || sound.channels > kMaxAudioChannels || sound.samples.empty())
        return 0;
    ALuint buffer = 0;
    // Reading the error first clears any earlier one, so the check below sees only this generation
    // and upload.
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, formatFor(sound.channels), sound.samples.data(),
        static_cast<ALsizei>(sound.samples.size() * sizeof(int16_t)), sound.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        logError("The audio device refused a sound of %lld frames\n", static_cast<long long>(sound.frameCount()));
        // A buffer the device refused is deleted again, so a failed upload leaves no buffer
        // behind.
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    return buffer;
}

void XKAudioOutput::deleteBuffer(XKSampleBufferId buffer)
{
    // A buffer still attached to a voice cannot be deleted, so voices must be stopped first;
    // stopVoice detaches the buffer.
    if (isOpen() && buffer != 0)
        alDeleteBuffers(1, &buffer);
}

void XKAudioOutput::playVoice(int voice, XKSampleBufferId buffer, bool loop)
{
    if (!validVoice(voice) || buffer == 0)
        return;
    const ALuint source = m_voices[voice];
    // The voice is stopped first so that its buffer can be swapped and the new sound starts from
    // its first frame.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // Gain, reverb send and position are reset, so settings from the voice's previous sound never
    // carry over; callers adjust them after this call.
    alSourcef(source, AL_GAIN, 1.0f);
    setVoiceReverbSend(voice, 0.0f);
    placeVoiceAtListener(voice);
    alSourcePlay(source);
}

void XKAudioOutput::setVoiceLooping(int voice, bool loop)
{
    if (validVoice(voice))
        alSourcei(m_voices[voice], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void XKAudioOutput::stopVoice(int voice)
{
    if (!validVoice(voice))
        return;
    alSourceStop(m_voices[voice]);
    // Detaching the buffer is what later lets deleteBuffer remove it.
    alSourcei(m_voices[voice], AL_BUFFER, 0);
}

bool XKAudioOutput::isVoicePlaying(int voice) const
{
    if (!validVoice(voice))
        return false;
    // If the query fails, the state stays stopped and the voice reports that it is not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(m_voices[voice], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void XKAudioOutput::setVoiceGain(int voice, float gain)
{
    if (validVoice(voice))
        alSourcef(m_voices[voice], AL_GAIN, std::max(0.0f, finiteOr(gain, 0.0f)));
}

void XKAudioOutput::placeVoiceAtListener(int voice)
{
    if (!validVoice(voice))
        return;
    // Relative at the origin, the voice follows the listener: a 2-D sound.
    alSourcei(m_voices[voice], AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_voices[voice], AL_POSITION, 0.0f, 0.0f, 0.0f);
}

void XKAudioOutput::placeVoice(int voice, float x, float y, float z, float referenceDistance, float maxDistance)
{
    if (!validVoice(voice))
        return;
    const ALuint source = m_voices[voice];
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    // OpenAL's listener looks down -z by default: ahead of it is negative z.
    alSource3f(source, AL_POSITION, finiteOr(x, 0.0f), finiteOr(y, 0.0f), -finiteOr(z, 0.0f));
    // The reference distance is at least 0.001, and a non-finite value becomes 1. The maximum is
    // never below the reference. For example, with reference 2 and maximum 10, a voice at distance
    // 6 plays at 1 - (6 - 2) / (10 - 2) = 0.5.
    const float reference = std::max(finiteOr(referenceDistance, 1.0f), 0.001f);
    alSourcef(source, AL_REFERENCE_DISTANCE, reference);
    alSourcef(source, AL_MAX_DISTANCE, std::max(finiteOr(maxDistance, reference), reference));
    // A rolloff of 1 makes the linear fade reach exactly zero at the maximum distance.
    alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcef(source, AL_ROOM_ROLLOFF_FACTOR, 1.0f); // the reverb send fades with distance too
}

void XKAudioOutput::setVoiceReverbSend(int voice, float level)
{
    if (!validVoice(voice) || m_reverbSlot == 0)
        return;
    const ALuint source = m_voices[voice];
    level = std::clamp(finiteOr(level, 0.0f), 0.0f, 1.0f);
    // A level of 0 or less, or a non-finite one, disconnects the send altogether instead of
    // sending at zero gain.
    if (level <= 0.0f) {
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        return;
    }
    // The source copies the filter's settings when it is connected.
    alFilterf(m_sendFilters[voice], AL_LOWPASS_GAIN, level);
    alFilterf(m_sendFilters[voice], AL_LOWPASS_GAINHF, 1.0f);
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_reverbSlot), 0,
        static_cast<ALint>(m_sendFilters[voice]));
}

void XKAudioOutput::setListenerPosition(float x, float y, float z)
{
    if (isOpen())
        alListener3f(AL_POSITION, finiteOr(x, 0.0f), finiteOr(y, 0.0f), -finiteOr(z, 0.0f));
}

int XKAudioOutput::freeStreamBlocks()
{
    if (!isOpen())
        return 0;
    ALint processed = 0;
    alGetSourcei(m_streamSource, AL_BUFFERS_PROCESSED, &processed);
    // Played blocks are unqueued one by one and pushed back on the free stack. The count guard
    // keeps the stack within its kAudioStreamBufferCount slots.
    while (processed-- > 0 && m_freeStreamBufferCount < kAudioStreamBufferCount) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_streamSource, 1, &buffer);
        m_freeStreamBuffers[m_freeStreamBufferCount++] = buffer;
    }
    return m_freeStreamBufferCount;
}

bool XKAudioOutput::queueStreamBlock(const int16_t* samples, int frames, int channels, int sampleRate)
{
    if (!isOpen() || frames <= 0 || channels < 1 || channels > kMaxAudioChannels || m_freeStreamBufferCount == 0)
        return false;
    // The next free buffer is popped from the top of the stack.
    const ALuint buffer = m_freeStreamBuffers[--m_freeStreamBufferCount];
    // The size is in bytes. For example, 1024 stereo frames make 1024 x 2 x 2 = 4096 bytes.
    alBufferData(buffer, formatFor(channels), samples, frames * channels * static_cast<ALsizei>(sizeof(int16_t)),
        sampleRate);
    alSourceQueueBuffers(m_streamSource, 1, &buffer);
    ALint state = AL_STOPPED;
    alGetSourcei(m_streamSource, AL_SOURCE_STATE, &state);
    // A streaming source stops once it plays out every queued block. Restarting it here covers
    // both the first block and recovery after running dry.
    if (state != AL_PLAYING)
        alSourcePlay(m_streamSource);
    return true;
}

void XKAudioOutput::stopStream()
{
    if (!isOpen())
        return;
    alSourceStop(m_streamSource);
    // With every block unqueued, all buffers are free again, so the free list is reset wholesale
    // instead of counted back.
    alSourcei(m_streamSource, AL_BUFFER, 0); // unqueues every block
    m_freeStreamBuffers = m_streamBuffers;
    m_freeStreamBufferCount = kAudioStreamBufferCount;
}

void XKAudioOutput::setStreamGain(float gain)
{
    if (isOpen())
        alSourcef(m_streamSource, AL_GAIN, std::max(0.0f, finiteOr(gain, 0.0f)));
}
