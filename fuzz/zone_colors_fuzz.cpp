// Fuzzes a zone's colour lists where they are used: the input is "world_colors.dat",
// optionally followed by "@@ cave_colors.dat" and "@@ custom_colors.dat" (see
// fuzz_file_set.h), of a zone whose set-up and rooms are the data set's; the zone is
// laid out (colour regions spread from the minor rooms, secret rooms drawn another
// colour) and every room's scheme is named as the scene set-up names it
// (zone_fuzz_harness.h). Whatever the lists, every colour index lies in the world
// list and every scheme name is one of the lists' or a default.
#include "fuzz/zone_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzZone files;
    files.reset();
    const std::vector<FuzzFile> input = splitFuzzFiles(fuzzText(data, size), "world_colors.dat");
    for (const FuzzFile& file : input) {
        if (file.name == "world_colors.dat" || file.name == "cave_colors.dat" || file.name == "custom_colors.dat")
            files.write(std::string(kFuzzZoneName) + "/" + file.name, file.content);
    }
    AWorldZone zone;
    exerciseZone(zone, files);
    return 0;
}
