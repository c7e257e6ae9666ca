// The object pools and pool settings of the rooms (data/world/objectpools/) and the
// water particles: the shore-wave faders and the ripple arcs (data/particles/water/).
// Pools name only descriptors of the data set; every pool has its three segments
// (node, noise, path) and uses random lists, nested ones among them, so each room
// resolves its own mix. Strips are white: the game colours them from the scheme.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;

struct Pool {
    const char* name;
    std::string text;
};

// Creatures among a pool's scenery: one in `count` names of a name list is the
// creature, the others take turns from `common`. A room's node groups draw some
// hundreds of objects from their lines, each a random name of its line, so a line
// of the creature alone (or a random list resolved to it, once for the whole room)
// would fill the room with dozens of them. Drawn this rarely, a room holds a few:
// a step of a group repeats its parent's name now and then, so they lie together.
std::string rareAmong(const char* rare, int count, std::initializer_list<const char*> common)
{
    std::string line = std::string(":") + rare;
    const auto* name = common.begin();
    for (int i = 1; i < count; ++i) {
        line += std::string(",") + *name;
        if (++name == common.end())
            name = common.begin();
    }
    return line;
}

constexpr int kWolfNames = 30;       // names of the den's floor line per wolf
constexpr int kDenBeeNames = 80;     // names of the den's bush line per bee swarm, in half of the dens
constexpr int kGladeBeeNames = 120;  // names of the glade's bush line per bee swarm

// One pool per kind of room and landscape: start rooms stay open, normal rooms mix
// plants and rocks, minor and major rooms grow denser woods, secret rooms are stony;
// wolves sleep only in the sphere rooms at the end of each zone's way ("den"), a
// pack of a few (two to four on average, a dozen at most), and bee swarms live
// off the bushes of the deeper rooms, one now and then.
const Pool kPools[] = {
    {"meadow_start",
        "# start rooms: open meadow with a few bushes\n"
        "{\nnode\n[2;bushround_green;bushround_yellow;:bushround_pink,bushsparse1]\ntreeround1\n"
        ":stone1,rockmedium\n}\n"
        "{\nnoise\ngrass1\n[1;grass1;groundobject1]\n}\n"
        "{\npath\n:grass1,groundobject1\nstone1\n}\n"},
    {"meadow",
        "# normal rooms: trees, bushes and rocks, grass patches\n"
        "{\nnode\n[2;treecone;treeround1;[1;bushround_green;bushround_pink;bushround_yellow]]\n"
        ":bushround_green,bushsparse1\nrockmedium\n[1;ormbunke1;:stone1,rockmedium]\n}\n"
        "{\nnoise\ngrass1\n[1;groundobject1;grass1;patch_grass]\n}\n"
        "{\npath\n:grass1,stone1\ngroundobject1\n}\n"},
    {"glade",
        "# the hall of the world spheres: a glade of ferns and blue bushes\n"
        "{\nnode\n[2;ormbunke1;bushscatter_blue;:treeround1,treecone]\n:bushscatter_blue,bushround_pink\n"
        "stone1\n[1;bushjump1;ormbunke_jump;bushteleport1]\n}\n"
        "{\nnoise\n[1;grass1;ormbunke1]\ngrass1\n}\n"
        "{\npath\ngroundobject1\n}\n"},
    {"glade_bees",
        "# deeper rooms off the ways (puzzles, secrets): the glade, where a bee swarm may live off the bushes\n"
        "# (a swarm is one name in " + std::to_string(kGladeBeeNames) + ")\n"
        "{\nnode\n[2;ormbunke1;bushscatter_blue;:treeround1,treecone]\n:bushscatter_blue,bushround_pink\n"
        "stone1\n[1;bushjump1;ormbunke_jump;bushteleport1]\n" +
            rareAmong("beeswarm1", kGladeBeeNames, {"bushround_pink", "ormbunke1"}) + "\n}\n"
        "{\nnoise\n[1;grass1;ormbunke1]\ngrass1\n}\n"
        "{\npath\ngroundobject1\n}\n"},
    {"forest",
        "# major rooms: dense woods\n"
        "{\nnode\n:treecone,treeround1\n[3;treecone;treeround1;ormbunke1;[2;bushround_green;bushsparse1;"
        "bushround_yellow]]\nrocklarge\ntreeconedanger1\n}\n"
        "{\nnoise\n[1;grass1;[1;groundobject1;ormbunke1]]\n}\n"
        "{\npath\n:groundobject1,grass1\n[1;stone1;rockmedium]\n}\n"},
    {"fen",
        "# fen rooms: reeds of grass and low bushes\n"
        "{\nnode\n[2;bushsparse1;bushround_green;:ormbunke1,grass1]\ntreeround1\n}\n"
        "{\nnoise\ngrass1\n}\n"
        "{\npath\n:grass1,groundobject1\n}\n"},
    {"ridge",
        "# ridge rooms: rocks and stones with a few trees\n"
        "{\nnode\n[2;rocklarge;rockmedium;rocksquare1;:stone1,rockmedium]\n[1;treecone;bushsparse1]\nrockjump1\n}\n"
        "{\nnoise\n[1;stone1;groundobject1]\n}\n"
        "{\npath\nstone1\n}\n"},
    {"den",
        "# the sphere rooms at the end of the way: a glade where a pack of wolves sleeps among the\n"
        "# stones and ferns (a wolf is one name in " + std::to_string(kWolfNames) +
        "), bees at the bushes now and then\n"
        "# (in half of the rooms a swarm is one name in " + std::to_string(kDenBeeNames) + ")\n"
        "{\nnode\n[2;ormbunke1;bushscatter_blue;:treeround1,treecone]\nstone1\n"
        "[1;bushjump1;ormbunke_jump;bushteleport1]\n" +
            rareAmong("wolf", kWolfNames, {"stone1", "ormbunke1"}) + "\n[1;" +
            rareAmong("beeswarm1", kDenBeeNames, {"bushscatter_blue", "stone1"}) + ";stone1]\n}\n"
        "{\nnoise\n[1;grass1;ormbunke1]\ngrass1\n}\n"
        "{\npath\ngroundobject1\n}\n"},
    {"cave",
        "# secret rooms and caves: stones and ground objects\n"
        "{\nnode\n:rockmedium,stone1\n[1;rocksquare1;rocklarge]\n}\n"
        "{\nnoise\n:stone1,groundobject1\n}\n"
        "{\npath\ngroundobject1\n}\n"},
};

// Settings: keys that differ from the defaults.
const Pool kSettings[] = {
    {"default", "# the defaults, named\nstep0_noise_rand=20\nstep0_empty_rand=30\n"},
    {"sparse", "# open ground: many empty cells, small groups\nstep0_empty_rand=55\nstep2_rand_max=4\n"
               "step3_rand_max=2\nnoise_size_factor_max=0.4\n"},
    {"dense", "# woods: few empty cells, large groups\nstep0_noise_rand=25\nstep0_empty_rand=10\n"
              "nr_object_types_min=2\nnr_object_types_max=4\nstep2_rand_min=3\nstep2_rand_max=9\n"
              "noise_large_nr_max=3\n"},
    {"paths", "# rooms of many ways: more along the paths\npath_area_factor=0.04\npath_noise_rand=50\n"
              "path_noise_spread=6\n"},
};

constexpr int kFaderFrames = 12;
constexpr int kRippleFrames = 6;

MetadataLines stripMetadata(int width, int height, const char* frameTime, const char* loop)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(width * 0.5)},
        {"anchor_pos_y", number(height * 0.5)},
        {"frame_time", frameTime},
        {"loop", loop}};
}

// A long strip of foam whose crest swells and fades over the frames; `phase`
// shifts the lumps so the three short faders differ.
std::vector<Canvas> fader(int width, int height, int frames, float phase)
{
    std::vector<Canvas> out;
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(frames);
        const float swell = 0.5f - 0.5f * std::cos(2.0f * kPi * t);
        Canvas canvas(width, height);
        const int lumps = 7;
        for (int i = 0; i < lumps; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) * static_cast<float>(width) / lumps;
            const float r = static_cast<float>(height) * (0.2f + 0.25f * swell) *
                (0.8f + 0.2f * std::sin(phase + static_cast<float>(i) * 1.7f));
            canvas.fill(ellipse({x, height * 0.5f}, static_cast<float>(width) / lumps * 0.6f, r), palette::kWhite);
        }
        canvas.fade(0.15f + 0.75f * swell);
        out.push_back(std::move(canvas));
    }
    return out;
}

// A short curved arc of a ripple ring; `style` varies its thickness and breaks.
std::vector<Canvas> rippleArc(int style, bool fading)
{
    const int width = 32;
    const int height = 8;
    std::vector<Canvas> out;
    for (int f = 0; f < kRippleFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kRippleFrames - 1);
        Canvas canvas(width, height);
        const float thick = 1.2f + 0.4f * static_cast<float>(style % 3);
        const float gap = style == 4 ? 6.0f : 0.0f;
        canvas.fill(capsule({3.0f, height * 0.5f}, {width * 0.5f - gap * 0.5f, height * 0.5f}, thick), palette::kWhite);
        canvas.fill(capsule({width * 0.5f + gap * 0.5f, height * 0.5f}, {width - 3.0f, height * 0.5f}, thick),
            palette::kWhite);
        canvas.fade(fading ? 0.8f * (1.0f - t) : 0.55f + 0.35f * std::sin(kPi * t));
        out.push_back(std::move(canvas));
    }
    return out;
}

void generateWorldPools(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path pools = dataRoot / "world" / "objectpools";
    for (const Pool& pool : kPools)
        datagen::writeFile(pools / (std::string(pool.name) + ".opl"), pool.text);
    for (const Pool& settings : kSettings)
        datagen::writeFile(pools / (std::string(settings.name) + ".ops"), settings.text);

    const std::filesystem::path water = dataRoot / "particles" / "water";
    for (int i = 0; i < 3; ++i)
        writeImageFolder(water / "fadershort" / ("0" + std::to_string(i + 1)),
            fader(128, 12, kFaderFrames, static_cast<float>(i) * 2.1f), stripMetadata(128, 12, "0.1", "1"));
    writeImageFolder(water / "faderlong" / "01", fader(128, 12, kFaderFrames * 2, 0.7f),
        stripMetadata(128, 12, "0.12", "1"));
    for (int i = 0; i < 5; ++i)
        writeImageFolder(water / "ripple" / "ripple" / ("0" + std::to_string(i + 1)), rippleArc(i, false),
            stripMetadata(32, 8, "0.08", "0"));
    for (int i = 0; i < 2; ++i)
        writeImageFolder(water / "ripple" / "fadeout" / ("0" + std::to_string(i + 1)), rippleArc(i + 1, true),
            stripMetadata(32, 8, "0.08", "0"));
}

} // namespace

VELDRUNE_DATAGEN("world_pools", generateWorldPools);
