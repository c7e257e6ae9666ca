// Fuzzes Ogg Vorbis decoding from memory, whole and as a stream: damaged bytes must
// fail cleanly, never read outside the buffer or allocate past the length limits.
#include "platform/ogg_vorbis.h"
#include "fuzz/fuzz_input_file.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    XKPcmSound sound;
    if (decodeOggVorbis(bytes, "fuzz input", sound)) {
        fuzzCheck(sound.channels >= 1 && sound.channels <= kMaxAudioChannels);
        fuzzCheck(sound.frameCount() <= kMaxDecodedSoundFrames);
    }
    XKOggVorbisStream stream;
    if (stream.open(bytes, "fuzz input")) {
        std::vector<float> block(512 * static_cast<size_t>(stream.channels()));
        // A stream is read twice over, as a looping layer is.
        for (int pass = 0; pass < 2; ++pass) {
            for (int blocks = 0; blocks < 4096 && stream.read(block.data(), 512) > 0; ++blocks) {
            }
            stream.rewind();
        }
    }
    return 0;
}
