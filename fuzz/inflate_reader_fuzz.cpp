// Fuzzes InflateReader with arbitrary files. The decompressed bytes steer what
// is read next (a byte picks the kind of the following value), so valid streams
// in the corpus reach every read path, strings with damaged lengths included.
// Every input is read twice, by the streaming reader and by the reader over the
// bytes in memory, and both must see the same values and fail at the same read
// (and hand out the same bytes before the damage where a read takes what it can).
#include "core/inflate_reader.h"
#include "fuzz/fuzz_input_file.h"

#include <istream>
#include <streambuf>
#include <string>
#include <string_view>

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

// Runs the read plan the data steers; the record is what the caller saw.
std::string readAll(InflateReader& reader)
{
    std::string seen;
    std::string text;
    for (int i = 0; i < kMaxReadsPerInput && !reader.hasFailed(); ++i) {
        uint8_t kind = 0;
        if (!reader.readValue(kind))
            break;
        bool ok = false;
        const auto keep = [&seen](const void* value, size_t bytes) {
            seen.append(static_cast<const char*>(value), bytes);
        };
        switch (kind % 7) {
        case 0: { int32_t v = 0; ok = reader.readValue(v); keep(&v, sizeof v); break; }
        case 1: { int64_t v = 0; ok = reader.readValue(v); keep(&v, sizeof v); break; }
        case 2: { float v = 0; ok = reader.readValue(v); keep(&v, sizeof v); break; }
        case 3: { double v = 0; ok = reader.readValue(v); keep(&v, sizeof v); break; }
        case 4: { bool v = false; ok = reader.readValue(v); seen.push_back(v ? 1 : 0); break; }
        // What a failed read left in its destination is no value: callers drop it,
        // and the two readers need not leave the same bytes there.
        case 5: { ok = reader.readString(text); seen += ok ? text : std::string(); break; }
        default: {
            uint8_t raw[100] = {};
            if (kind < 128) {
                ok = reader.decompress(raw, kind % sizeof(raw));
                keep(raw, ok ? kind % sizeof(raw) : 0);
                break;
            }
            // As far as the data go: fewer bytes only with the reader failed.
            const size_t got = reader.decompressUpTo(raw, kind % sizeof(raw));
            fuzzCheck(got == kind % sizeof(raw) || reader.hasFailed());
            ok = !reader.hasFailed();
            keep(raw, got);
            break;
        }
        }
        fuzzCheck(ok != reader.hasFailed());
        seen.push_back(ok ? 'y' : 'n');
    }
    reader.close();
    seen.push_back(reader.hasFailed() ? 'F' : 'G');
    seen.push_back(reader.isFinished() ? 'E' : '-');
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryBuffer buffer(data, size);
    std::istream in(&buffer);
    InflateReader streaming(in);
    const std::string streamed = readAll(streaming);
    InflateReader whole(std::string_view(reinterpret_cast<const char*>(data), size), std::string());
    fuzzCheck(readAll(whole) == streamed);
    return 0;
}
