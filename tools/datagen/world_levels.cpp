// Level files (".lvl") of every room of the world's zones: the scene block, the named
// locations of the centre and of each exit (each exit points from its location to a
// second one on the room's border, in the direction its name gives), clearings and
// paths that join the exits to the centre, the findable objects (spheres, cave and
// secret entrances, storytellers, patterns), the special objects of particular rooms
// and a first scattering of plants and rocks. What the rooms hold grows with the
// segment set-up; the exits and findable objects are what the world generator and its
// room info read.
#include "datagen.h"
#include "world_rooms.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace datagen::world {

namespace {

using R = Role;

// clang-format off
const std::vector<RoomFolder> kFolders = {
    // The first world: a deer wood in folders of its own.
    {"world1_1_deer", "00_start", {
        {"deer_start_clearing.lvl", "start: a clearing with three ways out", R::kStart, kRight | kUp | kLeft,
         kRight | kLeft, 0, 10, 10, kGateSpot},
        {"deer_start_brook.lvl", "start: a brook between two ways", R::kStart, kRight | kLeft, kRight, 0, 12, 8,
         kPond},
    }},
    {"world1_1_deer", "01_normal/01", {
        {"deer_end_hollow.lvl", "dead end: a hollow under old trees", R::kNormal, kRight, kRight, 0, 8, 8, 0},
        {"deer_end_thicket.lvl", "dead end: a thicket with a storyteller", R::kNormal, kRight, kRight, 0, 10, 10,
         kStoryteller},
        {"deer_end_glade.lvl", "dead end: a glade with a cave", R::kNormal, kRight, kRight, 0, 10, 10, kSubEntrance},
        {"deer_end_glade_sub.lvl", "cave under the glade", R::kSub, 0, 0, 0, 8, 8, kWayBack},
    }},
    {"world1_1_deer", "01_normal/02", {
        {"deer_path_ferns.lvl", "a straight path through ferns", R::kNormal, kRight | kLeft, kRight | kLeft, 0, 10, 8,
         0},
        {"deer_path_meadow.lvl", "a meadow with two possible clearings", R::kNormal, kRight | kLeft, kLeft, 0, 10, 10,
         kAltClearings},
        {"deer_bend_birch.lvl", "a bend among birches", R::kNormal, kRight | kUp, kRight | kUp, 0, 10, 10, 0},
        {"deer_bend_rocks.lvl", "a rocky bend", R::kNormal, kRight | kUp, kUp, 0, 10, 10, kGateSpot},
    }},
    {"world1_1_deer", "01_normal/03", {
        {"deer_fork_oak.lvl", "a fork at an oak that hides a secret", R::kNormal, kRight | kUp | kLeft,
         kRight | kLeft, 0, 10, 10, kSecretEntrance},
        {"deer_fork_stream.lvl", "a fork at a stream", R::kNormal, kRight | kUp | kLeft, kUp, 0, 12, 10,
         kPond | kStoryteller},
        {"deer_fork_hill.lvl", "a fork on a low hill", R::kNormal, kRight | kUp | kLeft, kRight, 0, 10, 10, 0},
    }},
    {"world1_1_deer", "01_normal/04", {
        {"deer_cross_ring.lvl", "a crossing in a ring of trees", R::kNormal, kRight | kUp | kLeft | kDown,
         kRight | kUp | kLeft | kDown, 0, 10, 10, 0},
        {"deer_cross_stones.lvl", "a crossing by standing stones", R::kNormal, kRight | kUp | kLeft | kDown,
         kRight | kLeft, 0, 10, 10, kGateSpot},
    }},
    {"world1_1_deer", "02_minor", {
        {"deer_minor_stones.lvl", "puzzle: stones across the way", R::kMinor, kRight | kLeft, kRight | kLeft, 0, 10,
         10, 0},
        {"deer_minor_birds.lvl", "puzzle: birds in a dead end", R::kMinor, kRight, kRight, 0, 10, 10, kPattern},
    }},
    {"world1_1_deer", "03_major", {
        {"deer_major_sphere.lvl", "the sphere of the deer wood", R::kMajor, kRight, kRight, 0, 10, 10, kSphere},
    }},
    {"world1_1_deer", "04_secret", {
        {"deer_secret_den.lvl", "secret: a den with a storyteller", R::kSecret, 0, 0, 0, 8, 8,
         kWayBack | kStoryteller},
        {"deer_secret_pool.lvl", "secret: a hidden pool", R::kSecret, 0, 0, 0, 8, 8, kWayBack | kPond},
    }},

    // Rooms shared by the zones that list them in "scenes.wrs".
    {"master", "", {
        {"m_start_reeds.lvl", "start: reeds at three ways", R::kStart, kRight | kUp | kLeft, kRight | kUp | kLeft, 0,
         10, 10, kGateSpot},
        {"m_start_jetty.lvl", "start: a jetty on a pond", R::kStart, kRight | kLeft, kLeft, 0, 12, 8,
         kPond},
        {"m_start_ridge.lvl", "start: a windy crossing on the ridge", R::kStart, kRight | kUp | kLeft | kDown,
         kRight | kLeft, 0, 10, 10, kWindField},
        {"m_end_pool.lvl", "dead end: a pool", R::kNormal, kRight, kRight, 0, 8, 8, kPond},
        {"m_end_willow.lvl", "dead end: a willow with a storyteller", R::kNormal, kRight, kRight, 0, 10, 10,
         kStoryteller},
        {"m_end_cave.lvl", "dead end: a cave mouth", R::kNormal, kRight, kRight, 0, 10, 10, kSubEntrance},
        {"m_end_cave_sub.lvl", "the cave behind the cave mouth", R::kSub, 0, 0, 0, 8, 8, kWayBack},
        {"m_end_mud.lvl", "dead end: mud flats (spare)", R::kNormal, kRight, kRight, 0, 8, 8, 0},
        {"m_path_boardwalk.lvl", "a boardwalk", R::kNormal, kRight | kLeft, kRight | kLeft, 0, 10, 8, 0},
        {"m_path_sedge.lvl", "sedge with two possible clearings", R::kNormal, kRight | kLeft, kRight, 0, 10, 10,
         kAltClearings},
        {"m_path_signpost.lvl", "a signpost toward the sphere", R::kNormal, kRight | kLeft, kRight | kLeft, kRight,
         10, 8, 0},
        {"m_path_reeds.lvl", "a path through reeds (spare)", R::kNormal, kRight | kLeft, kLeft, 0, 10, 8, 0},
        {"m_chain_bridge_a.lvl", "a broken bridge", R::kNormal, kRight | kLeft, kRight | kLeft, 0, 10, 8, kGateSpot},
        {"m_chain_bridge_b.lvl", "the bridge mended", R::kNormal, kRight | kLeft, kRight | kLeft, 0, 10, 8,
         kStoryteller},
        {"m_bend_alder.lvl", "a bend among alders", R::kNormal, kRight | kUp, kRight | kUp, 0, 10, 10, 0},
        {"m_bend_pond.lvl", "a bend round a pond", R::kNormal, kRight | kUp, kUp, 0, 10, 10, kPond},
        {"m_bend_reeds.lvl", "a bend in the reeds (spare)", R::kNormal, kRight | kUp, kRight, 0, 10, 10, 0},
        {"m_fork_isle.lvl", "a fork on an island", R::kNormal, kRight | kUp | kLeft, kUp, 0, 12, 10,
         kPond | kIsland},
        {"m_fork_heron.lvl", "a fork where the heron tells", R::kNormal, kRight | kUp | kLeft, kRight | kLeft, 0, 10,
         10, kStoryteller},
        {"m_fork_ruin.lvl", "a fork at a ruin that hides a secret", R::kNormal, kRight | kUp | kLeft, kRight, 0, 10,
         10, kSecretEntrance},
        {"m_fork_mud.lvl", "a muddy fork (spare)", R::kNormal, kRight | kUp | kLeft, kLeft, 0, 10, 10, 0},
        {"m_cross_marsh.lvl", "a windy crossing in the marsh", R::kNormal, kRight | kUp | kLeft | kDown,
         kRight | kUp | kLeft | kDown, 0, 10, 10, kWindField},
        {"m_cross_ford.lvl", "a crossing at a ford", R::kNormal, kRight | kUp | kLeft | kDown, kUp | kDown, 0, 10, 10,
         kPond},
        {"m_minor_lilies.lvl", "puzzle: lilies across the way", R::kMinor, kRight | kLeft, kRight | kLeft, 0, 10, 10,
         kPond},
        {"m_minor_stones.lvl", "puzzle: stones in a dead end", R::kMinor, kRight, kRight, 0, 10, 10, 0},
        {"m_minor_birds.lvl", "puzzle: birds at a bend", R::kMinor, kRight | kUp, kRight | kUp, 0, 10, 10, kPattern},
        {"m_major_sphere.lvl", "a sphere at the end of the way", R::kMajor, kRight, kRight, 0, 10, 10, kSphere},
        {"m_major_tower.lvl", "a sphere on a tower between two ways", R::kMajor, kRight | kLeft, kRight | kLeft, 0,
         10, 10, kSphere | kWindField},
        {"m_secret_grotto.lvl", "secret: a grotto with a storyteller", R::kSecret, 0, 0, 0, 8, 8,
         kWayBack | kStoryteller},
        {"m_secret_garden.lvl", "secret: a walled garden", R::kSecret, 0, 0, 0, 8, 8,
         kWayBack | kPond},

        // The heart of the wood, shared by the two worlds beyond the deer wood: dense
        // trees over every room, larger crossings, a ring of stones to solve and the
        // sphere under the oldest oak.
        {"m_wood_start_hollow.lvl", "start: a hollow among old trees with three ways out", R::kStart,
         kRight | kUp | kLeft, kRight | kLeft, 0, 10, 10, kGateSpot},
        {"m_wood_start_spring.lvl", "start: a spring under the trees between two ways", R::kStart, kRight | kLeft,
         kLeft, 0, 12, 8, kPond},
        {"m_wood_path_moss.lvl", "a mossy way under dense trees", R::kNormal, kRight | kLeft, kRight | kLeft, 0, 10,
         8, 0},
        {"m_wood_fork_beech.lvl", "a fork under a beech where a storyteller waits", R::kNormal,
         kRight | kUp | kLeft, kRight | kLeft, 0, 12, 10, kStoryteller},
        {"m_wood_cross_giants.lvl", "a wide crossing among giant trees", R::kNormal, kRight | kUp | kLeft | kDown,
         kRight | kUp | kLeft | kDown, 0, 14, 12, 0},
        {"m_wood_minor_ring.lvl", "puzzle: a ring of stones across the way", R::kMinor, kRight | kLeft,
         kRight | kLeft, 0, 10, 10, 0},
        {"m_wood_major_oak.lvl", "the sphere under the oldest oak", R::kMajor, kRight, kRight, 0, 12, 12, kSphere},

        // The fen country's wider waters, shared by the marsh and the mere: islands,
        // causeways, a crossing of meres, a puzzle of lily pads and a sphere on an
        // island.
        {"m_fen_start_isle.lvl", "start: an island in the reeds with three ways out", R::kStart,
         kRight | kUp | kLeft, kRight | kUp, 0, 12, 10, kPond | kIsland},
        {"m_fen_path_causeway.lvl", "a windy causeway between two waters", R::kNormal, kRight | kLeft,
         kRight | kLeft, 0, 12, 8, kPond | kWindField},
        {"m_fen_cross_meres.lvl", "a crossing between meres round an island", R::kNormal,
         kRight | kUp | kLeft | kDown, kUp | kDown, 0, 12, 12, kPond | kIsland},
        {"m_fen_minor_pads.lvl", "puzzle: lily pads on a pool at a bend", R::kMinor, kRight | kUp, kRight | kUp, 0,
         10, 10, kPond},
        {"m_fen_major_isle.lvl", "the sphere on an island between two ways", R::kMajor, kRight | kLeft,
         kRight | kLeft, 0, 12, 12, kSphere | kPond | kIsland},

        // The high crags, shared by the crags and the summit: wind and rock, a figure
        // of cairns to solve and the sphere on the summit, where the wolf waits.
        {"m_crag_start_cairn.lvl", "start: a cairn by a tarn on a windy saddle, three ways out", R::kStart,
         kRight | kUp | kLeft, kRight | kLeft, 0, 10, 10, kWindField | kPond},
        {"m_crag_path_scree.lvl", "a way across scree in the wind", R::kNormal, kRight | kLeft, kRight | kLeft, 0,
         10, 8, kWindField},
        {"m_crag_bend_ledge.lvl", "a bend along a ledge", R::kNormal, kRight | kUp, kRight | kUp, 0, 10, 10,
         kWindField | kGateSpot},
        {"m_crag_minor_cairns.lvl", "puzzle: a figure of cairns across the way", R::kMinor, kRight | kLeft,
         kRight | kLeft, 0, 10, 10, 0},
        {"m_crag_major_summit.lvl", "the sphere on the summit", R::kMajor, kRight, kRight, 0, 12, 12,
         kSphere | kWindField},
    }},

    // The single rooms of the simple zones.
    {"world_mainmenu", "00_start", {
        {"mainmenu_hill.lvl", "the hill behind the title screen", R::kSingle, 0, 0, 0, 10, 10,
         kWindField},
    }},
    {"world_select", "00_start", {
        {"select_hall.lvl", "the hall of spheres, one per world", R::kSingle, 0, 0, 0, 12, 12,
         kWorldSpheres},
    }},
    {"world_vision_outro", "00_start", {
        {"vision_outro_field.lvl", "the field of the ending vision", R::kSingle, 0, 0, 0, 12, 12,
         kStoryteller | kWindField},
    }},
};
// clang-format on

struct ExitSide {
    Exit bit;
    const char* name;
    const char* x;    // relative position of the exit's location
    const char* y;
    const char* outX; // relative position of the point on the border it points to
    const char* outY;
};

constexpr ExitSide kSides[] = {
    {kRight, "right", "0.42", "0", "0.5", "0"},
    {kUp, "up", "0", "0.42", "0", "0.5"},
    {kLeft, "left", "-0.42", "0", "-0.5", "0"},
    {kDown, "down", "0", "-0.42", "0", "-0.5"},
};

// Where a world's sphere stands in the hall of the world select, relative to the
// room's centre: the three worlds of each of the first three groups on an arc of
// their own round the middle (the first group lower left, the second at the top,
// the third lower right, each arc running clockwise from its first world); the
// spheres of a later group stand in the middle, just above the arrival point.
constexpr double kHallRing = 0.3;              // the ring's radius, of the room's size
constexpr double kHallGroupArc = 2.0943951;    // radians between the groups' arcs (a third of a turn)
constexpr double kHallWorldStep = 0.6981317;   // radians between the worlds of a group (40 degrees)
constexpr double kHallMiddleY = 0.12;          // the middle spheres, above the arrival point

std::pair<double, double> hallSphereSpot(int group, int index)
{
    if (group > 3)
        return {0.0, kHallMiddleY + 0.15 * (index - 1)};
    const double middle = 3.6651914 - kHallGroupArc * (group - 1); // 210 degrees for the first group
    const double angle = middle + kHallWorldStep * (2 - index);
    return {kHallRing * std::cos(angle), kHallRing * std::sin(angle)};
}

// Special objects that stand in particular rooms, each at a spot of its own (relative
// to the room's centre) with the extra arguments it takes:
// - collectable clusters off the ways of quiet rooms: the pods lead the player into
//   the corners a path would pass by;
// - the change object in the secret rooms that have no pond: it switches the
//   avatar's world variant, a reward for finding the hidden way in;
// - the plant automaton where its work shows: a walled garden that keeps regrowing
//   (the growth cycle), and a muddy fork off the main ways where thorn trees play the
//   life game;
// - the bucky sphere in the sphere room on the tower, away from the sphere it wakes,
//   a second way to set the sphere off;
// - grass patches (a patch scatters its tufts) on the open ground of two rooms;
// - the wolf boss in the sphere room at the end of the marsh's and the ridge's ways,
//   and on the summit: it waits unseen until the avatar has stood there a while, and
//   its last run opens the room's sphere;
// - the rabbit boss in the deer wood's sphere room, beside a warren: when the avatar
//   comes near with the rabbits round it, it offers its ride (mode 2); and in the
//   marsh's tower room, hidden, making rabbits for an avatar that brings six pets
//   (mode 0);
// - the avatar's double, hidden in the field of the ending vision until the avatar
//   walks onto it: then it calls the avatar up and the ending begins.
struct RoomObject {
    const char* file;   // level file of the room
    const char* name;   // the block's name; its location is "l" + name
    const char* object; // descriptor
    const char* x;      // relative to the centre
    const char* y;
    const char* clear;  // radius of a clearing around it (the "r" of an area), or null
    std::vector<std::string> args;
};

const std::vector<RoomObject> kRoomObjects = {
    {"deer_end_hollow.lvl", "pods", "collcluster1", "-0.2", "0.15", nullptr, {}},
    {"deer_fork_hill.lvl", "pods", "collcluster1", "0.2", "-0.2", nullptr, {}},
    {"m_bend_alder.lvl", "pods", "collcluster1", "-0.2", "0.2", nullptr, {}},
    {"m_end_mud.lvl", "pods", "collcluster1", "-0.1", "0.25", nullptr, {}},
    {"deer_secret_den.lvl", "star", "changeobject1", "-0.15", "0.15", "300;350", {}},
    {"m_secret_grotto.lvl", "star", "changeobject1", "-0.15", "0.15", "300;350", {}},
    {"m_secret_garden.lvl", "garden", "automaton1", "0.15", "0.15", nullptr, {"aty=1", "rad=600", "uti=1"}},
    {"m_fork_mud.lvl", "thorns", "automaton1", "-0.2", "-0.25", nullptr, {"aty=0", "rad=500", "uti=2"}},
    {"m_major_tower.lvl", "ball", "spherebucky1", "-0.15", "0.12", "250;300", {}},
    {"deer_bend_birch.lvl", "tufts", "patch_grass", "0.15", "-0.15", nullptr, {}},
    {"m_path_boardwalk.lvl", "tufts", "patch_grass", "-0.2", "0.15", nullptr, {}},
    {"m_major_sphere.lvl", "wolfboss", "wolfboss", "0", "-0.25", nullptr, {}},
    {"deer_major_sphere.lvl", "rabbitboss", "rabbitboss", "0.2", "0.2", nullptr, {"cv_state=2"}},
    {"deer_major_sphere.lvl", "warren_0", "rabbit", "0.240", "0.200", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_1", "rabbit", "0.232", "0.224", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_2", "rabbit", "0.212", "0.238", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_3", "rabbit", "0.188", "0.238", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_4", "rabbit", "0.168", "0.224", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_5", "rabbit", "0.160", "0.200", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_6", "rabbit", "0.168", "0.176", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_7", "rabbit", "0.188", "0.162", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_8", "rabbit", "0.212", "0.162", nullptr, {}},
    {"deer_major_sphere.lvl", "warren_9", "rabbit", "0.232", "0.176", nullptr, {}},
    {"m_major_tower.lvl", "rabbitboss", "rabbitboss", "0.15", "-0.2", nullptr, {"cv_state=0"}},
    // The double waits hidden in the middle of the vision's field, on the ground it
    // marks, a little way from where the avatar arrives: walking onto it ends the game.
    {"vision_outro_field.lvl", "double", "avatarboss", "0", "0.04", "200;250", {"cv_hidden=1", "se_dir=-1.5708"}},
    // Rabbits about the start rooms of every world, each of its own name (three
    // different ones as pets make friends); one in some of them guides the way out.
    {"deer_start_clearing.lvl", "rabbit_clover", "rabbit", "0.1", "0.08", nullptr, {}},
    {"deer_start_clearing.lvl", "rabbit_sorrel", "rabbit", "-0.08", "0.1", nullptr, {}},
    {"deer_start_clearing.lvl", "rabbit_thistle", "rabbit", "0.06", "-0.12", nullptr, {}},
    {"deer_start_clearing.lvl", "rabbit_guide", "rabbit", "-0.1", "-0.03", nullptr,
        {"cv_path=p_left", "cv_area=a_centre"}},
    {"deer_start_brook.lvl", "rabbit_bramble", "rabbit_black", "0.1", "0.1", nullptr, {}},
    {"deer_start_brook.lvl", "rabbit_tansy", "rabbit", "-0.1", "0.12", nullptr, {}},
    {"m_start_reeds.lvl", "rabbit_yarrow", "rabbit", "0.1", "0.1", nullptr, {}},
    {"m_start_reeds.lvl", "rabbit_mallow", "rabbit", "-0.12", "0.06", nullptr, {}},
    {"m_start_reeds.lvl", "rabbit_sloe", "rabbit_black", "0.04", "-0.14", nullptr, {}},
    {"m_start_jetty.lvl", "rabbit_burdock", "rabbit", "0.12", "0.1", nullptr, {}},
    {"m_start_jetty.lvl", "rabbit_rowan", "rabbit", "-0.06", "0.14", nullptr, {}},
    {"m_start_jetty.lvl", "rabbit_guide", "rabbit", "0.1", "-0.05", nullptr, {"cv_path=p_left", "cv_area=a_centre"}},
    {"m_start_ridge.lvl", "rabbit_heather", "rabbit", "0.1", "0.1", nullptr, {}},
    {"m_start_ridge.lvl", "rabbit_gorse", "rabbit_black", "-0.1", "-0.12", nullptr, {}},
    {"m_wood_start_hollow.lvl", "rabbit_hazel", "rabbit", "0.1", "0.1", nullptr, {}},
    {"m_wood_start_hollow.lvl", "rabbit_moss", "rabbit_black", "-0.12", "0.06", nullptr, {}},
    {"m_wood_start_hollow.lvl", "rabbit_guide", "rabbit", "-0.1", "-0.03", nullptr,
        {"cv_path=p_left", "cv_area=a_centre"}},
    {"m_wood_start_spring.lvl", "rabbit_sorrel", "rabbit", "0.12", "0.1", nullptr, {}},
    {"m_wood_start_spring.lvl", "rabbit_bryony", "rabbit", "-0.06", "0.14", nullptr, {}},
    {"m_fen_start_isle.lvl", "rabbit_sedge", "rabbit", "-0.1", "0.1", nullptr, {}},
    {"m_fen_start_isle.lvl", "rabbit_bulrush", "rabbit_black", "0.04", "0.14", nullptr, {}},
    {"m_crag_start_cairn.lvl", "rabbit_lichen", "rabbit", "0.1", "0.1", nullptr, {}},
    {"m_crag_start_cairn.lvl", "rabbit_flint", "rabbit_black", "-0.1", "-0.12", nullptr, {}},
    // A storyteller waits beside the arrival of every start room: the first one a
    // player meets. Its reward is never a gate, which would carry a new player off
    // from where the story was told.
    {"deer_start_clearing.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"deer_start_brook.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_start_reeds.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_start_jetty.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_start_ridge.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_wood_start_hollow.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_wood_start_spring.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_fen_start_isle.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    {"m_crag_start_cairn.lvl", "teller", "rhetor", "0.06", "-0.07", "150;200", {"rs=2"}},
    // A cat sits in a clearing of each world, off the ways through: in the start
    // room's clearing and in the second of the two clearings of a meadow and of the sedge.
    {"deer_start_clearing.lvl", "cat", "cat", "-0.2", "0.18", "150;200", {}},
    {"deer_path_meadow.lvl", "cat", "cat", "-0.2", "0.22", nullptr, {}},
    {"m_path_sedge.lvl", "cat", "cat", "-0.2", "0.22", nullptr, {}},
    {"m_wood_cross_giants.lvl", "cat", "cat", "-0.22", "0.22", "150;200", {}},
    // Complex patterns. The simple ones ("s=1") stand by the way where the player
    // passes, each with its effect: a burst of speed at a bend, the rocks made
    // light on a rocky bend, a ring of trees at a fork that one touch raises or
    // lowers, everything frozen on the boardwalk, and the animals about turned into
    // others at two crossings. The large ones are drawn edge by edge in quiet dead
    // ends; drawn, they record their room as solved and leave pearls in their
    // clearing.
    {"deer_bend_birch.lvl", "pattern_speed", "patterncomplex1", "0.12", "0.15", "250;300", {"s=1", "a=speed", "d=1"}},
    {"deer_bend_rocks.lvl", "pattern_rocks", "patterncomplex1", "-0.15", "0.15", "250;300",
        {"s=1", "a=gravity_rocks", "d=2"}},
    {"deer_fork_hill.lvl", "pattern_trees", "patterncomplex1", "-0.2", "0.18", "300;350",
        {"s=1", "a=tree_toggle", "d=1"}},
    {"deer_end_hollow.lvl", "pattern_hollow", "patterncomplex1", "0.15", "-0.15", "700;800",
        {"d=1", "a=spawn_obj_nr(a_pattern_hollow,collectable,4)", "solv=1"}},
    {"m_path_boardwalk.lvl", "pattern_freeze", "patterncomplex1", "0.2", "0.15", "250;300",
        {"s=1", "a=freeze", "d=2"}},
    {"m_cross_marsh.lvl", "pattern_change", "patterncomplex1", "0.2", "-0.2", "250;300",
        {"s=1", "a=transform", "d=1"}},
    {"m_cross_ford.lvl", "pattern_stay", "patterncomplex1", "-0.2", "0.2", "250;300",
        {"s=1", "a=transform_static", "d=1", "coi=2"}},
    {"m_end_mud.lvl", "pattern_mud", "patterncomplex1", "0.1", "-0.1", "700;800",
        {"d=2", "fx=1", "a=spawn_obj_nr(a_pattern_mud,collectable,4)", "solv=1"}},
    // The deeper countries' ways: a ring of trees on the mossy way that one touch
    // raises or lowers, everything frozen on the causeway, the animals turned into
    // others between the meres, a burst of speed on the scree.
    {"m_wood_path_moss.lvl", "pattern_trees", "patterncomplex1", "0.15", "0.18", "300;350",
        {"s=1", "a=tree_toggle", "d=2"}},
    {"m_fen_path_causeway.lvl", "pattern_freeze", "patterncomplex1", "0.15", "0.15", "250;300",
        {"s=1", "a=freeze", "d=2"}},
    {"m_fen_cross_meres.lvl", "pattern_change", "patterncomplex1", "-0.2", "0.2", "250;300",
        {"s=1", "a=transform", "d=2"}},
    {"m_crag_path_scree.lvl", "pattern_speed", "patterncomplex1", "-0.15", "0.15", "250;300",
        {"s=1", "a=speed", "d=2"}},
    // Pods in the corners of the largest crossing and of the ledge.
    {"m_wood_cross_giants.lvl", "pods", "collcluster1", "0.22", "-0.22", nullptr, {}},
    {"m_crag_bend_ledge.lvl", "pods", "collcluster1", "-0.2", "0.2", nullptr, {}},
    // The wolf of the summit waits unseen by its sphere.
    {"m_crag_major_summit.lvl", "wolfboss", "wolfboss", "0", "-0.25", nullptr, {}},
};

// The storytellers' arguments by room: "rt" chooses the kind (1 the small ones, 2
// the large ones, 3 either, none: by the room, large in caves and secret rooms),
// "rs" the reward (0 a gate most often, 1 always a gate, 2 never a gate, 3 any) and
// "solv" 1 makes the telling solve the room. Rooms not listed take the defaults.
struct StorytellerArgs {
    const char* file;
    std::vector<std::string> args;
};

const std::vector<StorytellerArgs> kStorytellerArgs = {
    {"deer_end_thicket.lvl", {"rt=1", "rs=0"}},
    {"deer_fork_stream.lvl", {"rt=3", "rs=3"}},
    {"deer_secret_den.lvl", {"rs=2", "solv=1"}},
    {"m_end_willow.lvl", {"rt=1", "rs=0"}},
    {"m_chain_bridge_b.lvl", {"rt=2", "rs=1"}},
    {"m_fork_heron.lvl", {"rt=3", "rs=0"}},
    {"m_secret_grotto.lvl", {"rs=2", "solv=1"}},
    {"vision_outro_field.lvl", {"rt=2", "rs=2"}},
    {"m_wood_fork_beech.lvl", {"rt=2", "rs=0"}},
};

// The stones patterns, each in a clearing of its own with its reward: a figure drawn
// from the "stone" set's bag (fx 0), a figure of one group of the set (its 1-based
// index), or one laid out in the level itself (fx -1): locations that name the
// pattern in "po" with their node kind in "nt", joined by pattern paths ("d=5").
// Solving one records its room as solved ("solv") and runs its action script.
struct PatternNode {
    const char* name;
    const char* x; // relative to the pattern's location
    const char* y;
    int kind;      // 0 a bend of the lit paths, 1 and 4 a disc of stones, 2 a ring
};

struct StonesPattern {
    const char* file;   // level file of the room
    const char* name;   // the pattern object's name; its location is "l" + name, its clearing "a_" + name
    const char* x;      // relative to the centre
    const char* y;
    int fx;
    int difficulty;     // turns the figure: 1 not, 2 by quarter turns, 3 by eighth turns
    const char* action;
    std::vector<PatternNode> nodes;                       // fx -1 only
    std::vector<std::pair<const char*, const char*>> paths; // fx -1 only
    const char* clear = "900;1100"; // the "r" of the clearing round it
};

const std::vector<PatternNode> kFirstFigure = {{"disc", "0", "0", 4}, {"bend", "0.06", "0.03", 0}};
const std::vector<std::pair<const char*, const char*>> kFirstFigurePaths = {{"disc", "bend"}};

const std::vector<StonesPattern> kStonesPatterns = {
    // Across the way between the two exits: whatever figure the bag brings, turned by
    // quarter turns; pearls rise round it.
    {"deer_minor_stones.lvl", "stones", "0", "0.05", 0, 2, "spawn_obj_nr(a_stones,collectable,5)", {}, {}},
    // At the end of the dead end: the figures of the triangles group; solving it carves a
    // way back to the exit and leaves pearls.
    {"m_minor_stones.lvl", "stones", "-0.1", "0", 2, 3,
        "clear_path_find(lstones,lexit_right);spawn_obj_nr(a_stones,collectable,4)", {}, {}},
    // Standing stones at the crossing: four discs round the crossing's centre, the lit
    // paths meeting in the middle.
    {"deer_cross_stones.lvl", "standing", "0.12", "0.12", -1, 0, "spawn_obj_nr(a_standing,collectable,4)",
        {{"hub", "0", "0", 0}, {"north", "0", "0.075", 1}, {"east", "0.075", "0", 4}, {"south", "0", "-0.075", 1},
            {"west", "-0.075", "0", 4}},
        {{"hub", "north"}, {"hub", "east"}, {"hub", "south"}, {"hub", "west"}, {"north", "east"},
            {"south", "west"}}},
    // A first figure beside the arrival of every start room: one small disc of stones
    // and the lit path to a bend, in a clearing of its own; kicked clear, it leaves
    // pearls.
    {"deer_start_clearing.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"deer_start_brook.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_start_reeds.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_start_jetty.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_start_ridge.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_wood_start_hollow.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_wood_start_spring.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_fen_start_isle.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    {"m_crag_start_cairn.lvl", "first", "-0.14", "0.16", -1, 0, "spawn_obj_nr(a_first,collectable,3)",
        kFirstFigure, kFirstFigurePaths, "350;450"},
    // The ring across the wood's way: the figures of the set's first group, by quarter
    // turns; solving it leaves pearls.
    {"m_wood_minor_ring.lvl", "ring", "0", "0.05", 1, 2, "spawn_obj_nr(a_ring,collectable,5)", {}, {}},
    // Cairns across the crag's way: three discs round a hub, two of them joined.
    {"m_crag_minor_cairns.lvl", "cairns", "0.05", "0.05", -1, 0, "spawn_obj_nr(a_cairns,collectable,5)",
        {{"hub", "0", "0", 0}, {"north", "0", "0.08", 1}, {"east", "0.07", "-0.04", 4}, {"west", "-0.07", "-0.04", 1}},
        {{"hub", "north"}, {"hub", "east"}, {"hub", "west"}, {"east", "west"}}},
};

// The destroy patterns, each in a clearing of its own with its reward: pattern ferns
// line the paths between path points (kind 0), and a target (kind 1) lights up at the
// end of its lead path once they are broken. The figure comes from the "destroy"
// set's bag (fx 0), from one group of it (its 1-based index), or from the level
// itself (fx -1, laid out as the stones patterns' are).
const std::vector<StonesPattern> kDestroyPatterns = {
    // The fern path of the deer wood: whatever figure the bag brings, by quarter turns.
    {"deer_path_ferns.lvl", "ferns", "0", "0.1", 0, 2, "spawn_obj_nr(a_ferns,collectable,4)", {}, {}},
    // The reed bend: the figures of the stars group, by eighth turns.
    {"m_bend_reeds.lvl", "reeds", "-0.08", "0.06", 3, 3, "spawn_obj_nr(a_reeds,collectable,4)", {}, {}},
    // Through the reeds: two trails of ferns that meet and lead to one target.
    {"m_path_reeds.lvl", "trail", "0", "0.1", -1, 0, "spawn_obj_nr(a_trail,collectable,4)",
        {{"west", "-0.11", "-0.04", 0}, {"north", "-0.07", "0.05", 0}, {"meet", "-0.02", "0", 0},
            {"on", "0.05", "0.02", 0}, {"goal", "0.11", "-0.01", 1}},
        {{"west", "meet"}, {"north", "meet"}, {"meet", "on"}, {"on", "goal"}}},
};

// The water patterns: a flower at every node of a figure laid out on the room's pond
// (the locations name the pattern in "po", joined by pattern paths); lighting every
// flower at once solves it and pays out in the room's centre. A flower is lit by a
// touch and kept glowing by the ripples of the avatar's steps, which it makes only
// while it wades: the pond of a water pattern is shallow, with no deep middle to swim
// in, and wide enough that whatever shape the room seed gives it, every flower floats
// with wading water all round it as far as a touch reaches.
struct WaterPattern {
    const char* file;   // level file of a room with a pond
    const char* name;   // the pattern object's name; its location is "l" + name, on the pond
    const char* pond;   // the "r" of the room's pond, which is shallow
    const char* action;
    std::vector<PatternNode> nodes;                         // relative to the pond
    std::vector<std::pair<const char*, const char*>> paths;
};

const std::vector<WaterPattern> kWaterPatterns = {
    // Four flowers in a diamond on the hidden pool.
    {"deer_secret_pool.lvl", "bloom", "560;620", "spawn_obj_nr(a_centre,collectable,3)",
        {{"north", "0", "0.045", 1}, {"east", "0.045", "0", 1}, {"south", "0", "-0.045", 1},
            {"west", "-0.045", "0", 1}},
        {{"north", "east"}, {"east", "south"}, {"south", "west"}, {"west", "north"}}},
    // Five flowers round a middle one on the lily pond across the way.
    {"m_minor_lilies.lvl", "lilies", "580;640", "spawn_obj_nr(a_centre,collectable,5)",
        {{"middle", "0", "0", 1}, {"a", "0", "0.04", 1}, {"b", "0.038", "0.012", 1}, {"c", "0.024", "-0.032", 1},
            {"d", "-0.024", "-0.032", 1}, {"e", "-0.038", "0.012", 1}},
        {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "a"}, {"middle", "a"}, {"middle", "c"},
            {"middle", "d"}}},
    // Four pads in a chain across the pool at the bend.
    {"m_fen_minor_pads.lvl", "pads", "580;640",
        "clear_path_find(lpads,lexit_right);spawn_obj_nr(a_centre,collectable,5)",
        {{"a", "-0.045", "-0.02", 1}, {"b", "-0.015", "0.02", 1}, {"c", "0.015", "-0.02", 1},
            {"d", "0.045", "0.02", 1}},
        {{"a", "b"}, {"b", "c"}, {"c", "d"}}},
};

// The birds patterns: a pattern object with its action and a bush with a bird for
// each node around it, in a clearing of its own. The birds sit apart, so a player has
// to startle them all within the five seconds one stays up.
struct BirdsNode {
    const char* name;
    const char* x; // relative to the pattern's location
    const char* y;
};

struct BirdsPattern {
    const char* file; // level file of the room
    const char* name; // the pattern object's name; its location is "l" + name, its clearing "a_" + name
    const char* x;    // relative to the centre
    const char* y;
    const char* action;
    std::vector<BirdsNode> nodes;
};

const std::vector<BirdsPattern> kBirdsPatterns = {
    // Three birds on a line across the dead end: run past them in one go.
    {"deer_minor_birds.lvl", "birds", "0", "0.05", "spawn_obj_nr(a_birds,collectable,4)",
        {{"west", "-0.07", "0"}, {"middle", "0", "0.03"}, {"east", "0.07", "0"}}},
    // Four birds round the bend, two of them a little apart.
    {"m_minor_birds.lvl", "birds", "-0.05", "0.05",
        "clear_path_find(lbirds,lexit_right);spawn_obj_nr(a_birds,collectable,5)",
        {{"north", "0", "0.07"}, {"east", "0.06", "0.02"}, {"south", "0.01", "-0.06"}, {"west", "-0.07", "0"}}},
};

const WaterPattern* waterPatternIn(const std::string& file)
{
    for (const WaterPattern& water : kWaterPatterns) {
        if (file == water.file)
            return &water;
    }
    return nullptr;
}

bool hasBirdsPattern(const std::string& file)
{
    for (const BirdsPattern& birds : kBirdsPatterns) {
        if (file == birds.file)
            return true;
    }
    return false;
}

class LevelText {
public:
    void comment(const std::string& text) { m_text += "# " + text + "\n"; }
    void block(const std::vector<std::string>& lines)
    {
        m_text += "{\n";
        for (const std::string& line : lines)
            m_text += line + "\n";
        m_text += "}\n";
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// The locations of a figure laid out in the level, each naming the pattern with its
// node kind, and the pattern paths between them.
void writeLevelFigure(LevelText& level, const std::string& name, const std::string& parent,
    const std::vector<PatternNode>& nodes, const std::vector<std::pair<const char*, const char*>>& paths)
{
    for (const PatternNode& node : nodes) {
        level.block({"type=loc", "name=" + name + "_" + node.name, "parent=" + parent, std::string("x=") + node.x,
            std::string("y=") + node.y, "po=" + name, "nt=" + std::to_string(node.kind)});
    }
    for (const auto& [from, to] : paths) {
        const std::string start = name + "_" + from;
        level.block({"type=path", "name=p_" + start + "_" + to, "s=" + start, "e=" + name + "_" + to, "d=5"});
    }
}

// The object pool and pool settings that fill a room's cells: by the zone a room
// belongs to, its role and what it holds.
struct PoolChoice {
    const char* pool;
    const char* settings;
};

PoolChoice poolFor(const std::string& zone, const RoomSpec& room)
{
    const std::string file = room.file;
    if (room.role == R::kSub || room.role == R::kSecret)
        return {room.role == R::kSub ? "cave" : "glade_bees", "sparse"};
    // A start room is open ground: the ridge's start has the ridge's rocks, but as
    // sparse as in the other ridge rooms, so that its groups do not close the ways
    // out around the start.
    if (room.role == R::kStart) {
        if (zone == "master" && (room.features & kWindField) != 0)
            return {"ridge", "sparse"};
        return {"meadow_start", "default"};
    }
    if (room.role == R::kMajor && (room.features & kWorldSpheres) == 0)
        return {"den", "default"}; // the deepest rooms: sleeping wolves
    // The deeper countries: the heart of the wood dense with trees everywhere, the
    // high crags rock-strewn and open.
    if (file.rfind("m_wood_", 0) == 0)
        return {"forest", "dense"};
    if (file.rfind("m_crag_", 0) == 0)
        return {"ridge", "sparse"};
    // Deeper rooms: bees at the bushes now and then, but not where a birds pattern's
    // birds sit on their bushes (the bees would tear the bushes down under them).
    if (room.role == R::kMinor && !hasBirdsPattern(file))
        return {"glade_bees", "default"};
    if (room.role == R::kMinor)
        return {"glade", "default"};
    if (room.role == R::kMajor || (room.features & kWorldSpheres) != 0)
        return {"glade", "default"};
    if ((room.features & kPond) != 0)
        return {"fen", "default"};
    if ((room.features & kWindField) != 0)
        return {"ridge", "sparse"};
    if (file.rfind("m_path_", 0) == 0)
        return {"meadow", "paths"};
    // Alternate wood and meadow by the name, so neighbours differ.
    return (file.size() % 2 == 0) ? PoolChoice{"forest", "dense"} : PoolChoice{"meadow", "default"};
}

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

std::string levelFor(const std::string& zone, const RoomSpec& room)
{
    LevelText level;
    level.comment(room.about);
    level.comment("Made by the data generator (tools/datagen/world_levels.cpp).");
    std::vector<std::string> scene = {"type=scene", "width=" + std::to_string(room.cellsAcross * 512),
        "height=" + std::to_string(room.cellsDown * 512), "cell_density=4"};
    if (room.role == R::kSub)
        scene.push_back("sub=1");
    if (room.role == R::kSecret)
        scene.push_back("sec=1");
    if (room.role == R::kSingle && (room.features & kWorldSpheres) == 0) {
        scene.push_back("vis=1");
        scene.push_back("cc=1");
    }
    level.block(scene);

    // The centre wanders a little with the room seed; the exits stay on the border.
    level.block({"type=loc", "name=lcentre", "x=0", "y=0", "z=0", "o=r;0,6.2832;0,0.03"});
    level.block({"type=area", "name=a_centre", "l=lcentre", "r=700;1000", "m=clear", "h=1", "pr=10"});

    for (const ExitSide& side : kSides) {
        if ((room.exits & side.bit) == 0)
            continue;
        const std::string location = std::string("lexit_") + side.name;
        level.block({"type=loc", "name=" + location, std::string("x=") + side.x, std::string("y=") + side.y, "z=0"});
        level.block({"type=loc", "name=" + location + "_out", std::string("x=") + side.outX,
            std::string("y=") + side.outY, "z=0"});
        std::vector<std::string> exit = {"type=exit", std::string("name=") + side.name, "l=" + location,
            "l2=" + location + "_out"};
        if ((room.prio & side.bit) != 0)
            exit.push_back("prio=1");
        if ((room.major & side.bit) != 0)
            exit.push_back("maj=1");
        level.block(exit);
        level.block({"type=area", std::string("name=a_exit_") + side.name, "l=" + location, "r=350;450", "m=clear",
            "pr=10"});
        // Carved and laid as a trodden path: the cells along it open, and the path
        // curve keeps scattered scenery off the way out.
        level.block({"type=path", std::string("name=p_") + side.name, "s=lcentre", "e=" + location, "d=2", "w=2",
            "pr=20"});
    }

    // Every room names its start point at its centre, where the trodden paths begin:
    // the avatar respawns at the start point nearest to where it came in, and in a
    // room without one at the scene's very centre, which the room's groups may grow
    // over.
    level.block({"type=tag", "name=start", "t=start", "l=lcentre"});
    if ((room.features & kGateSpot) != 0) {
        level.block({"type=loc", "name=lgate", "parent=lcentre", "x=-0.1", "y=-0.12", "c=1"});
        level.block({"type=tag", "name=gate", "t=gate", "l=lgate"});
    }
    if ((room.features & kAltClearings) != 0) {
        level.block({"type=loc", "name=lclearing_a", "parent=lcentre", "x=0.2", "y=0.2", "pw=0.5"});
        level.block({"type=loc", "name=lclearing_b", "parent=lcentre", "x=-0.2", "y=0.2", "pw=0.5"});
        level.block({"type=area", "name=a_clearing_a", "l=lclearing_a", "r=400;600", "m=clear", "pr=12"});
        level.block({"type=area", "name=a_clearing_b", "l=lclearing_b", "r=400;600", "m=clear", "pr=12"});
        // Collectables in the first clearing.
        const char* podSpots[][2] = {{"0", "0"}, {"0.04", "0.02"}, {"-0.03", "0.04"}};
        for (size_t i = 0; i < std::size(podSpots); ++i) {
            const std::string name = "lpod_" + std::to_string(i);
            level.block({"type=loc", "name=" + name, "parent=lclearing_a", std::string("x=") + podSpots[i][0],
                std::string("y=") + podSpots[i][1]});
            level.block({"type=objects", "name=pod_" + std::to_string(i), "objects=collectable", "parent=" + name,
                "placement=area", "pattern=once"});
        }
    }
    if ((room.features & kPond) != 0) {
        level.block({"type=loc", "name=lpond", "x=-0.22", "y=-0.22", "z=-40"});
        const WaterPattern* water = waterPatternIn(room.file);
        std::vector<std::string> pond = {"type=area", "name=a_pond", "l=lpond",
            std::string("r=") + (water != nullptr ? water->pond : "350,300;550,450"), "m=water", "pr=30"};
        if (water != nullptr)
            pond.push_back("sh=1"); // wading water all over: no deep middle
        level.block(pond);
        // Lilies floating on the pond, light running from leaf to leaf.
        const char* lilySpots[][2] = {{"0", "0"}, {"0.03", "0.01"}, {"-0.02", "0.03"}, {"0.01", "-0.03"}};
        for (size_t i = 0; i < std::size(lilySpots); ++i) {
            const std::string name = "llily_" + std::to_string(i);
            level.block({"type=loc", "name=" + name, "parent=lpond", std::string("x=") + lilySpots[i][0],
                std::string("y=") + lilySpots[i][1]});
            level.block({"type=objects", "name=lily_" + std::to_string(i), "objects=waterlily", "parent=" + name,
                "placement=area", "pattern=once"});
        }
        // A school of fish in the pond's middle (deep, but in a water pattern's shallow
        // pond) and, beyond the start rooms, a giant turtle wading at its edge. The turtle
        // keeps to the pond's far side, towards the room's corner: it strikes at an
        // avatar within 1500 units, and the avatar respawns at the room's centre (the
        // set-up places no turtle that near it).
        level.block({"type=loc", "name=lschool", "parent=lpond", "x=0.01", "y=0.01"});
        level.block({"type=area", "name=a_school", "l=lschool", "r=120;200", "pr=6"});
        level.block({"type=objects", "name=school", "objects=fish", "parent=a_school", "placement=area",
            "pattern=once", "nr=5", "nr_max=9"});
        if (room.role != R::kStart) {
            level.block({"type=loc", "name=lturtle", "parent=lpond", "x=-0.12", "y=-0.09"});
            level.block({"type=objects", "name=turtle", "objects=turtle", "parent=lturtle", "placement=area",
                "pattern=once"});
        }
    }
    if ((room.features & kIsland) != 0) {
        // Eight overlapping water ellipses round a point leave an island of dry
        // cells in the middle of the lake.
        const double cx = 0.2;
        const double cy = -0.2;
        const double aspect = static_cast<double>(room.cellsAcross) / static_cast<double>(room.cellsDown);
        for (int i = 0; i < 8; ++i) {
            const double angle = 6.283185307179586 * i / 8.0;
            const std::string name = "lisle_" + std::to_string(i);
            level.block({"type=loc", "name=" + name, "x=" + number(cx + 0.11 * std::cos(angle)),
                "y=" + number(cy + 0.11 * aspect * std::sin(angle)), "z=-40"});
            level.block({"type=area", "name=a_lake_" + std::to_string(i), "l=" + name, "r=330;360", "m=water",
                "pr=30"});
        }
    }
    if ((room.features & kWindField) != 0) {
        level.block({"type=loc", "name=lwind", "x=0.2", "y=0.25"});
        level.block({"type=area", "name=a_wind", "l=lwind", "r=900;1300", "m=wind", "wd=45", "ws=1", "wf=1"});
    }
    if ((room.features & kSphere) != 0) {
        level.block({"type=loc", "name=lsphere", "parent=lcentre", "x=0", "y=0.12", "c=1"});
        level.block({"type=objects", "name=sphere", "objects=sphere1", "parent=lsphere", "placement=area",
            "pattern=once"});
    }
    if ((room.features & kWorldSpheres) != 0) {
        for (const WorldEntry& world : worldEntries()) {
            const std::string tag = std::to_string(world.group) + "_" + std::to_string(world.index);
            const auto [x, y] = hallSphereSpot(world.group, world.index);
            level.block({"type=loc", "name=lsphere_" + tag, "x=" + number(x), "y=" + number(y), "c=1"});
            // Kept clear of plants: the sphere's blocker would clear them anyway.
            level.block({"type=area", "name=a_sphere_" + tag, "l=lsphere_" + tag, "r=450;500", "m=clear", "pr=10"});
            level.block({"type=objects", "name=sphere_" + tag, "objects=sphere1", "parent=lsphere_" + tag,
                "placement=area", "pattern=once", "cv_block=1", "cv_clst=" + std::to_string(world.group),
                "cv_wrld=" + std::to_string(world.index)});
        }
    }
    if ((room.features & kSubEntrance) != 0) {
        level.block({"type=loc", "name=lcave", "parent=lcentre", "x=-0.15", "y=0.2", "c=1"});
        level.block({"type=objects", "name=cave", "objects=subentrance1", "parent=lcave", "placement=area",
            "pattern=once", "se_dest=sub", "se_entr=cave", "se_dir=0"});
    }
    if ((room.features & kSecretEntrance) != 0) {
        level.block({"type=loc", "name=lhidden", "parent=lcentre", "x=0.3", "y=-0.3", "c=1"});
        level.block({"type=objects", "name=hidden", "objects=subentrance1", "parent=lhidden", "placement=area",
            "pattern=once", "se_dest=secret", "se_entr=hidden", "se_dir=3.1416"});
    }
    if ((room.features & kWayBack) != 0) {
        level.block({"type=loc", "name=lback", "parent=lcentre", "x=0", "y=-0.3", "c=1"});
        level.block({"type=objects", "name=way_back", "objects=subentrance1", "parent=lback", "placement=area",
            "pattern=once", "se_dest=", "se_entr=back", "se_dir=1.5708"});
        // A trodden way from the start to the way back, kept clear as the ways out of
        // the grid rooms are: it is the only way out of a cave or a secret room.
        level.block({"type=path", "name=p_back", "s=lcentre", "e=lback", "d=2", "w=2", "pr=20"});
    }
    if ((room.features & kStoryteller) != 0) {
        level.block({"type=loc", "name=lteller", "parent=lcentre", "x=0.12", "y=-0.1", "c=1"});
        std::vector<std::string> block = {"type=objects", "name=teller", "objects=rhetor", "parent=lteller",
            "placement=area", "pattern=once"};
        for (const StorytellerArgs& teller : kStorytellerArgs) {
            if (std::string(teller.file) == room.file)
                block.insert(block.end(), teller.args.begin(), teller.args.end());
        }
        level.block(block);
    }
    if ((room.features & kPattern) != 0 && !hasBirdsPattern(room.file)) {
        level.block({"type=loc", "name=lpattern", "parent=lcentre", "x=0", "y=0.05", "c=1"});
        level.block({"type=objects", "name=puzzle", "objects=patterncomplex1", "parent=lpattern", "placement=area",
            "pattern=once"});
    }

    for (const StonesPattern& stones : kStonesPatterns) {
        if (std::string(stones.file) != room.file)
            continue;
        const std::string location = std::string("l") + stones.name;
        level.block({"type=loc", "name=" + location, "parent=lcentre", std::string("x=") + stones.x,
            std::string("y=") + stones.y});
        level.block({"type=area", std::string("name=a_") + stones.name, "l=" + location,
            std::string("r=") + stones.clear, "m=clear", "pr=10"});
        for (const PatternNode& node : stones.nodes) {
            level.block({"type=loc", std::string("name=") + stones.name + "_" + node.name, "parent=" + location,
                std::string("x=") + node.x, std::string("y=") + node.y, std::string("po=") + stones.name,
                "nt=" + std::to_string(node.kind)});
        }
        for (const auto& [from, to] : stones.paths) {
            const std::string start = std::string(stones.name) + "_" + from;
            const std::string end = std::string(stones.name) + "_" + to;
            level.block({"type=path", "name=p_" + start + "_" + to, "s=" + start, "e=" + end, "d=5"});
        }
        level.block({"type=objects", std::string("name=") + stones.name, "objects=patternstones1",
            "parent=" + location, "placement=area", "pattern=once", "fx=" + std::to_string(stones.fx),
            "d=" + std::to_string(stones.difficulty), std::string("a=") + stones.action, "solv=1"});
    }

    for (const StonesPattern& destroy : kDestroyPatterns) {
        if (std::string(destroy.file) != room.file)
            continue;
        const std::string location = std::string("l") + destroy.name;
        level.block({"type=loc", "name=" + location, "parent=lcentre", std::string("x=") + destroy.x,
            std::string("y=") + destroy.y});
        level.block({"type=area", std::string("name=a_") + destroy.name, "l=" + location, "r=900;1100", "m=clear",
            "pr=10"});
        writeLevelFigure(level, destroy.name, location, destroy.nodes, destroy.paths);
        level.block({"type=objects", std::string("name=") + destroy.name, "objects=patterndestroy1",
            "parent=" + location, "placement=area", "pattern=once", "fx=" + std::to_string(destroy.fx),
            "d=" + std::to_string(destroy.difficulty), std::string("a=") + destroy.action, "solv=1"});
    }

    for (const WaterPattern& water : kWaterPatterns) {
        if (std::string(water.file) != room.file || (room.features & kPond) == 0)
            continue;
        const std::string location = std::string("l") + water.name;
        level.block({"type=loc", "name=" + location, "parent=lpond", "x=0", "y=0"});
        writeLevelFigure(level, water.name, location, water.nodes, water.paths);
        level.block({"type=objects", std::string("name=") + water.name, "objects=patternwater1",
            "parent=" + location, "placement=area", "pattern=once", std::string("a=") + water.action, "solv=1"});
    }

    for (const BirdsPattern& birds : kBirdsPatterns) {
        if (std::string(birds.file) != room.file)
            continue;
        const std::string location = std::string("l") + birds.name;
        level.block({"type=loc", "name=" + location, "parent=lcentre", std::string("x=") + birds.x,
            std::string("y=") + birds.y, "c=1"});
        level.block({"type=area", std::string("name=a_") + birds.name, "l=" + location, "r=800;950", "m=clear",
            "pr=10"});
        level.block({"type=objects", std::string("name=") + birds.name, "objects=patternbirds1",
            "parent=" + location, "placement=area", "pattern=once", std::string("a=") + birds.action});
        for (const BirdsNode& node : birds.nodes) {
            const std::string nodeName = std::string(birds.name) + "_" + node.name;
            level.block({"type=loc", "name=l" + nodeName, "parent=" + location, std::string("x=") + node.x,
                std::string("y=") + node.y, "c=1"});
            level.block({"type=objects", "name=" + nodeName, "objects=patternbirdsnode1", "parent=l" + nodeName,
                "placement=area", "pattern=once", std::string("cv_pattern=") + birds.name});
        }
    }

    for (const RoomObject& special : kRoomObjects) {
        if (std::string(special.file) != room.file)
            continue;
        const std::string location = std::string("l") + special.name;
        level.block({"type=loc", "name=" + location, "parent=lcentre", std::string("x=") + special.x,
            std::string("y=") + special.y, "c=1"});
        if (special.clear != nullptr) {
            level.block({"type=area", std::string("name=a_") + special.name, "l=" + location,
                std::string("r=") + special.clear, "m=clear", "pr=10"});
        }
        std::vector<std::string> block = {"type=objects", std::string("name=") + special.name,
            std::string("objects=") + special.object, "parent=" + location, "placement=area", "pattern=once"};
        block.insert(block.end(), special.args.begin(), special.args.end());
        level.block(block);
    }

    if (room.role == R::kStart) {
        // A small herd of deer grazes near the start: the first animals a player meets.
        const char* const herd[][3] = {
            {"deerfemale", "0.16", "0.1"}, {"deermale", "0.19", "0.13"}, {"deerfemale", "0.21", "0.08"}};
        for (size_t i = 0; i < std::size(herd); ++i) {
            const std::string location = "lherd_" + std::to_string(i);
            level.block({"type=loc", "name=" + location, "parent=lcentre", std::string("x=") + herd[i][1],
                std::string("y=") + herd[i][2], "c=1"});
            level.block({"type=objects", "name=herd_" + std::to_string(i), std::string("objects=") + herd[i][0],
                "parent=" + location, "placement=area", "pattern=once"});
        }
    }

    // The room's own plants, rocks and grass from its object pool over most of it.
    const PoolChoice pool = poolFor(zone, room);
    const int halfWidth = room.cellsAcross * 512 / 2;
    const int halfHeight = room.cellsDown * 512 / 2;
    level.block({"type=area", "name=a_growth", "l=lcentre",
        "r=" + std::to_string(halfWidth * 8 / 10) + "," + std::to_string(halfHeight * 8 / 10) + ";"
            + std::to_string(halfWidth * 9 / 10) + "," + std::to_string(halfHeight * 9 / 10),
        "m=objects", std::string("op=") + pool.pool, std::string("os=") + pool.settings, "pr=5"});

    // A herd of sheep grazing on the open meadows and by the fens' ponds (where they
    // swell up), away from the room's middle; the start rooms are left to the deer
    // and rabbits.
    const std::string poolName = pool.pool;
    if (poolName == "meadow" || poolName == "fen") {
        level.block({"type=loc", "name=lherd", "parent=lcentre", "x=0.22", "y=-0.18", "pw=0.5"});
        level.block({"type=area", "name=a_herd", "l=lherd", "r=300;450", "pr=6"});
        level.block({"type=objects", "name=herd", "objects=sheep", "parent=a_herd", "placement=area",
            "pattern=once", "nr=3", "nr_max=6"});
    }

    // Snakes lie in wait in the deeper rooms of every world, the puzzle rooms (but for
    // the birds patterns', whose birds they would spit at) and the secret ones, in a
    // corner away from the way through; one of them may be a small home-bound snake.
    if ((room.role == R::kMinor || room.role == R::kSecret) && (zone == "world1_1_deer" || zone == "master") &&
        !hasBirdsPattern(room.file)) {
        level.block({"type=loc", "name=lsnakes", "parent=lcentre", "x=-0.24", "y=0.22", "pw=0.5"});
        level.block({"type=area", "name=a_snakes", "l=lsnakes", "r=250;400", "pr=6"});
        level.block({"type=objects", "name=snakes", "objects=snake1,snake3", "parent=a_snakes", "placement=area",
            "pattern=once", "nr=1", "nr_max=2"});
    }

    // Birds sitting about the open meadows beyond the start rooms, which take off as
    // the avatar comes, and a hunter that circles over them after the rabbits.
    if (poolName == "meadow") {
        level.block({"type=loc", "name=lbirds", "parent=lcentre", "x=-0.24", "y=0.2", "pw=0.5"});
        level.block({"type=area", "name=a_birds", "l=lbirds", "r=250;400", "pr=6"});
        level.block({"type=objects", "name=birds", "objects=bird", "parent=a_birds", "placement=area",
            "pattern=once", "nr=2", "nr_max=4"});
        level.block({"type=objects", "name=hunter", "objects=bird_attack", "parent=a_birds", "placement=area",
            "pattern=once", "nr=1"});
    }

    // Plants and rocks: trees on the blocked ground, bushes and rocks on the open.
    level.block({"type=objects", "name=trees", "objects=treecone,treeround1", "placement=cell_blocked",
        "pattern=ro", "nr=1"});
    level.block({"type=objects", "name=bushes", "objects=bushround_green,bushround_pink,bushround_yellow",
        "placement=cell_non_blocked", "pattern=rno", "density=0.000002"});
    level.block({"type=objects", "name=rocks", "objects=rocklarge,rockmedium", "placement=cell_blocked_hard",
        "pattern=ro", "nr=1"});
    return level.text();
}

void generateWorldLevels(const std::filesystem::path& dataRoot)
{
    for (const RoomFolder& folder : kFolders) {
        std::filesystem::path base = dataRoot / "world" / folder.zone;
        if (folder.folder[0] != '\0')
            base /= folder.folder;
        for (const RoomSpec& room : folder.rooms)
            writeFile(base / room.file, levelFor(folder.zone, room));
    }
}

} // namespace

const std::vector<RoomFolder>& roomFolders()
{
    return kFolders;
}

VELDRUNE_DATAGEN("world_levels", generateWorldLevels);

} // namespace datagen::world
