// ARoomDef: one room of a zone's catalogue, the level file that describes it and its
// exits in its own, unturned orientation; and the exit matching that decides in which
// orientations (quarter turns, mirror) a room fits a cell of the grid.
#pragma once

#include <cstdint>
#include <string>

class DeflateWriter;
class InflateReader;

struct ARoomDef {
    int32_t m_exitCount = 0;  // exits of the level file (a direction named twice counts twice)
    int32_t m_exitMask = 0;   // ExitMaskBit bits
    int32_t m_prioMask = 0;   // bits of the exits marked "prio"
    int32_t m_majorMask = 0;  // bits of the exits marked "maj": the room's priority exit
    std::string m_levelFile;  // level file, relative to the data root
    std::string m_prevRoom;   // file base name of the room before this one in its chain
    std::string m_nextRoom;   // file base name of the room after this one in its chain

    const std::string& getLevelFile() const { return m_levelFile; }
    // Bit k of the major mask, for an unturned direction k = 0..3.
    bool hasPriorityExit(int32_t k) const;
    // This definition is the required pattern, other the candidate: for every world
    // direction, this mask's bit equals the candidate's exit seen through (rotation,
    // mirror).
    bool matchesExits(const ARoomDef& other, int32_t rotation, bool mirror) const;
    // The same, skipping the directions set in free's mask.
    bool matchesExitsExcept(const ARoomDef& other, const ARoomDef& free, int32_t rotation, bool mirror) const;

    // The zone-cache record: four i32, then three strings. Writing always succeeds as
    // far as this record is concerned (the writer keeps its own failed flag).
    bool serialize(DeflateWriter& writer) const;
    bool deserialize(InflateReader& reader);

    bool operator==(const ARoomDef&) const = default;
};
