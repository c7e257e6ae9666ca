// Ogg Vorbis decoding from bytes in memory (libvorbisfile): whole sounds into 16-bit
// samples for the sample buffers of the audio output, and streams that hand out
// float frames one block at a time for the music mixer. Channel counts, rates and
// lengths are checked before anything is allocated for them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

constexpr int kMaxAudioChannels = 2;
constexpr int kMinAudioSampleRate = 8000;  // Hz
constexpr int kMaxAudioSampleRate = 96000; // Hz
constexpr int64_t kMaxDecodedSoundFrames = 48000 * 60; // frames a whole-decoded sound may hold (a minute at 48 kHz)
constexpr size_t kMaxSoundFileBytes = 16u << 20;       // bytes of one sound file

// Samples of a whole sound, interleaved channel by channel.
struct XKPcmSound {
    int channels = 0;
    int sampleRate = 0; // Hz
    std::vector<int16_t> samples;

    int64_t frameCount() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    float durationSeconds() const;
};

// Decodes the whole stream. False, with `out` emptied and one error line naming
// `name`, when the bytes hold no Ogg Vorbis stream, its channel count or rate lies
// outside the limits above, it is longer than kMaxDecodedSoundFrames, or decoding
// fails part way.
bool decodeOggVorbis(std::span<const uint8_t> bytes, const std::string& name, XKPcmSound& out);

// An open Ogg Vorbis stream over bytes that the caller keeps alive and unchanged for
// as long as the stream is open.
class XKOggVorbisStream {
public:
    XKOggVorbisStream();
    ~XKOggVorbisStream();
    XKOggVorbisStream(const XKOggVorbisStream&) = delete;
    XKOggVorbisStream& operator=(const XKOggVorbisStream&) = delete;

    // False, with one error line naming `name`, for the same faults as
    // decodeOggVorbis except the length (a stream may be of any length).
    bool open(std::span<const uint8_t> bytes, const std::string& name);
    void close();
    bool isOpen() const { return m_open; }

    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    // Frames in the whole stream, as its last page tells.
    int64_t frameCount() const { return m_frameCount; }

    // Writes up to `frames` frames into `out` (frames x channels floats, interleaved,
    // nominally -1..1) and returns how many it wrote: fewer only at the end of the
    // stream, 0 there and after a decoding fault (logged once).
    int read(float* out, int frames);
    // Back to the first frame; false when the stream cannot seek (logged) or has
    // failed before, which leaves it silent for good.
    bool rewind();

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_name;
    bool m_open = false;
    bool m_failed = false;
    int m_channels = 0;
    int m_sampleRate = 0;
    int64_t m_frameCount = 0;
};
