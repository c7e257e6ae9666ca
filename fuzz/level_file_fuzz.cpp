// Fuzzes the level-file reader from memory, then resolves the locations and fills
// the room info with every orientation: whatever the bytes, nothing crashes, every
// resolved position is finite and inside the room, and every exit direction is one
// of the four.
#include "core/random.h"
#include "fuzz/fuzz_input_file.h"
#include "segment/level_file.h"
#include "segment/room_info.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzzText(data, size);
    for (int32_t rotation = 0; rotation < 4; ++rotation) {
        AWorldSegmentData level;
        fuzzCheck(level.loadFromMemory(text, "fuzz.lvl"));
        fuzzCheck(level.m_entries.size() == level.m_blockList.blocks().size());
        ARoomInfo info;
        level.fillRoomInfo(info, static_cast<uint32_t>(size) + 1u, rotation, (rotation & 1) != 0);
        if (level.getScene() == nullptr)
            continue;
        for (const auto& location : level.m_locations) {
            fuzzCheck(std::isfinite(location->m_resolvedX) && std::isfinite(location->m_resolvedY)
                && std::isfinite(location->m_resolvedZ));
            fuzzCheck(location->m_resolvedX >= info.m_roomRect.x && location->m_resolvedX <= info.m_roomRect.z);
            fuzzCheck(location->m_resolvedY >= info.m_roomRect.y && location->m_resolvedY <= info.m_roomRect.w);
        }
        for (const ARoomInfoExit& exit : info.m_exits)
            fuzzCheck(exit.direction >= 0 && exit.direction < 4);
        for (const auto& area : level.m_areas) {
            XKRandom random(1);
            area->resolve(random, rotation == 1);
            fuzzCheck(area->m_maxHalfWidth >= area->m_minHalfWidth && area->m_maxHalfHeight >= area->m_minHalfHeight);
        }
    }
    return 0;
}
