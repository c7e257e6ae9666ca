// Scenery record helpers (see scenery_record.h).
#include "scenery/scenery_record.h"

#include "objects/data_name.h"
#include "streaming/scene_string_table.h"

namespace SceneryRecord {

// A null text means the index lies past the table; the log gives both the index and the table
// size.
const std::string* nameAt(const ASceneStringTable& strings, uint32_t index, bool resource)
{
    const std::string* name = strings.getString(index);
    if (name == nullptr) {
        logError("Scenery record names string %u of a table of %zu.\n", static_cast<unsigned>(index), strings.size());
        return nullptr;
    }
    // Only resource names are checked against the data folder, and an empty name passes, so a
    // record may leave its resource unnamed.
    if (resource && !name->empty() && !isConfinedDataName(*name)) {
        logError("Scenery record names a resource outside the data folder: %s\n", name->c_str());
        return nullptr;
    }
    return name;
}

} // namespace SceneryRecord
