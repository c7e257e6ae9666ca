// Fuzzes a zone's set-up values ("setup.wrl") where they are used: the input is the
// set-up file of a zone whose room catalogue and colours are the data set's; the
// zone is configured, laid out and walked as the game does (zone_fuzz_harness.h).
// Whatever the values, a set-up is refused or gives a layout within its bounds, in
// bounded time, whose rooms, links, spheres and cache hold together.
#include "fuzz/zone_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzZone files;
    files.reset();
    files.write(std::string(kFuzzZoneName) + "/setup.wrl", fuzzText(data, size));
    AWorldZone zone;
    exerciseZone(zone, files);
    return 0;
}
