// Small world zones written by the tests themselves under "fixtures/world/" in the
// test's private working folder: a set-up file, room level files whose exits are
// given as masks, room lists and colour lists. A generator pointed at that folder
// (setWorldDataPath) reads them as it reads the data set.
#pragma once

#include "support/test_files.h"
#include "worldgen/world_generator.h"

#include <string>
#include <vector>

namespace zonefix {

inline const std::string kWorldRoot = "fixtures/world/";

// A level file with one exit per bit of mask (1 right, 2 up, 4 left, 8 down), each
// pointing from a location near the border to one on it; prio and major mark exits.
inline std::string levelWithExits(int mask, int prio = 0, int major = 0, const std::string& extraBlocks = "")
{
    static const char* const kNames[] = {"right", "up", "left", "down"};
    static const char* const kInner[][2] = {{"0.4", "0"}, {"0", "0.4"}, {"-0.4", "0"}, {"0", "-0.4"}};
    static const char* const kOuter[][2] = {{"0.5", "0"}, {"0", "0.5"}, {"-0.5", "0"}, {"0", "-0.5"}};
    std::string text = "{\ntype=scene\nwidth=5120\nheight=5120\n}\n{\ntype=loc\nname=lcentre\n}\n";
    for (int d = 0; d < 4; ++d) {
        if ((mask & (1 << d)) == 0)
            continue;
        const std::string name = kNames[d];
        text += "{\ntype=loc\nname=l" + name + "\nx=" + kInner[d][0] + "\ny=" + kInner[d][1] + "\n}\n";
        text += "{\ntype=loc\nname=l" + name + "_out\nx=" + kOuter[d][0] + "\ny=" + kOuter[d][1] + "\n}\n";
        text += "{\ntype=exit\nname=" + name + "\nl=l" + name + "\nl2=l" + name + "_out\n";
        if ((prio & (1 << d)) != 0)
            text += "prio=1\n";
        if ((major & (1 << d)) != 0)
            text += "maj=1\n";
        text += "}\n";
    }
    return text + extraBlocks;
}

class Zone {
public:
    explicit Zone(std::string name)
        : m_name(std::move(name))
    {
    }

    const std::string& name() const { return m_name; }
    std::string folder() const { return kWorldRoot + m_name + "/"; }

    void setup(const std::string& lines) const { fixtures::writeText(folder() + "setup.wrl", lines); }
    void file(const std::string& relative, const std::string& text) const { fixtures::writeText(folder() + relative, text); }
    // A room in one of the zone's folders ("00_start", "01_normal/02" ...).
    void room(const std::string& roomFolder, const std::string& fileName, int mask, int prio = 0, int major = 0,
        const std::string& extraBlocks = "") const
    {
        file(roomFolder + "/" + fileName, levelWithExits(mask, prio, major, extraBlocks));
    }
    void colors(const std::string& world, const std::string& cave = "", const std::string& custom = "") const
    {
        file("world_colors.dat", world);
        file("cave_colors.dat", cave);
        file("custom_colors.dat", custom);
    }

    // A catalogue that can fill any grid: starts, 1..4-exit rooms of both two-exit
    // shapes, minors and majors.
    void standardRooms(int minors = 2, int majors = 2) const
    {
        room("00_start", "start_a.lvl", 1 | 2 | 4);
        room("00_start", "start_b.lvl", 1 | 4);
        room("01_normal/01", "end_a.lvl", 1, 1);
        room("01_normal/01", "end_b.lvl", 1, 1);
        room("01_normal/02", "straight_a.lvl", 1 | 4, 1 | 4);
        room("01_normal/02", "straight_b.lvl", 1 | 4, 1);
        room("01_normal/02", "corner_a.lvl", 1 | 2, 1 | 2);
        room("01_normal/02", "corner_b.lvl", 1 | 2, 2);
        room("01_normal/03", "tee_a.lvl", 1 | 2 | 4, 1);
        room("01_normal/03", "tee_b.lvl", 1 | 2 | 4, 4);
        room("01_normal/04", "cross_a.lvl", 15, 15);
        for (int i = 0; i < minors; ++i)
            room("02_minor", "minor_" + std::to_string(i) + ".lvl", 1 | 4, 1 | 4);
        for (int i = 0; i < majors; ++i)
            room("03_major", "major_" + std::to_string(i) + ".lvl", 1, 1);
        room("04_secret", "secret_a.lvl", 0);
        room("04_secret", "secret_b.lvl", 0);
        colors("sunny\ncalm\nmist\n", "cave_dark\n", "vision\n");
    }

    // A generator reading this zone, configured.
    void configure(AWorldGenerator& generator) const
    {
        generator.setWorldDataPath(kWorldRoot);
        generator.configure(m_name);
    }

private:
    std::string m_name;
};

// Solved scenes for the tests: base names of level files.
class SolvedScenes : public ASolvedSceneQuery {
public:
    bool isSceneSolved(const std::string& levelPath) const override
    {
        std::string base = levelPath.substr(levelPath.find_last_of("/\\") + 1);
        base = base.substr(0, base.rfind('.'));
        return hasSolvedScene(base);
    }
    bool hasSolvedScene(const std::string& name) const override
    {
        for (const std::string& solved : names) {
            if (solved == name)
                return true;
        }
        return false;
    }
    std::vector<std::string> names;
};

// A grid built by hand: every cell empty, the given size.
inline void makeGrid(AWorldGenerator& generator, int32_t width, int32_t height)
{
    generator.m_width = width;
    generator.m_height = height;
    generator.createGrid();
    generator.clearCellLists();
}

// Puts a room of the given exit mask (own orientation) at a cell.
inline AWorldGridNode& putRoom(AWorldGenerator& generator, int32_t x, int32_t y, int32_t type, int mask,
    int32_t rotation = 0, bool mirror = false, const std::string& levelFile = "")
{
    AWorldGridNode& node = *generator.getGridNode(x, y);
    node.m_type = type;
    node.m_roomDef = ARoomDef();
    node.m_roomDef.m_exitMask = mask;
    for (int d = 0; d < 4; ++d)
        node.m_roomDef.m_exitCount += (mask >> d) & 1;
    node.m_roomDef.m_levelFile = levelFile;
    node.m_rotation = rotation;
    node.m_mirror = mirror;
    switch (type) {
    case kNodeStart:
        generator.m_startCells.push_back({x, y});
        generator.m_keyCells.push_back({x, y});
        break;
    case kNodeNormal:
        generator.m_normalCells.push_back({x, y});
        break;
    case kNodeMinor:
        generator.m_minorCells.push_back({x, y});
        generator.m_keyCells.push_back({x, y});
        break;
    case kNodeMajor:
        generator.m_majorCells.push_back({x, y});
        generator.m_keyCells.push_back({x, y});
        break;
    default:
        break;
    }
    return node;
}

} // namespace zonefix
