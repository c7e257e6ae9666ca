// The giant turtle seen from above: the walk group under data/animations/turtle/walk
// (legs, shell and head) and the turtle's colour table; the walk's shadow group
// ("walkshadow") is the figure the ending shows, made by art_animal_figures.cpp with
// as many frames as this group. The figure faces the top of the picture and is drawn
// in white and greys with ink outlines, so that the palette row colours its parts:
// part 0 the skin of legs and tail, part 1 the shell, part 2 the head; column 3 is the
// shell's plates. One pixel is one world unit: the shell is about 190 long, the whole
// turtle 280, a heavy shape the avatar reads from afar.
//
// The walk is two heavy steps of 12 frames each: the diagonal leg pair swings forward
// (frames 1-6), plants on frame 7 (and 19: the footfalls the game sounds), then the
// body pushes over the planted feet (frames 8-12 and 20-24) while the other pair
// gathers. Frame 24 closes the loop on frame 0's pose.
#include "art_common.h"
#include "art_creature_colors.h"
#include "datagen.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr int kWidth = 240;          // pixels
constexpr int kHeight = 300;
constexpr float kAnchorX = 120.0f;   // the front of the shell, where the neck leaves it
constexpr float kAnchorY = 74.0f;
constexpr float kTailRow = 230.0f;   // the bent body ends at the tail
constexpr int kWalkFrames = 25;
constexpr int kStepFrames = 12;      // one step of a diagonal pair
constexpr int kFootfall = 7;         // frame of a step where the swinging pair plants

const Style kSkinStyle{palette::kLight, palette::kInk, 3.0f, 0.25f};
const Style kShellStyle{palette::kWhite, palette::kInk, 3.6f, 0.3f};
const Style kPlateStyle{palette::kMid, palette::kInk, 2.0f, 0.12f};
const Style kHeadStyle{palette::kLight, palette::kInk, 3.0f, 0.25f};

struct Frame {
    Canvas legs{kWidth, kHeight};
    Canvas shell{kWidth, kHeight};
    Canvas head{kWidth, kHeight};
};

float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// How far forward a leg of the pair that swings in this step reaches (-1 back, +1
// forward) at frame q of the step, and whether the body is pushing.
float swingReach(int q)
{
    if (q >= 1 && q < kFootfall)
        return -1.0f + 2.0f * smooth(static_cast<float>(q - 1) / static_cast<float>(kFootfall - 1));
    if (q == kFootfall)
        return 1.0f;
    // Planted: the feet slide back under the pushing body.
    const int pushed = q > kFootfall ? q - kFootfall : q + kStepFrames - kFootfall;
    return 1.0f - 2.0f * static_cast<float>(pushed) / static_cast<float>(kStepFrames - kFootfall + 1);
}

Frame drawTurtle(int frame)
{
    Frame out;
    const int step = (frame / kStepFrames) % 2;   // which pair swings
    const int q = frame % kStepFrames;
    const float reachA = swingReach(q);
    const float reachB = -reachA;
    // Pair 0: left fore and right hind; pair 1: right fore and left hind.
    struct Leg {
        float x, y, side;
        int pair;
    };
    const Leg legs[] = {{-94.0f, 100.0f, -1.0f, 0}, {94.0f, 100.0f, 1.0f, 1}, {-86.0f, 204.0f, -1.0f, 1},
                        {86.0f, 204.0f, 1.0f, 0}};
    for (const Leg& leg : legs) {
        const float reach = (leg.pair == step ? reachA : reachB) * 16.0f;
        const Vec2 hip{kAnchorX + leg.x * 0.6f, leg.y};
        const Vec2 foot{kAnchorX + leg.x, leg.y - reach};
        out.legs.draw(capsule(hip, foot, 19.0f), kSkinStyle);
        out.legs.draw(ellipse(foot + Vec2{leg.side * 4.0f, -4.0f}, 20.0f, 17.0f), kSkinStyle);
        for (int toe = -1; toe <= 1; ++toe)
            out.legs.fill(circle(foot + Vec2{leg.side * 10.0f + 8.0f * toe, -16.0f}, 3.0f), palette::kInk);
    }
    const float wag = 6.0f * std::sin(kPi * static_cast<float>(frame) / static_cast<float>(kStepFrames));
    out.legs.draw(leaf({kAnchorX, 232.0f}, {kAnchorX + wag, 282.0f}, 22.0f), kSkinStyle);

    // The shell: a domed oval with a rim and plates; it sinks a little on the push.
    const bool pushing = q == 0 || q > kFootfall;
    const float sink = pushing ? 2.0f : 0.0f;
    const Vec2 centre{kAnchorX, 150.0f + sink};
    out.shell.draw(ellipse(centre, 96.0f, 98.0f), kShellStyle);
    out.shell.draw(ellipse(centre, 80.0f, 84.0f), kPlateStyle);
    out.shell.draw(roundedBox(centre, {20.0f, 22.0f}, 8.0f), kShellStyle);
    for (int i = 0; i < 6; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / 6.0f + kPi / 6.0f;
        out.shell.draw(roundedBox(centre + Vec2{46.0f * std::cos(a), 50.0f * std::sin(a)}, {17.0f, 15.0f}, 7.0f, a),
                       kShellStyle);
    }

    // The head nods out on each swing and draws back on the push.
    const float reachHead = pushing ? 0.0f : 8.0f * std::sin(kPi * static_cast<float>(q) / kFootfall);
    const Vec2 head{kAnchorX, 38.0f - reachHead};
    out.head.draw(capsule({kAnchorX, 70.0f}, head, 18.0f), kHeadStyle);
    out.head.draw(ellipse(head + Vec2{0.0f, -6.0f}, 24.0f, 28.0f), kHeadStyle);
    out.head.fill(circle(head + Vec2{-12.0f, -14.0f}, 3.6f), palette::kInk);
    out.head.fill(circle(head + Vec2{12.0f, -14.0f}, 3.6f), palette::kInk);
    return out;
}

void generateTurtle(const std::filesystem::path& dataRoot)
{
    std::vector<Canvas> legs, shell, head;
    for (int f = 0; f < kWalkFrames; ++f) {
        Frame frame = drawTurtle(f);
        legs.push_back(std::move(frame.legs));
        shell.push_back(std::move(frame.shell));
        head.push_back(std::move(frame.head));
    }
    writeAnimationGroup(dataRoot / "animations" / "turtle" / "walk",
                        {{"image_layer", "main_char"},
                         {"anchor_pos_x", number(kAnchorX)},
                         {"anchor_pos_y", number(kAnchorY)},
                         {"anchor_pos_y2", number(kTailRow)},
                         {"frame_time", "0.09"},
                         {"loop", "1"}},
                        {{"a_legs", std::move(legs), {{"offset_z", "20"}}},
                         {"b_shell", std::move(shell), {{"offset_z", "90"}}},
                         {"c_head", std::move(head), {{"offset_z", "60"}, {"allow_bend", "0"}}}});
}

// Palettes: 0 skin, 1 shell, 2 head, 3 plates. Rows: moss green, sand brown, slate
// and a mossy old turtle.
Rgba turtleColor(const std::string& scheme, int column, int row)
{
    static constexpr Rgba kSkin[4] = {{132, 150, 92, 255}, {176, 150, 110, 255}, {120, 128, 130, 255},
                                      {104, 126, 80, 255}};
    static constexpr Rgba kShell[4] = {{76, 112, 64, 255}, {150, 104, 60, 255}, {84, 96, 116, 255},
                                       {62, 92, 56, 255}};
    const int r = row < 0 ? 0 : row > 3 ? 3 : row;
    Rgba c{255, 255, 255, 255};
    switch (column) {
    case 0: c = kSkin[r]; break;
    case 1: c = kShell[r]; break;
    case 2: c = shadeBy(kSkin[r], 1.1f); break;
    default: c = shadeBy(kShell[r], 0.75f); break;
    }
    if (scheme == "evening_calm")
        c = mix(c, Rgba{200, 180, 210, 255}, 0.12f);
    else if (scheme == "cave_dark")
        c = mix(c, Rgba{255, 255, 255, 255}, 0.3f);
    return c;
}

const CreatureColorRegistration kTurtleColors{{"turtle", 24, 28, 4, 4, turtleColor}};

} // namespace

VELDRUNE_DATAGEN("turtle", generateTurtle);
