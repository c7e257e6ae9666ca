// Fuzzes scene lists ("scenes.wrs") and their room chains where they are used: the
// input is a zone's room list, optionally followed by level files of its own ("@@
// name.lvl" lines, see fuzz_file_set.h) beside the data set's rooms; the zone (the
// data set's set-up, which reads its rooms from the list) is configured, laid out
// and walked as the game does (zone_fuzz_harness.h). Whatever the list, every room
// it names stays inside the world folder, chains link what they name, and a layout
// that is made holds together.
#include "fuzz/zone_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzZone files;
    files.reset();
    const std::vector<FuzzFile> input = splitFuzzFiles(fuzzText(data, size), "scenes.wrs");
    files.write(std::string(kFuzzZoneName) + "/scenes.wrs", input.front().content);
    for (size_t i = 1; i < input.size(); ++i)
        files.write("master/" + input[i].name, input[i].content);
    AWorldZone zone;
    exerciseZone(zone, files);
    for (const auto* list : {&zone.m_generator->m_startRooms, &zone.m_generator->m_minorRooms,
             &zone.m_generator->m_majorRooms, &zone.m_generator->m_secretRooms, &zone.m_generator->m_subRooms})
        for (const ARoomDef& def : *list)
            fuzzCheck(def.m_levelFile.rfind(files.worldPath() + "master/", 0) == 0);
    return 0;
}
