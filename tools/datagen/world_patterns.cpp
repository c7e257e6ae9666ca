// The puzzle patterns' data: the layouts of the four pattern sets
// (data/world/pattern/<set>/<group>/<layout>.ptr), the pattern pool
// (data/world/pattern/objectpools/pattern_base.opl), the palette of their particles
// and the particles and small stones that only the patterns use.
//
// Layouts are figures a player can read on the ground: rings, stars, crosses, trails.
// Every group of a set holds layouts of the location counts its set's choice rules
// ask for, so any group serves any difficulty:
// - simple (complex patterns of one touch): at least 7 locations for difficulties up
//   to 3, 5 or 6 for difficulties 4 to 7;
// - large (complex patterns drawn edge by edge): 3 to 5, 4 to 6, 5 to 7, 6 to 9 and
//   7 or more locations;
// - stone and destroy (ground patterns): any count from 1.
// Complex-pattern layouts are in units of their node objects' size; ground layouts in
// units of 30 world units, their node codes are the patterns' node kinds (stones: 1
// and 4 a disc, 2 a ring, 3 disc and ring, 5 two rings; destroy: 1 a target) and 0 a
// plain path point.
#include "art_common.h"
#include "art_palette_band.h"
#include "datagen.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;

// [SECTION] Layouts

struct Location {
    std::string name;
    float x;
    float y;
    int code;
};

struct Layout {
    std::string file;  // with ".ptr"
    std::string about; // the comment at the top of the file
    std::vector<Location> locations;
    std::vector<std::pair<std::string, std::string>> paths;

    Layout& at(const std::string& name, float x, float y, int code)
    {
        locations.push_back({name, x, y, code});
        return *this;
    }
    Layout& join(const std::string& from, const std::string& to)
    {
        paths.emplace_back(from, to);
        return *this;
    }
};

struct Group {
    std::string folder;
    std::vector<Layout> layouts;
};

std::string coordinate(float value)
{
    char text[32];
    // Rounded to hundredths, with no "-0.00" for a value that rounds to zero.
    const double rounded = std::round(static_cast<double>(value) * 100.0) / 100.0;
    std::snprintf(text, sizeof(text), "%.2f", rounded == 0.0 ? 0.0 : rounded);
    return text;
}

std::string layoutText(const Layout& layout)
{
    std::string text = "# " + layout.about + "\n# Made by the data generator (tools/datagen/world_patterns.cpp).\n";
    for (const Location& l : layout.locations) {
        text += "{\ntype=loc\nname=" + l.name + "\nx=" + coordinate(l.x) + "\ny=" + coordinate(l.y) +
            "\nc=" + std::to_string(l.code) + "\n}\n";
    }
    for (const auto& [from, to] : layout.paths)
        text += "{\ntype=path\ns=" + from + "\ne=" + to + "\n}\n";
    return text;
}

std::string numbered(const std::string& prefix, int i)
{
    return prefix + std::to_string(i);
}

// n locations on a circle (the first at `start` radians), each joined to the next;
// closed joins the last to the first.
void addRing(Layout& layout, const std::string& prefix, int n, float radius, float start, int code, bool closed,
    float cx = 0.0f, float cy = 0.0f)
{
    for (int i = 0; i < n; ++i) {
        const float angle = start + kTwoPi * static_cast<float>(i) / static_cast<float>(n);
        layout.at(numbered(prefix, i), cx + radius * std::cos(angle), cy + radius * std::sin(angle), code);
    }
    for (int i = 0; i + 1 < n; ++i)
        layout.join(numbered(prefix, i), numbered(prefix, i + 1));
    if (closed && n > 2)
        layout.join(numbered(prefix, n - 1), numbered(prefix, 0));
}

// A hub joined to every location of a ring made with the same prefix.
void addSpokes(Layout& layout, const std::string& hub, const std::string& prefix, int n)
{
    for (int i = 0; i < n; ++i)
        layout.join(hub, numbered(prefix, i));
}

Layout polygon(const std::string& file, const std::string& about, int n, float radius, int code)
{
    Layout layout{file, about, {}, {}};
    addRing(layout, "p", n, radius, kPi * 0.5f, code, true);
    return layout;
}

Layout wheel(const std::string& file, const std::string& about, int n, float radius, int code)
{
    Layout layout{file, about, {}, {}};
    layout.at("hub", 0.0f, 0.0f, code);
    addRing(layout, "p", n, radius, kPi * 0.5f, code, true);
    addSpokes(layout, "hub", "p", n);
    return layout;
}

// A star of `points` tips: tips and inner corners alternate round the outline.
Layout star(const std::string& file, const std::string& about, int points, float outer, float inner, int code)
{
    Layout layout{file, about, {}, {}};
    for (int i = 0; i < 2 * points; ++i) {
        const float angle = kPi * 0.5f + kPi * static_cast<float>(i) / static_cast<float>(points);
        const float radius = i % 2 == 0 ? outer : inner;
        layout.at(numbered("s", i), radius * std::cos(angle), radius * std::sin(angle), code);
    }
    for (int i = 0; i < 2 * points; ++i)
        layout.join(numbered("s", i), numbered("s", (i + 1) % (2 * points)));
    return layout;
}

// A chain through the points in order.
Layout chain(const std::string& file, const std::string& about, const std::vector<std::array<float, 2>>& points,
    int code)
{
    Layout layout{file, about, {}, {}};
    for (size_t i = 0; i < points.size(); ++i)
        layout.at(numbered("c", static_cast<int>(i)), points[i][0], points[i][1], code);
    for (size_t i = 0; i + 1 < points.size(); ++i)
        layout.join(numbered("c", static_cast<int>(i)), numbered("c", static_cast<int>(i + 1)));
    return layout;
}

// Complex patterns of one touch. Node objects stand about 20 units apart at the least.
std::vector<Group> simpleGroups()
{
    std::vector<Group> groups;
    groups.push_back({"01_rings", {
        polygon("ring5.ptr", "five nodes in a ring", 5, 22.0f, 1),
        polygon("ring6.ptr", "six nodes in a ring", 6, 24.0f, 1),
        wheel("wheel7.ptr", "a wheel: six nodes round a hub", 6, 26.0f, 1),
        polygon("ring8.ptr", "eight nodes in a ring", 8, 30.0f, 1),
    }});
    {
        Layout cross{"cross5.ptr", "a cross of four arms", {}, {}};
        cross.at("hub", 0, 0, 1).at("n", 0, 24, 1).at("e", 24, 0, 1).at("s", 0, -24, 1).at("w", -24, 0, 1);
        cross.join("hub", "n").join("hub", "e").join("hub", "s").join("hub", "w");
        Layout arrow{"arrow6.ptr", "an arrow pointing up", {}, {}};
        arrow.at("tip", 0, 30, 1).at("left", -20, 12, 1).at("right", 20, 12, 1).at("mid", 0, 8, 1);
        arrow.at("shaft", 0, -12, 1).at("tail", 0, -32, 1);
        arrow.join("left", "tip").join("tip", "right").join("tip", "mid").join("mid", "shaft").join("shaft", "tail");
        Layout longCross{"cross9.ptr", "a cross of four long arms", {}, {}};
        longCross.at("hub", 0, 0, 1);
        const char* arms[] = {"n", "e", "s", "w"};
        for (int i = 0; i < 4; ++i) {
            const float angle = kPi * 0.5f * static_cast<float>(i) + kPi * 0.5f;
            const std::string near = std::string(arms[i]) + "1";
            const std::string far = std::string(arms[i]) + "2";
            longCross.at(near, 21.0f * std::cos(angle), 21.0f * std::sin(angle), 1);
            longCross.at(far, 42.0f * std::cos(angle), 42.0f * std::sin(angle), 1);
            longCross.join("hub", near).join(near, far);
        }
        groups.push_back({"02_stars", {
            star("star10.ptr", "a five-pointed star", 5, 34.0f, 17.0f, 1),
            cross,
            arrow,
            longCross,
        }});
    }
    {
        Layout lasso{"lasso6.ptr", "a loop on a string", {}, {}};
        addRing(lasso, "r", 4, 16.0f, kPi * 0.25f, 1, true, 0.0f, 12.0f);
        lasso.at("knot", 0, -14, 1).at("end", 0, -36, 1);
        lasso.join("r2", "knot").join("r3", "knot").join("knot", "end");
        Layout ladder{"ladder8.ptr", "a ladder of four rungs", {}, {}};
        for (int i = 0; i < 4; ++i) {
            const float y = -33.0f + 22.0f * static_cast<float>(i);
            ladder.at(numbered("l", i), -12, y, 1).at(numbered("r", i), 12, y, 1);
            ladder.join(numbered("l", i), numbered("r", i));
            if (i > 0)
                ladder.join(numbered("l", i - 1), numbered("l", i)).join(numbered("r", i - 1), numbered("r", i));
        }
        groups.push_back({"03_paths", {
            chain("zigzag5.ptr", "a zigzag of five nodes", {{-40, -10}, {-20, 10}, {0, -10}, {20, 10}, {40, -10}}, 1),
            lasso,
            chain("zigzag7.ptr", "a zigzag of seven nodes",
                {{-48, 0}, {-32, 16}, {-16, 0}, {0, 16}, {16, 0}, {32, 16}, {48, 0}}, 1),
            ladder,
        }});
    }
    return groups;
}

// Complex patterns drawn edge by edge. Nodes stand about 14 units apart at the least.
std::vector<Group> largeGroups()
{
    std::vector<Group> groups;
    {
        Layout diamond{"diamond4.ptr", "a diamond", {}, {}};
        diamond.at("n", 0, 16, 1).at("e", 12, 0, 1).at("s", 0, -16, 1).at("w", -12, 0, 1);
        diamond.join("n", "e").join("e", "s").join("s", "w").join("w", "n");
        groups.push_back({"01_shapes", {
            diamond,
            polygon("hexagon6.ptr", "a hexagon", 6, 18.0f, 1),
            polygon("octagon8.ptr", "an octagon", 8, 24.0f, 1),
        }});
    }
    {
        Layout kite{"kite4.ptr", "a kite with its cross-bar", {}, {}};
        kite.at("top", 0, 20, 1).at("left", -12, 6, 1).at("right", 12, 6, 1).at("tail", 0, -22, 1);
        kite.join("top", "left").join("left", "tail").join("tail", "right").join("right", "top").join("left", "right");
        Layout house{"house6.ptr", "a house with its roof", {}, {}};
        house.at("bl", -14, -16, 1).at("br", 14, -16, 1).at("tr", 14, 4, 1).at("tl", -14, 4, 1);
        house.at("roof", 0, 22, 1).at("door", 0, -16, 1);
        house.join("bl", "door").join("door", "br").join("br", "tr").join("tr", "tl").join("tl", "bl");
        house.join("tl", "roof").join("roof", "tr");
        Layout fish{"fish8.ptr", "a fish swimming to the right", {}, {}};
        fish.at("nose", 26, 0, 1).at("back", 10, 14, 1).at("belly", 10, -14, 1).at("gill", 8, 0, 1);
        fish.at("waist_up", -8, 8, 1).at("waist_down", -8, -8, 1).at("tail_up", -26, 14, 1);
        fish.at("tail_down", -26, -14, 1);
        fish.join("nose", "back").join("back", "waist_up").join("waist_up", "tail_up").join("tail_up", "tail_down");
        fish.join("tail_down", "waist_down").join("waist_down", "belly").join("belly", "nose").join("back", "gill");
        fish.join("gill", "belly");
        groups.push_back({"02_figures", {kite, house, fish}});
    }
    {
        Layout triangle{"triangle3.ptr", "a triangle", {}, {}};
        addRing(triangle, "t", 3, 14.0f, kPi * 0.5f, 1, true);
        groups.push_back({"03_wheels", {
            triangle,
            polygon("pentagon5.ptr", "a pentagon", 5, 16.0f, 1),
            wheel("wheel7.ptr", "a wheel of six spokes", 6, 20.0f, 1),
            wheel("wheel9.ptr", "a wheel of eight spokes", 8, 26.0f, 1),
        }});
    }
    return groups;
}

// Stones patterns: node kinds 1 and 4 are discs of 150 and 100 units, 2 a ring of 350,
// 3 disc and ring, 5 rings of 250 and 350; layout units are 30 world units, so discs
// stand 12 or more apart and rings 26 or more.
std::vector<Group> stoneGroups()
{
    std::vector<Group> groups;
    {
        Layout pair{"pair.ptr", "two small nodes side by side", {}, {}};
        pair.at("a", -8, 0, 4).at("b", 8, 0, 4).join("a", "b");
        Layout bend{"bend.ptr", "two nodes joined round a bend", {}, {}};
        bend.at("a", -11, -4, 1).at("bend", 0, 7, 0).at("b", 11, -4, 1).join("a", "bend").join("bend", "b");
        Layout step{"step.ptr", "a small node and a large one, a step apart", {}, {}};
        step.at("small", -9, -2, 4).at("large", 9, 3, 1).join("small", "large");
        groups.push_back({"01_pairs", {pair, bend, step}});
    }
    {
        Layout triangle{"triangle.ptr", "three nodes in a triangle", {}, {}};
        addRing(triangle, "t", 3, 12.0f, kPi * 0.5f, 1, true);
        Layout hub{"tripod.ptr", "three small nodes round a point", {}, {}};
        hub.at("hub", 0, 0, 0);
        addRing(hub, "t", 3, 11.0f, -kPi * 0.5f, 4, false);
        hub.paths.clear();
        addSpokes(hub, "hub", "t", 3);
        Layout delta{"delta.ptr", "a large node over two small ones", {}, {}};
        delta.at("top", 0, 10, 1).at("left", -10, -7, 4).at("right", 10, -7, 4);
        delta.join("top", "left").join("left", "right").join("right", "top");
        groups.push_back({"02_triangles", {triangle, hub, delta}});
    }
    {
        Layout line{"line.ptr", "three nodes in a row, the paths between them bent", {}, {}};
        line.at("a", -17, 0, 4).at("ab", -8.5f, 3, 0).at("b", 0, 0, 1).at("bc", 8.5f, -3, 0).at("c", 17, 0, 4);
        line.join("a", "ab").join("ab", "b").join("b", "bc").join("bc", "c");
        Layout snake{"snake.ptr", "four small nodes along a winding path", {}, {}};
        snake.at("a", -18, -5, 4).at("b", -6, 6, 4).at("c", 6, -6, 4).at("d", 18, 5, 4);
        snake.join("a", "b").join("b", "c").join("c", "d");
        groups.push_back({"03_lines", {line, snake}});
    }
    {
        Layout ring{"ring.ptr", "a ring with three small nodes round it", {}, {}};
        ring.at("ring", 0, 0, 2);
        addRing(ring, "m", 3, 20.0f, kPi * 0.5f, 4, false);
        ring.paths.clear();
        addSpokes(ring, "ring", "m", 3);
        Layout sun{"sun.ptr", "a sun: disc and ring with four rays", {}, {}};
        sun.at("sun", 0, 0, 3);
        addRing(sun, "ray", 4, 21.0f, kPi * 0.25f, 4, false);
        sun.paths.clear();
        addSpokes(sun, "sun", "ray", 4);
        Layout crown{"crown.ptr", "two rings with two small nodes beside them", {}, {}};
        crown.at("crown", 0, 0, 5).at("left", -20, 4, 4).at("right", 20, 4, 4);
        crown.join("left", "crown").join("crown", "right");
        groups.push_back({"04_circles", {ring, sun, crown}});
    }
    return groups;
}

// Destroy patterns: ferns line the edges between path points (code 0); a target
// (code 1) lights up along its lead edge when the ferns are gone. Layout units are 30
// world units.
std::vector<Group> destroyGroups()
{
    std::vector<Group> groups;
    {
        Layout trail{"trail.ptr", "a winding trail to one target", {}, {}};
        trail.at("p0", -16, 0, 0).at("p1", -6, 5, 0).at("p2", 4, -4, 0).at("p3", 13, 1, 0).at("goal", 20, 7, 1);
        trail.join("p0", "p1").join("p1", "p2").join("p2", "p3").join("p3", "goal");
        Layout fork{"fork.ptr", "two trails that meet on the way to a target", {}, {}};
        fork.at("a", -15, -9, 0).at("b", -15, 9, 0).at("meet", -4, 0, 0).at("on", 7, 0, 0).at("goal", 15, 0, 1);
        fork.join("a", "meet").join("b", "meet").join("meet", "on").join("on", "goal");
        groups.push_back({"01_trails", {trail, fork}});
    }
    {
        Layout square{"square.ptr", "a square of ferns with a target inside", {}, {}};
        square.at("a", -8, -8, 0).at("b", 8, -8, 0).at("c", 8, 8, 0).at("d", -8, 8, 0).at("goal", 0, 0, 1);
        square.join("a", "b").join("b", "c").join("c", "d").join("d", "a").join("a", "goal");
        Layout triangle{"triangle.ptr", "a triangle of ferns pointing at a target", {}, {}};
        addRing(triangle, "t", 3, 9.0f, 0.0f, 0, true);
        triangle.at("goal", 17, 0, 1).join("t0", "goal");
        groups.push_back({"02_loops", {square, triangle}});
    }
    {
        Layout spokes{"spokes.ptr", "three trails of ferns that lead to one target", {}, {}};
        spokes.at("goal", 0, 0, 1);
        for (int i = 0; i < 3; ++i) {
            const float angle = kPi * 0.5f + kTwoPi * static_cast<float>(i) / 3.0f;
            const std::string inner = numbered("in", i);
            const std::string outer = numbered("out", i);
            spokes.at(inner, 5.0f * std::cos(angle), 5.0f * std::sin(angle), 0);
            spokes.at(outer, 16.0f * std::cos(angle), 16.0f * std::sin(angle), 0);
            spokes.join(outer, inner).join(inner, "goal");
        }
        groups.push_back({"03_stars", {spokes}});
    }
    return groups;
}

void writeSet(const std::filesystem::path& root, const std::string& set, const std::vector<Group>& groups)
{
    for (const Group& group : groups) {
        for (const Layout& layout : group.layouts)
            datagen::writeFile(root / set / group.folder / layout.file, layoutText(layout));
    }
}

// [SECTION] The pattern pool

// Node objects of complex patterns react to 162 (placed as a node) and 7 (the pattern
// completed: they shake): plants. The "_hard" segments hold the smaller, quieter ones.
constexpr const char* kPatternPool =
    "# The objects of the puzzle patterns.\n"
    "# Made by the data generator (tools/datagen/world_patterns.cpp).\n"
    "# Names and name lists only: the patterns draw from the entries as they stand.\n"
    "{\npattern_small\n:bushround_green,bushround_pink,bushround_yellow\nbushsparse1\n}\n"
    "{\npattern_small_hard\normbunke1\n:groundobject1,grass1\n}\n"
    "{\npattern_large\ntreeround1\n:treecone,treeround1\n}\n"
    "{\npattern_large_hard\nbushscatter_blue\n:bushsparse1,bushround_green\n}\n"
    "{\npattern_deco\n:grass1,groundobject1\normbunke1\n}\n"
    "{\npattern_push\n:stone_pattern,stone_pattern_small\n}\n"
    "{\npattern_destroy\normbunke_pattern\n}\n";

// [SECTION] Palette and art

// Column 0 colours the sparks of stone reports and strokes, column 1 the gathering
// after a solve; rows run from the warm to the pale end.
const std::array<PaletteTable, 1> kPatternTables{{
    {"ground_pattern_particle", 2, 6, {255, 186, 96, 255}, {236, 244, 255, 255}, {255, 236, 150, 255},
        {180, 220, 255, 255}},
}};

constexpr int kFrames = 8;
constexpr uint64_t kArtSeed = 0x50415454u; // fixed: the same art every run

MetadataLines particleMetadata(int size, const char* frameTime)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(size * 0.5)},
        {"anchor_pos_y", number(size * 0.5)},
        {"frame_time", frameTime},
        {"loop", "0"}};
}

float progress(int frame)
{
    return static_cast<float>(frame) / static_cast<float>(kFrames - 1);
}

// A ring of small sparks that flies apart and fades: the spark of a stone report.
std::vector<Canvas> sparkRing(int size, int sparks)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        for (int i = 0; i < sparks; ++i) {
            const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(sparks) + 0.4f * t;
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            const Vec2 at = centre + direction * (size * (0.12f + 0.3f * t));
            canvas.fill(leaf(at - direction * (size * 0.06f), at + direction * (size * 0.08f), size * 0.06f),
                palette::kWhite);
        }
        canvas.fill(circle(centre, size * 0.1f * (1.0f - t)), palette::kLight);
        canvas.fade(1.0f - 0.8f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A small pebble of a stones pattern: an oval and its lit top.
std::vector<Canvas> smallPebble(ArtRandom& random)
{
    constexpr int kSize = 28; // pixels, square
    const Vec2 centre{14.0f, 14.0f};
    const float angle = random.range(0.0f, kPi);
    const float radiusY = random.range(7.0f, 9.0f);
    const float radiusX = random.range(9.0f, 11.0f);
    std::vector<Canvas> layers;
    Canvas base(kSize, kSize);
    base.draw(ellipse(centre, radiusX, radiusY, angle), Style{palette::kMid, palette::kInk, 1.4f, 0.25f});
    layers.push_back(std::move(base));
    Canvas top(kSize, kSize);
    top.draw(ellipse(centre - Vec2{1.5f, 1.5f}, radiusX * 0.5f, radiusY * 0.45f, angle),
        Style{palette::kLight, palette::kInk, 0.0f, 0.1f});
    layers.push_back(std::move(top));
    return layers;
}

void generatePatterns(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path root = dataRoot / "world" / "pattern";
    writeSet(root, "simple", simpleGroups());
    writeSet(root, "large", largeGroups());
    writeSet(root, "stone", stoneGroups());
    writeSet(root, "destroy", destroyGroups());
    datagen::writeFile(root / "objectpools" / "pattern_base.opl", kPatternPool);

    appendPaletteBand(dataRoot, kPatternTables, 0.0f);

    ArtRandom random(kArtSeed);
    const std::filesystem::path particles = dataRoot / "particles";
    writeImageFolder(particles / "circular" / "02", sparkRing(48, 6), particleMetadata(48, "0.06"));
    for (int i = 1; i <= 3; ++i) {
        writeStaticGroup(dataRoot / "static" / "stones_small" / ("0" + std::to_string(i)), smallPebble(random),
            "static", {0, 6});
    }
}

} // namespace

// After the scheme writers (the palette band goes below theirs).
VELDRUNE_DATAGEN("world_patterns", generatePatterns);
