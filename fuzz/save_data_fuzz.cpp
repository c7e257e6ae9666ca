// Fuzzes the save-file reader ("savedata.sav") from memory. Whatever the bytes, a
// file is refused (keeping no name that reaches paths) or read within the
// bounds: names that reach paths are valid,
// the world-select table and the solved lists are bounded, and a file that was
// read is written back and read again to the same slot.
#include "fuzz/fuzz_input_file.h"
#include "fuzz/save_file_input.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_io.h"

#include <cstring>
#include <sstream>

namespace {

void checkBounds(const ASaveSlot& slot)
{
    fuzzCheck(slot.m_zoneName.empty() || isSafeZoneName(slot.m_zoneName));
    fuzzCheck(slot.m_sceneName.empty() || isSafeSceneName(slot.m_sceneName));
    fuzzCheck(slot.m_gateDestinationScene.empty() || isSafeSceneName(slot.m_gateDestinationScene));
    fuzzCheck(slot.m_worldSelect.m_groups.size() <= static_cast<size_t>(kWorldSelectMaxGroups));
    for (const AWorldSelectGroup& group : slot.m_worldSelect.m_groups) {
        fuzzCheck(group.m_states.size() <= static_cast<size_t>(kWorldSelectMaxWorldsPerGroup));
        for (const AWorldSelectState& state : group.m_states)
            fuzzCheck(state.m_name.empty() || isSafeZoneName(state.m_name));
    }
    fuzzCheck(slot.copySolvedScenes().size() <= kSolvedEntriesMax);
    fuzzCheck(slot.copySolvedTexts().size() <= kSolvedEntriesMax);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fileFromFuzzInput(data, size);
    ASaveSlotEnvironment environment;
    environment.m_preferenceFolder = "/nonexistent/";
    environment.m_liveCacheFolder = "/nonexistent/cache/";
    ASaveSlot slot("slot1", environment);
    std::istringstream in(file, std::ios::binary);
    if (!slot.readSaveFile(in, "fuzz input")) {
        fuzzCheck(slot.m_zoneName.empty() && slot.m_sceneName.empty() && slot.m_gateDestinationScene.empty());
        return 0;
    }
    checkBounds(slot);

    std::string written;
    fuzzCheck(slot.encodeSaveFile(written));
    ASaveSlot again("slot1", environment);
    std::istringstream back(written, std::ios::binary);
    fuzzCheck(again.readSaveFile(back, "written again"));
    fuzzCheck(again.m_time == slot.m_time && again.m_secondHeader == slot.m_secondHeader);
    fuzzCheck(again.m_gameId == slot.m_gameId && again.m_zoneName == slot.m_zoneName);
    fuzzCheck(again.m_sceneName == slot.m_sceneName && again.m_nameSeed == slot.m_nameSeed);
    fuzzCheck(again.m_quickSave == slot.m_quickSave);
    fuzzCheck(std::memcmp(&again.m_playState, &slot.m_playState, sizeof(APlayState)) == 0);
    fuzzCheck(again.m_entranceName == slot.m_entranceName);
    fuzzCheck(again.m_gateName == slot.m_gateName && again.m_gateDestinationGate == slot.m_gateDestinationGate);
    fuzzCheck(again.m_worldSelect.m_groups == slot.m_worldSelect.m_groups);
    fuzzCheck(again.m_analytics == slot.m_analytics);
    fuzzCheck(again.copySolvedScenes() == slot.copySolvedScenes());
    fuzzCheck(again.copySolvedTexts() == slot.copySolvedTexts());
    return 0;
}
