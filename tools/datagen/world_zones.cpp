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
// Three countries of three worlds each, every one deeper into its country than the
// one before it; the fourth group's one world is the ending's vision, which opens
// once the third world of every country is complete.
const std::vector<WorldEntry> kWorlds = {
    {1, 1, "world1_1_deer"},
    {1, 2, "world1_2_thicket"},
    {1, 3, "world1_3_oldwood"},
    {2, 1, "world2_1_fen"},
    {2, 2, "world2_2_marsh"},
    {2, 3, "world2_3_mere"},
    {3, 1, "world3_1_ridge"},
    {3, 2, "world3_2_crags"},
    {3, 3, "world3_3_summit"},
    {4, 1, "world_vision_outro"},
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

    // The thicket beyond the deer wood (about 36 rooms): a larger grid thick with blocked
    // cells, so its ways wind and close in loops round the thickets; small dense rooms of
    // brambles and hazel round a spring, two puzzles (a ring of stones and flowers on the
    // spring's pool) and the sphere in a warren, whose great rabbit charges.
    {"world1_2_thicket", "the thicket behind the deer wood: denser, its ways winding in loops",
     "setup_type=full\n"
     "grid_size=11\n"
     "blocked=26\n"
     "minor=2\n"
     "major=1\n"
     "require_min_scenes=14\n"
     "require_loop=1\n"
     "less_branch=40\n"
     "start_need_normal=1\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_thicket_start_spring.lvl\n}\n"
     "{\nnormal_01\nm_wood_end_bracken.lvl\nm_thicket_end_brambles.lvl\nm_end_willow.lvl\n}\n"
     "{\nnormal_02\nm_wood_path_moss.lvl\nm_thicket_path_holloway.lvl\nm_wood_bend_fern.lvl\n"
     "m_thicket_bend_hazel.lvl\nm_bend_alder.lvl\n}\n"
     "{\nnormal_03\nm_wood_fork_beech.lvl\nm_wood_fork_beech_sub.lvl\nm_thicket_fork_alder.lvl\nm_fork_ruin.lvl\n}\n"
     "{\nnormal_04\nm_wood_cross_giants.lvl\n}\n"
     "{\nminor\nm_wood_minor_ring.lvl\nm_thicket_minor_spring.lvl\n}\n"
     "{\nmajor\nm_thicket_major_warren.lvl\n}\n"
     "{\nsecret\nm_secret_garden.lvl\n}\n",
     "evening_calm\nmorning_mist\nafternoon_sunny\n", "cave_dark\n", "morning_mist\n"},

    // The old wood (about 45 rooms): the country's largest grid and largest rooms, three
    // puzzles (the ring of stones, ferns over a deadfall, owls), one of them on every way
    // to the sphere under the oldest oak; a misty wood that starts in a hollow.
    {"world1_3_oldwood", "the old wood: the largest and deepest wood, the sphere behind a puzzle",
     "setup_type=full\n"
     "grid_size_x=12\n"
     "grid_size_y=11\n"
     "blocked=20\n"
     "minor=3\n"
     "major=1\n"
     "require_min_scenes=20\n"
     "require_minor_to_major=1\n"
     "less_branch=40\n"
     "start_need_normal=1\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_oldwood_start_hollow.lvl\n}\n"
     "{\nnormal_01\nm_wood_end_bracken.lvl\nm_oldwood_end_yew.lvl\nm_end_pool.lvl\n}\n"
     "{\nnormal_02\nm_wood_path_moss.lvl\nm_oldwood_path_roots.lvl\nm_wood_bend_fern.lvl\nm_bend_alder.lvl\n}\n"
     "{\nnormal_03\nm_wood_fork_beech.lvl\nm_wood_fork_beech_sub.lvl\nm_oldwood_fork_hollowoak.lvl\n"
     "m_fork_heron.lvl\n}\n"
     "{\nnormal_04\nm_wood_cross_giants.lvl\nm_cross_ford.lvl\n}\n"
     "{\nminor\nm_wood_minor_ring.lvl\nm_oldwood_minor_deadfall.lvl\nm_oldwood_minor_owls.lvl\n}\n"
     "{\nmajor\nm_oldwood_major_oak.lvl\n}\n"
     "{\nsecret\nm_secret_grotto.lvl\nm_secret_garden.lvl\n}\n",
     "morning_mist\nmorning_mist\nevening_calm\n", "cave_dark\n", "morning_mist\n"},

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
     "afternoon_sunny\nmorning_mist\n", "cave_dark\n", "evening_calm\n"},

    // The marsh beyond the fen (about 51 rooms): wider waters in larger rooms, reed
    // channels, islands and causeways, the ways branching freely and meeting again;
    // puzzles of lily pads and of reeds to break, and the sphere in a ring of drowned
    // alders.
    {"world2_2_marsh", "the marsh beyond the fen: wider waters, islands and causeways on many loops",
     "setup_type=full\n"
     "grid_size_x=13\n"
     "grid_size_y=11\n"
     "blocked=22\n"
     "minor=2\n"
     "major=1\n"
     "require_min_scenes=18\n"
     "require_loop=1\n"
     "less_branch=15\n"
     "start_need_normal=1\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_fen_start_isle.lvl\n}\n"
     "{\nnormal_01\nm_fen_end_ditch.lvl\nm_marsh_end_heronry.lvl\nm_end_cave.lvl\nm_end_cave_sub.lvl\n}\n"
     "{\nnormal_02\nm_fen_path_causeway.lvl\nm_marsh_path_channel.lvl\nm_fen_bend_dyke.lvl\n"
     "m_marsh_bend_island.lvl\nm_bend_pond.lvl\n}\n"
     "{\nnormal_03\nm_fen_fork_withies.lvl\nm_marsh_fork_causeways.lvl\nm_fork_ruin.lvl\n}\n"
     "{\nnormal_04\nm_fen_cross_meres.lvl\nm_cross_ford.lvl\n}\n"
     "{\nminor\nm_fen_minor_pads.lvl\nm_marsh_minor_reeds.lvl\n}\n"
     "{\nmajor\nm_marsh_major_alders.lvl\n}\n"
     "{\nsecret\nm_secret_garden.lvl\n}\n",
     "evening_calm\nmorning_mist\nevening_calm\n", "cave_dark\n", "evening_calm\n"},

    // The mere (about 60 rooms): the fen country's great water and largest zone, three
    // puzzles (lily pads, swans, stars drawn on the strand), one of them on every way to
    // the sphere's island, where the wolf waits.
    {"world2_3_mere", "the mere: the largest waters of the fen country, the sphere behind a puzzle",
     "setup_type=full\n"
     "grid_size=12\n"
     "blocked=16\n"
     "minor=3\n"
     "major=1\n"
     "require_min_scenes=22\n"
     "require_loop=1\n"
     "require_minor_to_major=1\n"
     "less_branch=20\n"
     "start_need_normal=1\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_fen_start_isle.lvl\n}\n"
     "{\nnormal_01\nm_fen_end_ditch.lvl\nm_mere_end_landing.lvl\nm_end_cave.lvl\nm_end_cave_sub.lvl\n}\n"
     "{\nnormal_02\nm_fen_path_causeway.lvl\nm_mere_path_shore.lvl\nm_fen_bend_dyke.lvl\nm_bend_pond.lvl\n}\n"
     "{\nnormal_03\nm_fen_fork_withies.lvl\nm_mere_fork_spit.lvl\nm_fork_ruin.lvl\n}\n"
     "{\nnormal_04\nm_fen_cross_meres.lvl\nm_cross_ford.lvl\n}\n"
     "{\nminor\nm_fen_minor_pads.lvl\nm_mere_minor_swans.lvl\nm_mere_minor_stars.lvl\n}\n"
     "{\nmajor\nm_mere_major_isle.lvl\n}\n"
     "{\nsecret\nm_secret_garden.lvl\n}\n",
     "morning_mist\nafternoon_sunny\nmorning_mist\n", "cave_dark\n", "morning_mist\n"},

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
     "evening_calm\nmorning_mist\n", "cave_dark\n", "evening_calm\n"},

    // The crags above the ridge (about 17 rooms): a wider grid mostly blocked by rock,
    // so the narrow ways branch like a tree and never meet; gullies, boulder fields
    // and a cave under an overhang, two puzzles (a figure of cairns, gorse to break) and
    // the sphere on an eyrie.
    {"world3_2_crags", "the crags above the ridge: rock fields on a tree of narrow ways",
     "setup_type=full\n"
     "grid_size_x=11\n"
     "grid_size_y=9\n"
     "blocked=26\n"
     "minor=2\n"
     "major=1\n"
     "require_min_scenes=11\n"
     "require_no_loop=1\n"
     "less_branch=80\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_crag_start_cairn.lvl\n}\n"
     "{\nnormal_01\nm_crag_end_overhang.lvl\nm_crag_end_overhang_sub.lvl\nm_crags_end_eyrie.lvl\nm_end_mud.lvl\n}\n"
     "{\nnormal_02\nm_crag_path_scree.lvl\nm_crags_path_gully.lvl\nm_crag_bend_ledge.lvl\n"
     "m_crags_bend_boulders.lvl\nm_path_signpost.lvl\n}\n"
     "{\nnormal_03\nm_crag_fork_tor.lvl\nm_fork_ruin.lvl\n}\n"
     "{\nnormal_04\nm_crag_cross_saddle.lvl\n}\n"
     "{\nminor\nm_crag_minor_cairns.lvl\nm_crags_minor_gorse.lvl\n}\n"
     "{\nmajor\nm_crags_major_eyrie.lvl\n}\n"
     "{\nsecret\nm_secret_grotto.lvl\n}\n",
     "afternoon_sunny\ndusk_ember\n", "cave_dark\n", "dusk_ember\n"},

    // The summit (about 39 rooms): the ridge country's largest zone and largest rooms,
    // ledges whose ways meet again on the heights, three puzzles (cairns, kites, flowers
    // on the snowmelt), one of them on every way to the sphere on the peak, where the wolf
    // waits.
    {"world3_3_summit", "the summit: the highest and largest ridge, the sphere behind its puzzles",
     "setup_type=full\n"
     "grid_size_x=12\n"
     "grid_size_y=10\n"
     "blocked=20\n"
     "minor=3\n"
     "major=1\n"
     "require_min_scenes=15\n"
     "require_minor_to_major=1\n"
     "less_branch=60\n"
     "load_from_list=1\n"
     "sphere_wz=world_select\n"
     "sphere_sc=.start\n",
     "{\nstart\nm_crag_start_cairn.lvl\n}\n"
     "{\nnormal_01\nm_crag_end_overhang.lvl\nm_crag_end_overhang_sub.lvl\nm_summit_end_tarn.lvl\nm_end_pool.lvl\n}\n"
     "{\nnormal_02\nm_crag_path_scree.lvl\nm_summit_path_arete.lvl\nm_crag_bend_ledge.lvl\nm_bend_alder.lvl\n}\n"
     "{\nnormal_03\nm_crag_fork_tor.lvl\nm_summit_fork_cornice.lvl\nm_fork_ruin.lvl\n}\n"
     "{\nnormal_04\nm_crag_cross_saddle.lvl\n}\n"
     "{\nminor\nm_crag_minor_cairns.lvl\nm_summit_minor_kites.lvl\nm_summit_minor_snowmelt.lvl\n}\n"
     "{\nmajor\nm_summit_major_peak.lvl\n}\n"
     "{\nsecret\nm_secret_grotto.lvl\nm_secret_garden.lvl\n}\n",
     "dusk_ember\nafternoon_sunny\ndusk_ember\n", "cave_dark\n", "dusk_ember\n"},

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
