// Ogg Vorbis decoding (see ogg_vorbis.h).
#include "platform/ogg_vorbis.h"

#include "core/log.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace {

// With 16-bit samples this is 8192 samples per ov_read call, for example at most 4096 stereo
// frames.
constexpr int kDecodeChunkBytes = 16384; // bytes asked of each whole-sound read

// The bytes the decoder reads, with its read position.
struct MemoryReader {
    // Position never passes size: reads advance only over bytes that are left, and seeks outside
    // the buffer are refused.
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Works like fread: only whole items are copied. With 10 bytes left, itemSize 4 and itemCount 5,
// it copies 2 items (8 bytes) and leaves the last 2 bytes for no one.
size_t readMemory(void* out, size_t itemSize, size_t itemCount, void* source)
{
    auto* reader = static_cast<MemoryReader*>(source);
    if (itemSize == 0)
        return 0;
    // Cannot underflow, because position stays at most size.
    const size_t left = reader->size - reader->position;
    const size_t items = std::min(itemCount, left / itemSize);
    if (items > 0) {
        std::memcpy(out, reader->data + reader->position, items * itemSize);
        reader->position += items * itemSize;
    }
    return items;
}

// Returns 0 on success and -1 for an unknown whence or a target outside 0..size. With size 100 and
// position 40, SEEK_CUR by -50 is refused (-50 < -40), while +60 lands exactly on the end.
int seekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(reader->position); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(reader->size); break;
    default: return -1;
    }
    // Offsets from the file are untrusted: reject anything outside the buffer
    // before adding, so that the sum cannot overflow.
    if (offset < -base || offset > static_cast<ogg_int64_t>(reader->size) - base)
        return -1;
    reader->position = static_cast<size_t>(base + offset);
    return 0;
}

long tellMemory(void* source)
{
    return static_cast<long>(static_cast<MemoryReader*>(source)->position);
}

// There is no close callback because the reader only points into the caller's bytes. Giving a seek
// callback makes libvorbisfile treat the source as seekable, which ov_pcm_total and ov_pcm_seek
// need.
const ov_callbacks kMemoryCallbacks = {readMemory, seekMemory, nullptr, tellMemory};

// Opens the file over the reader and checks its first link; false after one error line.
bool openChecked(OggVorbis_File& file, MemoryReader& reader, const std::string& name, int& channels, int& rate)
{
    // The size limit is checked before the decoder reads anything.
    if (reader.size > kMaxSoundFileBytes) {
        logError("Sound file too large (%zu bytes): %s\n", reader.size, name.c_str());
        return false;
    }
    // The decoder keeps a pointer to reader, so reader must stay in place until ov_clear.
    const int result = ov_open_callbacks(&reader, &file, nullptr, 0, kMemoryCallbacks);
    if (result != 0) {
        logError("Not an Ogg Vorbis sound (error %d): %s\n", result, name.c_str());
        return false;
    }
    // Link -1 right after opening is the current one, the first.
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > kMaxAudioChannels
        || info->rate < kMinAudioSampleRate || info->rate > kMaxAudioSampleRate) {
        logError("Unsupported sound format (%d channels, %ld Hz): %s\n", info != nullptr ? info->channels : 0,
            info != nullptr ? info->rate : 0L, name.c_str());
        // ov_open_callbacks succeeded here, so the file is released before reporting failure.
        ov_clear(&file);
        return false;
    }
    channels = info->channels;
    rate = static_cast<int>(info->rate);
    return true;
}

// Whether the link that the last read came from has the stream's format.
bool sameFormat(OggVorbis_File& file, int link, int channels, int rate)
{
    // A chained link whose channels or rate differ would break the interleaving and the frame
    // counts of the first link.
    const vorbis_info* info = ov_info(&file, link);
    return info != nullptr && info->channels == channels && info->rate == rate;
}

} // namespace

float XKPcmSound::durationSeconds() const
{
    // A rate of 0 gives 0 s instead of a division by zero; 88200 frames at 44100 Hz give 2.0 s.
    return sampleRate > 0 ? static_cast<float>(frameCount()) / static_cast<float>(sampleRate) : 0.0f;
}

bool decodeOggVorbis(std::span<const uint8_t> bytes, const std::string& name, XKPcmSound& out)
{
    // Reset first, so every failure path leaves out empty.
    out = XKPcmSound{};
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    OggVorbis_File file;
    int channels = 0;
    int rate = 0;
    if (!openChecked(file, reader, name, channels, rate))
        return false;
    // ov_pcm_total is negative on error; the cap also bounds the reserve below.
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    if (total < 0 || total > kMaxDecodedSoundFrames) {
        logError("Sound length unusable (%lld frames): %s\n", static_cast<long long>(total), name.c_str());
        ov_clear(&file);
        return false;
    }
    // For example, 44100 frames in stereo give 88200 samples.
    const size_t sampleLimit = static_cast<size_t>(total) * static_cast<size_t>(channels);
    out.samples.reserve(sampleLimit);
    char chunk[kDecodeChunkBytes];
    bool ok = true;
    for (;;) {
        int link = 0;
        // Arguments 0, 2, 1 ask for little-endian, 2-byte, signed samples; got counts bytes, not
        // frames.
        const long got = ov_read(&file, chunk, sizeof(chunk), 0, 2, 1, &link);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue; // a gap in the data: decoding goes on after it
        if (got < 0 || !sameFormat(file, link, channels, rate)) {
            // A format change is logged with code 0.
            logError("Sound decoding failed (%ld): %s\n", got < 0 ? got : 0L, name.c_str());
            ok = false;
            break;
        }
        // For example, 4096 bytes are 2048 samples.
        const size_t samples = static_cast<size_t>(got) / sizeof(int16_t);
        // The length on the last page may lie: never hold more than it announced.
        if (out.samples.size() + samples > sampleLimit) {
            logError("Sound longer than its header says: %s\n", name.c_str());
            ok = false;
            break;
        }
        const size_t at = out.samples.size();
        out.samples.resize(at + samples);
        std::memcpy(out.samples.data() + at, chunk, samples * sizeof(int16_t));
    }
    ov_clear(&file);
    // A count that is not a multiple of channels, such as 3 samples in stereo, ends in a partial
    // frame, so the whole sound is dropped.
    if (!ok || out.samples.size() % static_cast<size_t>(channels) != 0) {
        out = XKPcmSound{};
        return false;
    }
    out.channels = channels;
    out.sampleRate = rate;
    return true;
}

// Both live in one heap object, so the decoder's pointer to reader stays valid when m_state is
// moved.
struct XKOggVorbisStream::State {
    MemoryReader reader;
    OggVorbis_File file;
};

XKOggVorbisStream::XKOggVorbisStream() = default;

XKOggVorbisStream::~XKOggVorbisStream()
{
    close();
}

bool XKOggVorbisStream::open(std::span<const uint8_t> bytes, const std::string& name)
{
    // Releases any earlier decoder; on failure the stream is left closed with zeroed format.
    close();
    auto state = std::make_unique<State>();
    state->reader = MemoryReader{bytes.data(), bytes.size(), 0};
    if (!openChecked(state->file, state->reader, name, m_channels, m_sampleRate))
        return false;
    const ogg_int64_t total = ov_pcm_total(&state->file, -1);
    // An unknown length (negative total) reads as 0 frames.
    m_frameCount = total > 0 ? total : 0;
    m_state = std::move(state);
    m_name = name;
    m_open = true;
    m_failed = false;
    return true;
}

void XKOggVorbisStream::close()
{
    if (m_state != nullptr)
        ov_clear(&m_state->file);
    m_state.reset();
    m_open = false;
    m_failed = false;
    m_channels = 0;
    m_sampleRate = 0;
    m_frameCount = 0;
}

// out must hold frames * m_channels floats. ov_read_float returns one array per channel, which is
// interleaved here. With stereo, 1024 asked and 300 got, 600 floats are written and the loop asks
// for 724 more. Fewer than frames come back only at the end or after a failure.
int XKOggVorbisStream::read(float* out, int frames)
{
    if (!m_open || m_failed)
        return 0;
    int written = 0;
    while (written < frames) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&m_state->file, &pcm, frames - written, &link);
        if (got == 0)
            break;
        if (got == OV_HOLE)
            continue;
        if (got < 0 || !sameFormat(m_state->file, link, m_channels, m_sampleRate)) {
            logError("Sound stream decoding failed (%ld): %s\n", got < 0 ? got : 0L, m_name.c_str());
            m_failed = true;
            break;
        }
        const int count = static_cast<int>(got);
        float* to = out + static_cast<size_t>(written) * static_cast<size_t>(m_channels);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < m_channels; ++c)
                *to++ = pcm[c][i];
        written += count;
    }
    return written;
}

bool XKOggVorbisStream::rewind()
{
    // A stream that failed stays silent: rewinding it would only fail again, once
    // per loop.
    if (!m_open || m_failed)
        return false;
    // After a seek failure, m_failed makes every later read return 0.
    if (ov_pcm_seek(&m_state->file, 0) != 0) {
        logError("Sound stream cannot seek: %s\n", m_name.c_str());
        m_failed = true;
        return false;
    }
    return true;
}
