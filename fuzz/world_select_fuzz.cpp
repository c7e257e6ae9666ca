// Fuzzes the world list ("data/world/worlds.clt") from memory: whatever the
// blocks say, the table stays within its bounds, every name could be a zone's
// folder, and the table's save record reads back to the same table.
#include "fuzz/fuzz_input_file.h"
#include "gameflow/world_select.h"
#include "streaming/save_slot_io.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AWorldSelect table;
    table.loadFromMemory(fuzzText(data, size), "fuzz input");
    fuzzCheck(table.m_groups.size() <= static_cast<size_t>(kWorldSelectMaxGroups));
    for (size_t g = 0; g < table.m_groups.size(); ++g) {
        const AWorldSelectGroup& group = table.m_groups[g];
        fuzzCheck(group.m_id == 0 || group.m_id == static_cast<int32_t>(g + 1));
        fuzzCheck(group.m_states.size() <= static_cast<size_t>(kWorldSelectMaxWorldsPerGroup));
        for (const AWorldSelectState& state : group.m_states)
            fuzzCheck(state.m_name.empty() || isSafeZoneName(state.m_name));
    }

    std::ostringstream out(std::ios::binary);
    {
        DeflateWriter writer(out);
        fuzzCheck(table.write(writer));
        writer.finish();
    }
    AWorldSelect again;
    std::istringstream in(out.str(), std::ios::binary);
    InflateReader reader(in);
    fuzzCheck(again.read(reader));
    fuzzCheck(again.m_groups == table.m_groups);
    return 0;
}
