// What the fuzz targets of a zone's data share: a world folder of this process that
// holds one zone ("fz") made of the data set's files (the fen's set-up, room list and
// colour lists, the deer wood's room folders, every room of "master" as a link), into
// which a target writes its input over the file it fuzzes; and the walk over the
// zone that the game makes once it is configured: the layout from a fixed seed, the
// rooms behind every exit, neighbours turned towards the player, gates, sub-rooms and
// spheres linked, the colour scheme of every room, and the zone cache written and
// read back. Every value the zone's files give reaches the code that uses it.
#pragma once

#include "fuzz/fuzz_file_set.h"
#include "core/paths.h"
#include "segment/level_file.h"
#include "segment/world_segment.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kFuzzZoneName = "fz";
constexpr uint32_t kFuzzZoneSeed = 7;
constexpr int32_t kFuzzZoneAttempts = 32; // layouts tried before the walk gives up on a set-up
// The data set's zones the fixture is made of.
constexpr const char* kFuzzListZone = "world2_1_fen";   // set-up, "scenes.wrs", colour lists
constexpr const char* kFuzzFolderZone = "world1_1_deer"; // room folders

// The scenes the walk takes for solved: those whose base name ends in "a" or "b"
// (the first rooms of the data set's chains among them).
class FuzzSolvedScenes final : public ASolvedSceneQuery {
public:
    bool isSceneSolved(const std::string& levelPath) const override
    {
        const size_t dot = levelPath.find_last_of('.');
        const size_t slash = levelPath.find_last_of('/');
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        return endsSolved(std::string_view(levelPath).substr(0, hasExtension ? dot : levelPath.size()));
    }
    bool hasSolvedScene(const std::string& name) const override { return endsSolved(name); }

private:
    static bool endsSolved(std::string_view name) { return !name.empty() && (name.back() == 'a' || name.back() == 'b'); }
};

class FuzzZone {
public:
    FuzzZone() : m_folder("zone")
    {
        std::error_code error;
        m_dataWorld = std::filesystem::absolute("data/world", error).string();
        fuzzCheck(std::filesystem::is_directory(m_dataWorld + "/" + kFuzzListZone, error));
    }

    // The world folder (ends in "/"): the generator's world data path.
    std::string worldPath() const { return m_folder.path() + "/world/"; }
    std::string zonePath() const { return worldPath() + kFuzzZoneName + "/"; }

    // Makes the zone of the data set's files again; the target then writes its own.
    void reset()
    {
        m_folder.reset();
        const std::string list = m_dataWorld + "/" + kFuzzListZone + "/";
        const std::string folders = m_dataWorld + "/" + kFuzzFolderZone + "/";
        for (const char* file : {"setup.wrl", "scenes.wrs", "world_colors.dat", "cave_colors.dat", "custom_colors.dat"})
            m_folder.link(std::string("world/") + kFuzzZoneName + "/" + file, list + file);
        for (const char* room : {"00_start", "01_normal", "02_minor", "03_major", "04_secret"})
            m_folder.link(std::string("world/") + kFuzzZoneName + "/" + room, folders + room);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_dataWorld + "/master", error))
            m_folder.link("world/master/" + entry.path().filename().string(), entry.path().string());
    }

    // Writes a file below the world folder ("fz/setup.wrl", "master/x.lvl").
    bool write(const std::string& name, const std::string& content) { return m_folder.write("world/" + name, content); }

private:
    FuzzFolder m_folder;
    std::string m_dataWorld;
};

// A grid node's room file lies in the world folder the zone was read from.
inline void checkRoomFile(const AWorldGridNode& node, const std::string& worldPath)
{
    const std::string& file = node.m_roomDef.m_levelFile;
    fuzzCheck(file.empty() || file.rfind(worldPath, 0) == 0);
}

// Configures the zone from its files and, when that succeeds, walks it as the game
// does. The generator must be the zone's.
inline void exerciseZone(AWorldZone& zone, const FuzzZone& files)
{
    static const FuzzSolvedScenes solved;
    AWorldGenerator& generator = *zone.m_generator;
    generator.setWorldDataPath(files.worldPath());
    generator.setSolvedScenes(&solved);
    // Hopeless set-ups spend every attempt; a few show what they do.
    generator.setMaxAttempts(kFuzzZoneAttempts);
    zone.m_name = kFuzzZoneName;
    generator.configure(kFuzzZoneName);
    if (!generator.m_configured || !generator.generate(kFuzzZoneSeed))
        return;

    fuzzCheck(generator.m_width >= 1 && generator.m_height >= 1);
    fuzzCheck(generator.m_width <= kMaxGridSide && generator.m_height <= kMaxGridSide);
    fuzzCheck(generator.m_nodes.size() == static_cast<size_t>(generator.m_width) * generator.m_height);
    const int32_t colors = static_cast<int32_t>(generator.m_worldColors.size());
    std::vector<std::string> scenes;
    for (const AWorldGridNode& node : generator.m_nodes) {
        checkRoomFile(node, files.worldPath());
        fuzzCheck(node.m_colorIndex >= -1 && node.m_colorIndex < std::max(colors, 1));
        if (node.isRoom())
            scenes.push_back(node.getSceneName());
    }
    fuzzCheck(!scenes.empty());

    // The rooms behind the exits, neighbours turned towards the player, visits.
    for (const std::string& scene : scenes) {
        for (const char* exit : {"right", "up", "left", "down"}) {
            std::string target;
            std::string entrance;
            if (generator.getSceneByExit(scene, exit, target, entrance))
                fuzzCheck(generator.getGridNodeByScene(target) != nullptr);
        }
        std::vector<AWorldGridNode*> neighbours;
        std::vector<AWorldGridNode*> turned;
        generator.getNeighbourScenes(scene, true, neighbours, turned);
        generator.setSceneVisited(scene);
    }
    for (int32_t direction = -1; direction <= kExitDirectionCount; ++direction)
        generator.findNextRoomInDirection(scenes.front(), direction);
    generator.clearVisited();

    // Gates, sub-rooms and spheres from the first room.
    ALinkSource source{scenes.front(), "fuzz.lvl", kFuzzZoneName};
    AGateLink gate{source, "normal", "", ""};
    generator.connectGate(gate);
    fuzzCheck(gate.destinationScene.empty() || generator.getGridNodeByScene(gate.destinationScene) != nullptr);
    for (const char* kind : {"secret", "sub1", "none", ""}) {
        ASubEntranceLink sub{source, kind, ""};
        generator.connectSubEntrance(sub, scenes.front());
        if (!sub.targetScene.empty() && std::string(kind).size() > 1) {
            AWorldGridNode* special = generator.getGridNodeByScene(sub.targetScene);
            fuzzCheck(special != nullptr);
            checkRoomFile(*special, files.worldPath());
            special->loadRoomInfo();
        }
    }
    for (size_t i = 0; i <= generator.m_sphereZones.size(); ++i) {
        ASphereLink sphere{source, "sphere", 1, "", ""};
        generator.checkSphereConfig(sphere);
        generator.recordSphereUse(sphere);
    }

    // The colour scheme of every room, as the scene set-up names it.
    ALevelScene plain;
    ALevelScene sub;
    sub.m_subScene = true;
    ALevelScene custom;
    for (const AWorldGridNode& node : generator.m_nodes) {
        custom.m_customColor = node.m_colorIndex + 1;
        for (const ALevelScene* scene : {&plain, &sub, &custom}) {
            const std::string name = schemeNameFor(*scene, node.m_colorIndex, &zone);
            const bool listed = std::find(generator.m_worldColors.begin(), generator.m_worldColors.end(), name) !=
                                    generator.m_worldColors.end() ||
                                std::find(generator.m_caveColors.begin(), generator.m_caveColors.end(), name) !=
                                    generator.m_caveColors.end() ||
                                std::find(generator.m_customColors.begin(), generator.m_customColors.end(), name) !=
                                    generator.m_customColors.end();
            fuzzCheck(listed || name == kDefaultColorScheme || name == kDefaultCaveColorScheme);
        }
    }

    // The zone cache: what is written reads back into a zone of the same name.
    std::string bytes;
    fuzzCheck(generator.serializeToBytes(bytes));
    AWorldGenerator again;
    again.setWorldDataPath(files.worldPath());
    again.m_name = kFuzzZoneName;
    fuzzCheck(again.deserializeFromBytes(bytes, "fz.gen"));
    fuzzCheck(again.m_width == generator.m_width && again.m_height == generator.m_height);
    fuzzCheck(again.m_specialNodes.size() == generator.m_specialNodes.size());
}
