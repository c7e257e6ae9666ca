// Fuzzes object-pool settings files (".ops"): any text reads without failing, and
// reads the same way every time.
#include "fuzz/fuzz_input_file.h"
#include "segment/object_pool.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AObjectPoolSettings settings;
    settings.loadFromMemory(fuzzText(data, size), "fuzz.ops");
    AObjectPoolSettings again;
    again.loadFromMemory(fuzzText(data, size), "fuzz.ops");
    fuzzCheck(std::memcmp(&settings, &again, sizeof(AObjectPoolSettings)) == 0);
    return 0;
}
