// Object descriptors: one ".ohh" file per object kind in data/world/objects/, at
// least one for every class of the game's class table, so that every class can be
// made by name. Each is a key=value file: the class, the list ("static" objects are
// never updated, "dynamic" ones every frame), the graphics and colour table, the
// collision body ("coll_type" is a kind name) and the class's own keys. Graphics
// name the folders of data/static and data/animations; kinds whose art the data set
// does not hold yet name the folders it will hold.
#include "datagen.h"

#include <string>
#include <vector>

namespace {

// One descriptor. Empty texts are left out of the file; extra holds further
// "key=value" lines, each ending in "\n".
struct Descriptor {
    const char* name;
    const char* about; // the comment line at the top of the file
    const char* className;
    const char* type;  // "static" or "dynamic"
    const char* graphics;
    const char* colors;
    const char* collType;
    const char* collRadius;
    const char* collHeight;
    const char* collMass;
    const char* collSpring;
    const char* collFriction;
    const char* aabbRadius;
    const char* p1;
    const char* p2;
    const char* extra;
};

// clang-format off
const std::vector<Descriptor> kDescriptors = {
    // name, about, class, type, graphics, colors,
    // coll_type, coll_radius, coll_height, coll_mass, coll_spring, coll_friction, aabb_radius, p1, p2, extra

    // Trees: a solid trunk that soft movers bounce off.
    {"treecone", "cone tree, four variants", "ATree", "static", "data/static/trees/cone", "data/colors/treecone.clr",
     "kStatic", "28", "420", "3600", "22000", "1.0", "110", "1", "4", "leaf_anim=data/particles/leaffalling/01\n"},
    {"treecone_pattern_easy1", "cone tree that guards a free sub-entrance, easy", "ATree", "static",
     "data/static/trees/cone", "data/colors/treecone_pattern.clr",
     "kStatic", "30", "420", "3600", "22000", "1.0", "110", "1", "2", "leaf_anim=data/particles/leaffalling/01\n"},
    {"treecone_pattern_normal1", "cone tree that guards a free sub-entrance", "ATree", "static",
     "data/static/trees/cone", "data/colors/treecone_pattern.clr",
     "kStatic", "30", "420", "3600", "22000", "1.0", "110", "3", "4", "leaf_anim=data/particles/leaffalling/01\n"},
    {"treeround1", "round tree with two top layers from image sets", "ATree2", "static", "data/static/trees/round",
     "data/colors/treeround.clr",
     "kStatic", "32", "380", "3600", "22000", "1.0", "130", "1", "3",
     "g1=data/imagesets/treetops_a\ng2=data/imagesets/treetops_b\nleaf_anim=data/particles/leaffalling/02\n"},
    {"treeconedanger1", "thorny cone tree that hurts what pushes it", "ATree2Danger", "dynamic",
     "data/static/trees/thorny", "data/colors/treecone_danger.clr",
     "kStaticSoft", "34", "400", "3000", "18000", "0.8", "110", "1", "4",
     "g1=data/imagesets/thorns_a\ng2=data/imagesets/thorns_b\n"},

    // Low plants: small soft things that slow a mover a little.
    {"groundobject1", "flat round plant on the ground", "AGroundObject", "static", "data/static/groundplants/",
     "data/colors/groundplant.clr",
     "kStaticSoftSmall", "22", "8", "500", "3000", "0.4", "36", "1", "2", "shadow_scale=0.8\n"},
    {"grass1", "tuft of grass inside the ground-noise band", "AGrass", "static", "data/static/grass/",
     "data/colors/grass.clr",
     "kStaticSoftSmall", "12", "22", "300", "2000", "0.3", "24", "1", "3", "shadow_scale=0.6\n"},

    // Bushes: soft, springy and slowing.
    {"bushround_pink", "round bush, pink", "ABush", "static", "data/static/bushes/round/", "data/colors/bushround_pink.clr",
     "kStaticSoft", "44", "72", "1000", "6000", "0.6", "64", "1", "3", ""},
    {"bushround_green", "round bush, green, layers turned about one direction", "ABush", "static",
     "data/static/bushes/round/", "data/colors/bushround_green.clr",
     "kStaticSoft", "44", "72", "1000", "6000", "0.6", "64", "1", "3", "rot_type=1\nrot_base=0\nrot_offset=25\n"},
    {"bushround_yellow", "round bush, yellow", "ABush", "static", "data/static/bushes/round/",
     "data/colors/bushround_yellow.clr",
     "kStaticSoft", "40", "66", "1000", "6000", "0.6", "60", "1", "3", "scale=0.9\n"},
    {"bushscatter_blue", "scattered bush, blue", "ABush", "static", "data/static/bushes/scatter/",
     "data/colors/bushscatter_blue.clr",
     "kStaticSoft", "36", "58", "850", "5000", "0.5", "56", "1", "2", "scale=0.8\n"},
    {"bushround_pattern_bird", "bush of a birds-pattern node", "ABush", "static", "data/static/bushes/round/",
     "data/colors/bushround_pattern.clr",
     "kStaticSoft", "44", "72", "1000", "6000", "0.6", "64", "1", "3",
     "colors2=data/colors/bushround_pattern_lit.clr\n"},
    {"bushsparse1", "sparse bush", "ABushSparse", "static", "data/static/bushes/scatter/", "data/colors/bushsparse.clr",
     "kStaticSoft", "38", "60", "850", "5000", "0.5", "58", "1", "2", "obj_sparse=1\n"},
    {"bushjump1", "bush the avatar leaps off", "ABushJump", "static", "data/static/bushes/round/",
     "data/colors/bushjump.clr",
     "kStaticSoft", "46", "65", "1300", "8000", "0.6", "66", "1", "3", ""},
    {"bushteleport1", "bush that carries its toucher to a named area", "ABushTeleport", "dynamic",
     "data/static/bushes/round/", "data/colors/bushteleport.clr",
     "kStaticSoft", "46", "72", "1300", "8000", "0.6", "66", "1", "3", ""},

    // Ferns.
    {"ormbunke1", "fern of three clumps", "AOrmbunke", "static", "data/static/ferns/clump/", "data/colors/ormbunke.clr",
     "kStaticSoft", "38", "48", "700", "4000", "0.5", "60", "1", "3", ""},
    {"ormbunke_pattern", "fern that lines the paths of a destroy pattern", "AOrmbunkePattern", "static",
     "data/static/ferns/clump/", "data/colors/ormbunke_pattern.clr",
     "kStaticSoftSmall", "38", "48", "700", "4000", "0.5", "60", "1", "3", ""},
    {"ormbunke_jump", "fern the avatar leaps off", "AOrmbunkeJump", "static", "data/static/ferns/clump/",
     "data/colors/ormbunke_jump.clr",
     "kStaticSoft", "40", "52", "1000", "6000", "0.5", "62", "1", "3", ""},

    // Rocks and stones.
    {"rocklarge", "large rock", "ARock", "static", "data/static/rocks/large/", "data/colors/rock.clr",
     "kStatic", "62", "110", "", "30000", "1.0", "80", "1", "3", "scale=1.4\nshadow_scale=1.2\n"},
    {"rockmedium", "medium rock", "ARock", "static", "data/static/rocks/medium/", "data/colors/rock.clr",
     "kStatic", "44", "80", "", "30000", "1.0", "58", "1", "3", ""},
    {"rocklarge_gate", "rock of a gate's ring", "ARock", "static", "data/static/rocks/", "data/colors/rock_gate.clr",
     "kStatic", "40", "90", "", "30000", "1.0", "56", "1", "3", "scale=0.9\n"},
    {"rockjump1", "rock the avatar leaps off", "ARockJump", "static", "data/static/rocks/medium/",
     "data/colors/rockjump.clr",
     "kStatic", "46", "70", "", "30000", "1.0", "60", "2", "3", ""},
    {"rocksquare1", "square rock of a bottom and a top part", "ARockSquare", "static", "data/static/rocksquare/",
     "data/colors/rocksquare.clr",
     "kStatic", "70", "140", "", "30000", "1.0", "96", "0", "1", "g1=0\ng2=1\nc2=data/colors/rocksquare_top.clr\n"},
    {"stone1", "small stone that rolls when pushed", "AStone", "static", "data/static/stones/",
     "data/colors/stone1.clr",
     "kStaticSoft", "16", "16", "60", "2000", "0.2", "22", "1", "4", ""},
    {"stone_pattern", "stone of a stones pattern", "AStonePattern", "static", "data/static/stones/",
     "data/colors/stone_pattern.clr",
     "kStaticSoft", "16", "16", "60", "2000", "0.2", "22", "1", "4", ""},
    // The small one lets a small node hold enough stones for its count of reports.
    {"stone_pattern_small", "small stone of a stones pattern", "AStonePattern", "static", "data/static/stones_small/",
     "data/colors/stone_pattern.clr",
     "kStaticSoft", "10", "10", "40", "2000", "0.2", "14", "1", "3", ""},
    {"patch_grass", "patch that scatters grass tufts", "APatch", "static", "grass1", "",
     "kPatch", "300", "0", "", "", "", "300", "24", "0", ""},

    // Water lilies drift, so they are updated every frame. A push drifts them by its
    // strength over their mass (a missing mass counts as 1): with these a wading avatar
    // (100 x its speed, each frame it touches) parts the leaves by up to a hundred or
    // two and nudges a flower by a few tens at most, which its spring draws back to its
    // node; a touch sends a leaf about as far and nudges a flower about as much.
    {"waterlily", "floating leaf", "AWaterLily", "dynamic", "data/static/waterlilies/leaf/",
     "data/colors/waterlily.clr",
     "kStaticSoftSmall", "40", "10", "150", "", "0.2", "48", "1", "3", ""},
    {"waterlily_flower", "flower of a water pattern on a floating leaf", "AWaterLilyFlower", "dynamic",
     "data/static/waterlilies/leaf/", "data/colors/waterlily.clr",
     "kStaticSoftSmall", "30", "34", "40", "", "0.2", "40", "1", "3", ""},

    // Progression objects.
    {"pyramid1", "turning pyramid that the avatar activates", "APyramid3d", "dynamic", "", "data/colors/pyramid.clr",
     "kStatic", "110", "230", "", "30000", "1.0", "160", "", "", ""},
    {"sphere1", "sphere, the portal to another world zone", "ASphere3d", "dynamic", "", "data/colors/sphere.clr",
     "kMeta", "180", "400", "", "", "", "240", "", "", ""},
    {"spherebucky1", "tumbling ball that wakes the scene's sphere", "ASphereBucky3d", "dynamic", "",
     "data/colors/spherebucky.clr",
     "kMeta", "90", "200", "", "", "", "140", "", "", ""},
    {"changeobject1", "spiky star that switches the world variant", "AChangeObject", "dynamic", "",
     "data/colors/changeobject.clr",
     "kStaticSoftSmall", "110", "520", "", "", "0.0", "160", "", "", ""},
    {"gate", "gate, a ring of circling rocks", "AGate", "dynamic", "", "data/colors/gate.clr",
     "kMeta", "140", "300", "", "", "", "220", "", "", ""},
    {"subentrance1", "sub-entrance to a cave or a secret room", "ASubEntrance", "dynamic", "",
     "data/colors/subentrance.clr",
     "kMeta", "160", "200", "", "", "", "200", "", "", ""},
    {"collectable", "pod with a pearl for the avatar", "ACollectable", "dynamic", "data/animations/collectable",
     "data/colors/collectable.clr",
     "kStaticSoftSmall", "26", "44", "", "", "0.0", "40", "", "", ""},
    {"collcluster1", "marker that scatters collectables", "ACollCluster", "static", "", "",
     "kMeta", "0", "0", "", "", "", "40", "", "", ""},
    {"automaton1", "plant automaton", "AAutomaton", "dynamic", "", "",
     "kMeta", "0", "0", "1", "", "", "40", "", "", ""},

    // Creatures: movable bodies with a mass (the collision step divides by it).
    {"wolf", "wolf", "AWolf", "dynamic", "data/animations/wolf", "data/colors/wolf.clr",
     "kMovable", "34", "80", "60", "9000", "1.0", "60", "", "", ""},
    {"deerfemale", "deer, female", "ADeer", "dynamic", "data/animations/deerfemale", "data/colors/deer.clr",
     "kMovable", "40", "130", "90", "9000", "1.0", "80", "", "", ""},
    {"deermale", "deer, male with antlers", "ADeer", "dynamic", "data/animations/deermale", "data/colors/deer.clr",
     "kMovable", "44", "150", "110", "9000", "1.0", "90", "", "", ""},
    {"rabbit", "rabbit", "ARabbit", "dynamic", "data/animations/rabbit", "data/colors/rabbit.clr",
     "kMovable", "16", "34", "6", "6000", "1.0", "30", "", "", ""},
    {"rabbit_black", "black rabbit", "ARabbit", "dynamic", "data/animations/rabbit", "data/colors/rabbit_black.clr",
     "kMovable", "16", "34", "6", "6000", "1.0", "30", "", "", ""},
    {"bird", "bird", "ABird", "dynamic", "data/animations/bird", "data/colors/bird.clr",
     "kMovableAir", "10", "20", "1", "", "", "24", "", "", ""},
    {"bird_pattern", "bird of a birds pattern", "ABird", "dynamic", "data/animations/bird",
     "data/colors/bird_pattern.clr",
     "kMovableAir", "10", "20", "1", "", "", "24", "", "", ""},
    {"bird_attack", "hostile bird that hunts rabbits", "ABird", "dynamic", "data/animations/bird",
     "data/colors/bird_attack.clr",
     "kMovableAir", "12", "22", "1.5", "", "", "26", "", "", ""},
    {"cat", "cat", "ACat", "dynamic", "data/animations/cat/", "data/colors/cat.clr",
     "kMovable", "22", "50", "8", "8000", "1.0", "40", "", "", ""},
    {"snake1", "snake", "ASnake", "dynamic", "data/animations/snake", "data/colors/snake.clr",
     "kMovable", "18", "24", "12", "6000", "1.0", "50", "", "", ""},
    {"snake3", "snake that keeps to its home", "ASnake", "dynamic", "data/animations/snake", "data/colors/snake3.clr",
     "kMovable", "22", "28", "16", "6000", "1.0", "60", "", "", ""},
    {"snakespit", "a snake's spit", "ASnakeSpit", "dynamic", "data/particles/spit/", "",
     "kParticles", "8", "10", "0.5", "", "", "16", "", "", ""},
    {"beeswarm1", "bee swarm", "ABeeSwarm", "dynamic", "data/animations/bee", "data/colors/bees.clr",
     "kMovableAir", "30", "60", "2", "", "", "60", "", "", ""},
    {"turtle", "giant turtle", "ATurtle", "dynamic", "data/animations/turtle", "data/colors/turtle.clr",
     "kMovable", "120", "150", "400", "20000", "1.0", "180", "", "", ""},
    {"sheep", "sheep", "ASheep", "dynamic", "data/animations/sheep", "data/colors/sheep.clr",
     "kMovable", "30", "100", "50", "8000", "1.0", "100", "", "", ""},
    {"fish", "fish", "AFish", "dynamic", "data/animations/fish", "data/colors/fish.clr",
     "kMovableAir", "12", "10", "4", "", "", "30", "", "", ""},
    {"rhetor", "storyteller: its figure and texts come with its kind", "ARhetor", "dynamic", "", "",
     "kMovable", "40", "110", "200", "12000", "1.0", "120", "", "", ""},
    {"wolfboss", "wolf boss", "AWolfBoss", "dynamic", "data/animations/wolf", "data/colors/wolfboss.clr",
     "kMovable", "34", "80", "60", "9000", "1.0", "60", "", "", ""},
    {"wolfmoon", "reflected full moon of the wolf boss", "AWolfMoon", "dynamic", "full", "",
     "kMeta", "180", "0", "", "", "", "220", "", "", ""},
    {"rabbitboss", "rabbit boss", "ARabbitBoss", "dynamic", "data/animations/rabbit", "data/colors/rabbitboss.clr",
     "kMovable", "40", "80", "40", "9000", "1.0", "70", "", "", ""},
    {"avatarboss", "second figure of the avatar", "AAvatarBoss", "dynamic", "data/animations/avatar/01",
     "data/colors/avatar_boss.clr",
     "kMovableAir", "23", "120", "10", "", "", "50", "", "", ""},

    // Triggers, blockers and logic objects: invisible bodies.
    {"trigger", "trigger point that runs an action once", "ATriggerPoint", "static", "", "",
     "kTrigger", "100", "1100", "", "", "", "100", "", "", ""},
    {"cell_blocker", "fills one ground cell", "ACellBlocker", "static", "", "",
     "kStatic", "100", "1000", "", "40000", "1.0", "100", "", "", ""},
    {"slope_blocker", "landing blocker on a slope", "ASlopeBlocker", "static", "", "",
     "kStatic", "30", "200", "", "40000", "1.0", "40", "", "", ""},
    {"slope_bottom", "foot of a slope", "ASlopeBottom", "static", "", "",
     "kStatic", "40", "120", "", "40000", "1.0", "50", "", "", ""},
    // The object blocker only clears the scenery under it once the scene is built: a
    // solid body would shut the avatar out of a pattern's nodes and paths, a pyramid's
    // touch and a sphere's trigger, which stand inside it.
    {"object_blocker", "keeps a spot free of other objects", "AObjectBlocker", "static", "", "",
     "kMeta", "100", "400", "", "40000", "1.0", "100", "", "", ""},
    {"particleline1", "dotted line between two pattern nodes", "AParticleLine", "dynamic", "data/particles/dots/", "",
     "kMeta", "0", "0", "", "", "", "150", "1", "5", ""},
    {"objectmovez1", "moves a created object up and down", "AObjectMoveZ", "dynamic", "", "",
     "kMeta", "0", "0", "1", "", "", "40", "", "", ""},
    {"onewayslope", "one-way slope down a cliff", "AOneWaySlope", "dynamic", "", "",
     "kTrigger", "60", "250", "", "", "", "60", "", "", ""},
    {"toggletreecircle", "ring of cone trees that a pattern toggles", "AObjectToggle", "static", "treecone", "",
     "kMeta", "0", "0", "", "", "", "240", "220", "8", ""},

    // Puzzle patterns.
    {"patterncomplex1", "complex pattern", "AComplexPattern", "dynamic", "", "data/colors/pattern_complex.clr",
     "kMeta", "0", "0", "", "", "", "400", "", "", ""},
    {"cpobject", "touchable part of a complex pattern", "ACPObject", "dynamic", "", "",
     "kStaticSoftSmall", "30", "60", "", "", "0.0", "30", "", "", ""},
    {"patternstones1", "stones pattern", "APatternStones", "dynamic", "", "data/colors/stone1.clr",
     "kMeta", "0", "0", "", "", "", "400", "", "", ""},
    {"patterndestroy1", "destroy pattern", "APatternDestroy", "dynamic", "", "",
     "kMeta", "0", "0", "", "", "", "400", "", "", ""},
    {"patternbirds1", "birds pattern", "APatternBirds", "dynamic", "", "",
     "kMeta", "0", "0", "", "", "", "400", "", "", ""},
    {"patternbirdsnode1", "node of a birds pattern", "APatternBirdsNode", "dynamic", "", "",
     "kMeta", "0", "0", "", "", "", "60", "", "", ""},
    {"patternwater1", "water pattern", "APatternWater", "dynamic", "", "",
     "kMeta", "0", "0", "", "", "", "400", "", "", ""},
};
// clang-format on

void addLine(std::string& text, const char* key, const char* value)
{
    if (value[0] != '\0')
        text += std::string(key) + "=" + value + "\n";
}

std::string descriptorText(const Descriptor& d)
{
    std::string text = std::string("# ") + d.about + "\n";
    addLine(text, "class", d.className);
    addLine(text, "type", d.type);
    addLine(text, "graphics", d.graphics);
    addLine(text, "colors", d.colors);
    addLine(text, "coll_type", d.collType);
    addLine(text, "coll_radius", d.collRadius);
    addLine(text, "coll_height", d.collHeight);
    addLine(text, "coll_mass", d.collMass);
    addLine(text, "coll_spring", d.collSpring);
    addLine(text, "coll_friction", d.collFriction);
    addLine(text, "aabb_radius", d.aabbRadius);
    addLine(text, "p1", d.p1);
    addLine(text, "p2", d.p2);
    text += d.extra;
    return text;
}

void generateObjectDescriptors(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "world" / "objects";
    for (const Descriptor& d : kDescriptors)
        datagen::writeFile(folder / (std::string(d.name) + ".ohh"), descriptorText(d));
}

} // namespace

VELDRUNE_DATAGEN("world_objects", generateObjectDescriptors);
