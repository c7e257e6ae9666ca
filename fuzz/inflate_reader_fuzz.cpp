// Fuzzes InflateReader with arbitrary files. The decompressed bytes steer what
// is read next (a byte picks the kind of the following value), so valid streams
// in the corpus reach every read path, strings with damaged lengths included.
#include "core/inflate_reader.h"
#include "fuzz/fuzz_input_file.h"

#include <istream>
#include <streambuf>

namespace {

constexpr int kMaxReadsPerInput = 4096;

// Reads straight out of the fuzzer's bytes without copying them.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const uint8_t* data, size_t size)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryBuffer buffer(data, size);
    std::istream in(&buffer);
    InflateReader reader(in);
    std::string text;
    for (int i = 0; i < kMaxReadsPerInput && !reader.hasFailed(); ++i) {
        uint8_t kind = 0;
        if (!reader.readValue(kind))
            break;
        bool ok = false;
        switch (kind % 7) {
        case 0: { int32_t v; ok = reader.readValue(v); break; }
        case 1: { int64_t v; ok = reader.readValue(v); break; }
        case 2: { float v; ok = reader.readValue(v); break; }
        case 3: { double v; ok = reader.readValue(v); break; }
        case 4: { bool v; ok = reader.readValue(v); break; }
        case 5: { ok = reader.readString(text); break; }
        default: { uint8_t raw[100]; ok = reader.decompress(raw, kind % sizeof(raw)); break; }
        }
        fuzzCheck(ok != reader.hasFailed());
    }
    reader.close();
    return 0;
}
