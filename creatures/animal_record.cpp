// Fields of the animals' scene-cache records (see animal_record.h).
#include "creatures/animal_record.h"

#include "core/log.h"
#include "objects/data_name.h"
#include "objects/object_helpers.h"
#include "segment/named_path.h"
#include "streaming/scene_string_table.h"

#include <algorithm>
#include <limits>

namespace {

// Static, so readName can return a reference that outlives the reader on every failure path.
const std::string kNoName;

} // namespace

AAnimalRecordWriter::AAnimalRecordWriter(std::span<uint8_t> record, ASceneStringTable& strings,
    const char* className)
    : m_record(record)
    , m_strings(strings)
    , m_className(className)
{
}

bool AAnimalRecordWriter::fits(size_t offset, size_t width, const char* what) const
{
    // Offset is tested first and width against the room left, so a huge offset or width cannot
    // wrap the sum; a 72-byte record takes a u16 at 70 but not at 71.
    if (offset <= m_record.size() && width <= m_record.size() - offset)
        return true;
    logError("%s record of %zu bytes has no room for a %s at %zu, not written.\n", m_className, m_record.size(), what,
        offset);
    return false;
}

void AAnimalRecordWriter::writeName(size_t offset, const std::string& text, ARecordIndexWidth width)
{
    if (!fits(offset, static_cast<size_t>(width), "name"))
        return;
    // Empty text writes index 0 without asking the string table for an index.
    const uint32_t index = text.empty() ? 0u : m_strings.getIndex(text);
    if (width == ARecordIndexWidth::k16) {
        uint16_t narrow = 0;
        // An index above 65535 is logged and 0 is written, rather than its low 16 bits, which
        // would name a different string.
        if (index > std::numeric_limits<uint16_t>::max())
            logError("%s record: %s is string %u of the scene, beyond 16 bits; written without it.\n", m_className,
                text.c_str(), static_cast<unsigned>(index));
        else
            narrow = static_cast<uint16_t>(index);
        write<uint16_t>(offset, narrow);
    } else {
        write<uint32_t>(offset, index);
    }
}

AAnimalRecordReader::AAnimalRecordReader(std::span<const uint8_t> record, const ASceneStringTable& strings,
    const char* className)
    : m_record(record)
    , m_strings(strings)
    , m_className(className)
{
}

bool AAnimalRecordReader::load(size_t offset, size_t width, void* out, const char* field) const
{
    // On failure nothing is copied, so the caller's zero-initialised value stays as it was.
    if (offset > m_record.size() || width > m_record.size() - offset) {
        logError("%s record of %zu bytes ends before its %s, default taken.\n", m_className, m_record.size(), field);
        return false;
    }
    // memcpy reads fields at odd offsets such as 70 without needing aligned access.
    std::memcpy(out, m_record.data() + offset, width);
    return true;
}

void AAnimalRecordReader::logOutOfRange(const char* field) const
{
    logError("%s record has a %s out of its range, default taken.\n", m_className, field);
}

bool AAnimalRecordReader::readFlag(size_t offset, const char* field) const
{
    uint8_t value = 0;
    // A flag past the record loads nothing, and the short-circuit then yields false.
    return load(offset, sizeof(value), &value, field) && value != 0;
}

const std::string& AAnimalRecordReader::readName(size_t offset, ARecordIndexWidth width, bool resource,
    const char* field) const
{
    uint32_t index = 0;
    if (width == ARecordIndexWidth::k16) {
        uint16_t narrow = 0;
        if (!load(offset, sizeof(narrow), &narrow, field))
            return kNoName;
        // The 16-bit index is widened so both widths share one lookup below.
        index = narrow;
    } else if (!load(offset, sizeof(index), &index, field)) {
        return kNoName;
    }
    const std::string* text = m_strings.getString(index);
    if (text == nullptr) {
        logError("%s record names string %u as its %s, past the scene's %zu strings; none taken.\n", m_className,
            static_cast<unsigned>(index), field, m_strings.size());
        return kNoName;
    }
    // Empty text skips the confinement check, so a resource field may name nothing.
    if (resource && !text->empty() && !isConfinedDataName(*text)) {
        logError("%s record names %s as its %s, outside the data folder; none taken.\n", m_className, text->c_str(),
            field);
        return kNoName;
    }
    return *text;
}

void writePathCursor(AAnimalRecordWriter& out, const APathCursorFields& at, const AWorldPathCursor& cursor,
    const std::string& groupName)
{
    const bool onPath = cursor.m_path != nullptr;
    const uint32_t limit = std::numeric_limits<uint16_t>::max();
    out.writeName(at.name, groupName, ARecordIndexWidth::k32);
    // Off a path both indices are written as 0. The path index is capped at 65535. The node index
    // is clamped in int64_t, so a negative index becomes 0 and neither cast wraps.
    out.write<uint16_t>(at.path, onPath ? static_cast<uint16_t>(std::min(cursor.m_segmentIndex, limit)) : uint16_t{0});
    out.write<uint16_t>(at.node,
        onPath ? static_cast<uint16_t>(std::clamp<int64_t>(cursor.m_pointIndex, 0, limit)) : uint16_t{0});
}

void readPathCursorIndices(const AAnimalRecordReader& in, const APathCursorFields& at, AWorldPathCursor& cursor)
{
    const ANamedPathGroup* group = cursor.m_path;
    if (group == nullptr || group->paths.empty())
        return;
    // The bounds come from the loaded group: with 3 paths the path index must lie in 0..2, and the
    // 65535 cap keeps the bound inside u16.
    const uint16_t lastPath = static_cast<uint16_t>(std::min<size_t>(group->paths.size() - 1, 65535));
    const uint16_t pathIndex = in.read<uint16_t>(at.path, 0, lastPath, 0, "path index");
    // pathIndex is already in range, so this index stays inside paths; an empty path allows only
    // node 0.
    const size_t nodes = group->paths[pathIndex].nodes.size();
    const uint16_t lastNode = static_cast<uint16_t>(std::min<size_t>(nodes > 0 ? nodes - 1 : 0, 65535));
    cursor.m_segmentIndex = pathIndex;
    cursor.m_pointIndex = in.read<uint16_t>(at.node, 0, lastNode, 0, "node index");
}
