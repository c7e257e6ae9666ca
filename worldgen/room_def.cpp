// Room definitions and their exit matching (see room_def.h).
#include "worldgen/room_def.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "worldgen/world_types.h"

namespace {

// Compares the exits world direction by world direction. Each direction d is carried into the
// candidate's own frame through (rotation, mirror), and the pattern's bit at d must equal the
// candidate's bit there. Directions set in skipMask are passed over, so any exit, or none, is
// accepted there.
bool matchDirections(const ARoomDef& pattern, const ARoomDef& candidate, int32_t skipMask, int32_t rotation, bool mirror)
{
    for (int32_t d = 0; d < kExitDirectionCount; ++d) {
        if ((skipMask & exitBit(d)) != 0)
            continue;
        const int32_t k = localDirection(d, rotation, mirror);
        // A direction that maps outside 0..3 rejects the whole orientation rather than being
        // skipped.
        if (k < 0 || k >= kExitDirectionCount)
            return false;
        const bool wanted = (pattern.m_exitMask & exitBit(d)) != 0;
        const bool present = (candidate.m_exitMask & exitBit(k)) != 0;
        if (wanted != present)
            return false;
    }
    return true;
}

} // namespace

bool ARoomDef::hasPriorityExit(int32_t k) const
{
    return k >= 0 && k < kExitDirectionCount && (m_majorMask & exitBit(k)) != 0;
}

bool ARoomDef::matchesExits(const ARoomDef& other, int32_t rotation, bool mirror) const
{
    // No direction is skipped, so all four must agree.
    return matchDirections(*this, other, 0, rotation, mirror);
}

bool ARoomDef::matchesExitsExcept(const ARoomDef& other, const ARoomDef& free, int32_t rotation, bool mirror) const
{
    // Only free's exit bits are used, as the directions left unchecked.
    return matchDirections(*this, other, free.m_exitMask, rotation, mirror);
}

bool ARoomDef::serialize(DeflateWriter& writer) const
{
    // The field order is the record format, and deserialize must read it in exactly this order:
    // four values, then three strings.
    writer.writeValue(m_exitCount);
    writer.writeValue(m_exitMask);
    writer.writeValue(m_prioMask);
    writer.writeValue(m_majorMask);
    writer.writeString(m_levelFile);
    writer.writeString(m_prevRoom);
    writer.writeString(m_nextRoom);
    return true;
}

bool ARoomDef::deserialize(InflateReader& reader)
{
    reader.readValue(m_exitCount);
    reader.readValue(m_exitMask);
    reader.readValue(m_prioMask);
    reader.readValue(m_majorMask);
    reader.readString(m_levelFile);
    reader.readString(m_prevRoom);
    reader.readString(m_nextRoom);
    // Success is judged once, after all seven reads, by the reader's own failed flag.
    return !reader.hasFailed();
}
