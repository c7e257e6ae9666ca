// Fuzzes the exits of level files where the zone's layout uses them: the input is a
// level file that the data set's room list names among its start, normal (every
// exit count), minor, major and secret rooms and at the head of a room chain; the
// zone is configured, laid out and walked as the game does (zone_fuzz_harness.h),
// so that the room's exit, priority and major masks decide where it fits, how it is
// turned and which rooms lie behind it. Whatever the exits, a layout that is made
// holds together.
#include "fuzz/zone_fuzz_harness.h"

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kRoomFile = "fuzz_room.lvl";

// The data set's room list with the fuzzed room added to every list and a chain.
std::string makeRoomList()
{
    std::ifstream in(std::string("data/world/") + kFuzzListZone + "/scenes.wrs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string list = text.str();
    fuzzCheck(!list.empty());
    for (const char* segment : {"start", "normal_01", "normal_02", "normal_03", "normal_04", "minor", "major",
             "secret"}) {
        const std::string name = std::string("\n") + segment + "\n";
        const size_t at = list.find(name);
        fuzzCheck(at != std::string::npos);
        list.insert(at + name.size(), std::string(kRoomFile) + "\n");
    }
    return list + "{\nsets\n:" + kRoomFile + ",m_end_pool.lvl\n}\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzZone files;
    static const std::string roomList = makeRoomList();
    files.reset();
    files.write(std::string(kFuzzZoneName) + "/scenes.wrs", roomList);
    files.write(std::string("master/") + kRoomFile, fuzzText(data, size));
    AWorldZone zone;
    exerciseZone(zone, files);
    for (const auto& list : zone.m_generator->m_normalRooms)
        for (const ARoomDef& def : list) {
            fuzzCheck(def.m_exitCount >= 0);
            fuzzCheck((def.m_exitMask & ~0xf) == 0 && (def.m_prioMask & ~def.m_exitMask) == 0);
            fuzzCheck((def.m_majorMask & ~def.m_exitMask) == 0);
        }
    return 0;
}
