// The world's zones: each zone folder's "setup.wrl" (grid, room counts and the rules
// its layout must satisfy, sphere targets), the room list "scenes.wrs" of the zones
// that take their rooms from data/world/master (with room chains), the three colour
// lists, and "data/world/worlds.clt", the world select's table of worlds. The room
// level files themselves are written by world_levels.cpp.
#include "datagen.h"
#include "world_rooms.h"

#include <string>
#include <vector>

namespace datagen::world {

namespace {

// clang-format off
const std::vector<WorldEntry> kWorlds = {
    {1, 1, "world1_1_deer"},
    {2, 1, "world2_1_fen"},
    {3, 1, "world3_1_ridge"},
};

struct ZoneSpec {
    const char* name;
    const char* about;
    const char* setup;       // the key=value lines of "setup.wrl"
    const char* sceneList;   // "scenes.wrs", or null for a zone with room folders
    const char* worldColors; // one scheme name per line
    const char* caveColors;
    const char* customColors;
};

const std::vector<ZoneSpec> kZones = {
    {"world_mainmenu", "the hill behind the title screen: one room, never cached",
     "setup_type=simple\n"
     "grid_size=1\n"
     "block_flip=1\n"
     "dont_serialize=1\n",
     nullptr, "evening_calm\n", "cave_dark\n", "evening_calm\n"},

    {"world_select", "the hall of the world select: one room with a sphere per world",
     "setup_type=simple\n"
     "grid_size=1\n"
     "block_flip=1\n",
     nullptr, "afternoon_sunny\n", "cave_dark\n", "afternoon_sunny\n"},

    {"world1_1_deer", "the first world: a deer wood of a few rooms around a sphere",
     "setup_type=full\n"
     "grid_size=9\n"
     "blocked=2\n"
     "minor=1\n"
     "major=1\n"
     "require_min_scenes=8\n"
     "require_max_scenes=30\n"
     "less_branch=30\n"
     "start_need_normal=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     nullptr, "afternoon_sunny\nevening_calm\n", "cave_dark\n", "afternoon_sunny\n"},

    {"world2_1_fen", "a fen of ponds and boardwalks whose ways come round in a loop",
     "setup_type=full\n"
     "grid_size_x=11\n"
     "grid_size_y=9\n"
     "blocked=3\n"
     "minor=2\n"
     "major=1\n"
     "require_min_scenes=12\n"
     "require_loop=1\n"
     "less_branch=20\n"
     "start_need_normal=1\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_start_reeds.lvl\nm_start_jetty.lvl\n}\n"
     "{\nnormal_01\nm_end_pool.lvl\nm_end_willow.lvl\nm_end_cave.lvl\nm_end_cave_sub.lvl\n}\n"
     "{\nnormal_01_buffer1\nm_end_mud.lvl\n}\n"
     "{\nnormal_02\nm_path_boardwalk.lvl\nm_path_sedge.lvl\nm_path_signpost.lvl\n"
     ":m_chain_bridge_a.lvl,m_chain_bridge_b.lvl\nm_bend_alder.lvl\nm_bend_pond.lvl\n}\n"
     "{\nnormal_02_buffer1\nm_path_reeds.lvl\nm_bend_reeds.lvl\n}\n"
     "{\nnormal_03\nm_fork_isle.lvl\nm_fork_heron.lvl\nm_fork_ruin.lvl\n}\n"
     "{\nnormal_03_buffer1\nm_fork_mud.lvl\n}\n"
     "{\nnormal_04\nm_cross_marsh.lvl\nm_cross_ford.lvl\n}\n"
     "{\nminor\nm_minor_lilies.lvl\nm_minor_stones.lvl\nm_minor_birds.lvl\n}\n"
     "{\nmajor\nm_major_sphere.lvl\nm_major_tower.lvl\n}\n"
     "{\nsecret\nm_secret_grotto.lvl\nm_secret_garden.lvl\n}\n"
     "{\nsets\n:m_chain_bridge_a.lvl,m_chain_bridge_b.lvl\n}\n",
     "afternoon_sunny\nevening_calm\n", "cave_dark\n", "evening_calm\n"},

    {"world3_1_ridge", "a windy ridge whose ways branch like a tree, the sphere behind a puzzle",
     "setup_type=full\n"
     "grid_size=9\n"
     "blocked=18\n"
     "minor=1\n"
     "major=1\n"
     "require_min_scenes=8\n"
     "require_no_loop=1\n"
     "require_minor_to_major=1\n"
     "less_branch=90\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_start_ridge.lvl\n}\n"
     "{\nnormal_01\nm_end_pool.lvl\nm_end_willow.lvl\nm_end_cave.lvl\nm_end_cave_sub.lvl\nm_end_mud.lvl\n}\n"
     "{\nnormal_02\nm_path_boardwalk.lvl\nm_path_sedge.lvl\nm_bend_alder.lvl\nm_bend_pond.lvl\n}\n"
     "{\nnormal_02_buffer1\nm_path_reeds.lvl\nm_bend_reeds.lvl\n}\n"
     "{\nnormal_03\nm_fork_isle.lvl\nm_fork_heron.lvl\nm_fork_ruin.lvl\nm_fork_mud.lvl\n}\n"
     "{\nnormal_04\nm_cross_marsh.lvl\n}\n"
     "{\nminor\nm_minor_lilies.lvl\n}\n"
     "{\nmajor\nm_major_sphere.lvl\n}\n"
     "{\nsecret\nm_secret_grotto.lvl\nm_secret_garden.lvl\n}\n",
     "evening_calm\nafternoon_sunny\n", "cave_dark\n", "evening_calm\n"},

    {"world_vision_outro", "the ending vision: one room, its colours from the custom list",
     "setup_type=simple\n"
     "grid_size=1\n"
     "block_flip=1\n",
     nullptr, "afternoon_sunny\n", "cave_dark\n", "evening_calm\n"},
};
// clang-format on

std::string withHeader(const char* about, const char* what, const std::string& body)
{
    return std::string("# ") + what + ": " + about + "\n# Made by the data generator (tools/datagen/world_zones.cpp).\n"
        + body;
}

void generateWorldZones(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path world = dataRoot / "world";
    for (const ZoneSpec& zone : kZones) {
        const std::filesystem::path folder = world / zone.name;
        writeFile(folder / "setup.wrl", withHeader(zone.about, zone.name, zone.setup));
        if (zone.sceneList != nullptr)
            writeFile(folder / "scenes.wrs", withHeader(zone.about, "rooms", zone.sceneList));
        writeFile(folder / "world_colors.dat", withHeader(zone.about, "colour schemes", zone.worldColors));
        writeFile(folder / "cave_colors.dat", withHeader(zone.about, "cave colour schemes", zone.caveColors));
        writeFile(folder / "custom_colors.dat", withHeader(zone.about, "custom colour schemes", zone.customColors));
    }
    std::string table = "# The worlds of the world select: group c, world w within it, zone n.\n"
                        "# Made by the data generator (tools/datagen/world_zones.cpp).\n";
    for (const WorldEntry& entry : kWorlds) {
        table += "{\nc=" + std::to_string(entry.group) + "\nw=" + std::to_string(entry.index) + "\nn=" + entry.zone
            + "\n}\n";
    }
    writeFile(world / "worlds.clt", table);
}

} // namespace

const std::vector<WorldEntry>& worldEntries()
{
    return kWorlds;
}

VELDRUNE_DATAGEN("world_zones", generateWorldZones);

} // namespace datagen::world
