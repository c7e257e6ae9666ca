// The rooms of the world's zones, shared by the level-file writer (world_levels.cpp)
// and the zone writer (world_zones.cpp): which level files exist, where they lie,
// their exits and what they hold. A zone's rooms lie either in its own room folders
// or in the shared folder data/world/master, named by the zone's "scenes.wrs".
#pragma once

#include <cstdint>
#include <vector>

namespace datagen::world {

// Exit bits of a room in its own orientation (as the generator counts them).
enum Exit : int {
    kRight = 1,
    kUp = 2,
    kLeft = 4,
    kDown = 8,
};

// What a room is for; decides its scene flags and its folder in a zone.
enum class Role {
    kStart,   // a zone's start room
    kNormal,  // grown rooms; the folder is chosen by the exit count
    kMinor,   // rooms with a puzzle; each gets its own colour region
    kMajor,   // the zone's sphere room
    kSecret,  // behind a sub-entrance of kind "secret"; no grid exits
    kSub,     // a cave behind a sub-entrance of kind "sub" ("_sub" in its name)
    kSingle,  // the one room of a simple zone
};

// What stands in a room besides its ground.
enum Feature : uint32_t {
    kSphere = 1u << 0,          // the zone's sphere (kind 1: the set-up's sphere target)
    kSubEntrance = 1u << 1,     // a cave entrance ("se_dest=sub")
    kSecretEntrance = 1u << 2,  // a hidden entrance ("se_dest=secret")
    kWayBack = 1u << 3,         // the way back out of a cave or secret room (empty "se_dest")
    kStoryteller = 1u << 4,     // a storyteller ("rhetor")
    kPattern = 1u << 5,         // a complex pattern ("pattern")
    kPond = 1u << 6,            // a water area
    kWindField = 1u << 7,       // a wind area
    kGateSpot = 1u << 8,        // a gate spawn point
    kAltClearings = 1u << 10,   // two alternative clearings, one kept per room seed
    kWorldSpheres = 1u << 11,   // one sphere per world of the world select
    kIsland = 1u << 12,         // a lake with an island: a ring of water areas round dry ground
};

struct RoomSpec {
    const char* file;    // level file name
    const char* about;   // the comment at the top of the file
    Role role;
    int exits;           // Exit bits
    int prio;            // exits a first visit prefers to enter through
    int major;           // the exit that leads on toward the sphere (at most one)
    int cellsAcross;     // scene width in 512-unit cells
    int cellsDown;       // scene height in 512-unit cells
    uint32_t features;   // Feature bits
};

// A room folder of a zone ("00_start", "01_normal/02" ...) or the master folder.
struct RoomFolder {
    const char* zone;    // zone name, or "master"
    const char* folder;  // below the zone folder; empty for the master folder
    std::vector<RoomSpec> rooms;
};

// Every room of the data set, by folder.
const std::vector<RoomFolder>& roomFolders();

// The worlds of the world select, in group order (group, index, zone).
struct WorldEntry {
    int group;
    int index;
    const char* zone;
};
const std::vector<WorldEntry>& worldEntries();

} // namespace datagen::world
