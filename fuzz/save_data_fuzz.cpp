// Fuzzes the save-file reader ("savedata.sav") from memory. Whatever the bytes, a
// file is refused (keeping no name that reaches paths) or read within the
// bounds: names that reach paths are valid,
// the world-select table and the solved lists are bounded, and a file that was
// read is written back and read again to the same slot. Every input is read twice,
// inflated in one call out of memory as the game reads it and through the
// streaming reader, and both must give the same result and the same slot.
#include "core/inflate_reader.h"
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

// Everything a read leaves in the slot.
bool sameSlot(const ASaveSlot& a, const ASaveSlot& b)
{
    return a.m_version == b.m_version && a.m_time == b.m_time && a.m_secondHeader == b.m_secondHeader
        && a.m_gameId == b.m_gameId && a.m_zoneName == b.m_zoneName && a.m_sceneName == b.m_sceneName
        && a.m_nameSeed == b.m_nameSeed && a.m_quickSave == b.m_quickSave
        && std::memcmp(&a.m_playState, &b.m_playState, sizeof(APlayState)) == 0
        && a.m_entranceName == b.m_entranceName && a.m_subEntranceDestination == b.m_subEntranceDestination
        && a.m_gateName == b.m_gateName && a.m_gateDestinationScene == b.m_gateDestinationScene
        && a.m_gateDestinationGate == b.m_gateDestinationGate && std::memcmp(&a.m_gateX, &b.m_gateX, sizeof a.m_gateX) == 0
        && std::memcmp(&a.m_gateY, &b.m_gateY, sizeof a.m_gateY) == 0
        && a.m_worldSelect.m_groups == b.m_worldSelect.m_groups && a.m_analytics == b.m_analytics
        && a.copySolvedScenes() == b.copySolvedScenes() && a.copySolvedTexts() == b.copySolvedTexts();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fileFromFuzzInput(data, size);
    ASaveSlotEnvironment environment;
    environment.m_preferenceFolder = "/nonexistent/";
    environment.m_liveCacheFolder = "/nonexistent/cache/";
    ASaveSlot slot("slot1", environment);
    ASaveSlot streamed("slot1", environment);
    // Each slot draws its own game id, name seed, avatar and sun: only the file may
    // tell them apart.
    streamed.m_gameId = slot.m_gameId;
    streamed.m_nameSeed = slot.m_nameSeed;
    streamed.m_playState = slot.m_playState;
    const bool read = slot.readSaveFile(file, "fuzz input");
    {
        std::istringstream in(file, std::ios::binary);
        InflateReader reader(in, "fuzz input");
        fuzzCheck(streamed.readSaveFile(reader) == read);
    }
    fuzzCheck(sameSlot(streamed, slot));
    if (!read) {
        fuzzCheck(slot.m_zoneName.empty() && slot.m_sceneName.empty() && slot.m_gateDestinationScene.empty());
        return 0;
    }
    checkBounds(slot);

    std::string written;
    fuzzCheck(slot.encodeSaveFile(written));
    ASaveSlot again("slot1", environment);
    fuzzCheck(again.readSaveFile(written, "written again"));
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
