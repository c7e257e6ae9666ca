// The front end's pictures: the save slots' icons, the tutorial's key and controller
// pictures with their pulse outlines, and the loading screen's fireflies and
// vaporising embers (also the ending's embers).
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kKeyFace{236, 232, 222, 255};
constexpr Rgba kKeyInk{46, 38, 52, 255};
constexpr Rgba kPulse{255, 236, 150, 255};
constexpr int kIconSize = 48;
constexpr int kIconCount = 12;

// Twelve small signs, one per slot seed: leaves, stones, stars, waves, moons.
std::vector<Canvas> slotIcons()
{
    // Each icon is 48 by 48 and drawn around its centre (24, 24).
    std::vector<Canvas> icons;
    const Vec2 c{kIconSize / 2.0f, kIconSize / 2.0f};
    for (int i = 0; i < kIconCount; ++i) {
        Canvas icon(kIconSize, kIconSize);
        const Style style{kWhite, palette::kInk, 2.0f, 0.15f};
        // i % 6 picks the shape, so the twelve icons go through the six shapes twice, and turn (i
        // × 0.5 radians) sets each one apart: icon 7 is the blob again, at turn 3.5.
        const float turn = static_cast<float>(i) * 0.5f;
        switch (i % 6) {
        case 0: icon.draw(leaf(rotate(Vec2{-16.0f, 0.0f}, turn) + c, rotate(Vec2{16.0f, 0.0f}, turn) + c, 16.0f), style); break;
        case 1: icon.draw(blob(c, 15.0f, 0.12f, 5, turn), style); break;
        case 2: {
            std::vector<Vec2> star;
            // Ten points alternate between radius 19 (even k) and 8 (odd k), 36 degrees (π/5)
            // apart, which gives a five-pointed star.
            for (int k = 0; k < 10; ++k)
                star.push_back(c + rotate(Vec2{0.0f, k % 2 == 0 ? -19.0f : -8.0f}, turn + static_cast<float>(k) * kPi / 5.0f));
            icon.draw(polygon(star), style);
            break;
        }
        // A moon: the disc minus an offset disc of radius 14, shifted up and to the right.
        case 3: icon.draw(subtract(circle(c, 17.0f), circle(c + Vec2{7.0f, -5.0f}, 14.0f)), style); break;
        case 4: icon.draw(roundedBox(c, {13.0f, 13.0f}, 4.0f, turn), style); break;
        default: icon.draw(unite(capsule(c + Vec2{-14.0f, 6.0f}, c + Vec2{14.0f, 6.0f}, 5.0f),
                                 circle(c + Vec2{0.0f, -6.0f}, 9.0f)), style); break;
        }
        icons.push_back(icon);
    }
    return icons;
}

// A key cap with a symbol: width in pixels, the symbol drawn by the callback.
template <class Symbol>
Canvas keyCap(int width, Symbol symbol)
{
    const int height = 72;
    // The canvas is 8 pixels larger than the cap in each direction, a 4-pixel margin around the
    // box.
    Canvas key(width + 8, height + 8);
    const Vec2 centre{(width + 8) / 2.0f, (height + 8) / 2.0f};
    key.draw(roundedBox(centre, {width / 2.0f, height / 2.0f}, 10.0f), Style{kKeyFace, kKeyInk, 3.0f, 0.2f});
    // The symbol is drawn after the cap so that it lies on top of the key face.
    symbol(key, centre);
    return key;
}

Canvas pulseOutline(const Canvas& base)
{
    // The pulse has the same size as its base picture so that the two line up when overlaid.
    Canvas pulse(base.width(), base.height());
    const Vec2 centre{base.width() / 2.0f, base.height() / 2.0f};
    pulse.stroke(roundedBox(centre, {base.width() / 2.0f - 1.0f, base.height() / 2.0f - 1.0f}, 12.0f), kPulse, 4.0f);
    return pulse;
}

// Keyboard pictures: 0 run (Shift), 1 interact (Space), 2 map (Tab); 3..5 their pulses.
std::vector<Canvas> keyboardPictures()
{
    std::vector<Canvas> keys;
    keys.push_back(keyCap(150, [](Canvas& k, Vec2 c) {
        k.fill(polygon({c + Vec2{0.0f, -22.0f}, c + Vec2{20.0f, 0.0f}, c + Vec2{9.0f, 0.0f}, c + Vec2{9.0f, 18.0f},
                        c + Vec2{-9.0f, 18.0f}, c + Vec2{-9.0f, 0.0f}, c + Vec2{-20.0f, 0.0f}}),
               kKeyInk);
    }));
    keys.push_back(keyCap(260, [](Canvas& k, Vec2 c) {
        k.fill(capsule(c + Vec2{-60.0f, 10.0f}, c + Vec2{60.0f, 10.0f}, 3.0f), kKeyInk);
        k.fill(capsule(c + Vec2{-60.0f, 10.0f}, c + Vec2{-60.0f, 0.0f}, 3.0f), kKeyInk);
        k.fill(capsule(c + Vec2{60.0f, 10.0f}, c + Vec2{60.0f, 0.0f}, 3.0f), kKeyInk);
    }));
    keys.push_back(keyCap(130, [](Canvas& k, Vec2 c) {
        k.fill(capsule(c + Vec2{-30.0f, 0.0f}, c + Vec2{24.0f, 0.0f}, 3.0f), kKeyInk);
        k.fill(polygon({c + Vec2{30.0f, 0.0f}, c + Vec2{18.0f, -10.0f}, c + Vec2{18.0f, 10.0f}}), kKeyInk);
        k.fill(capsule(c + Vec2{32.0f, -14.0f}, c + Vec2{32.0f, 14.0f}, 3.0f), kKeyInk);
    }));
    // The pulses of keys 0..2 are appended in the same order, so key i has its pulse at i + 3.
    for (int i = 0; i < 3; ++i)
        keys.push_back(pulseOutline(keys[static_cast<size_t>(i)]));
    return keys;
}

// The controller's base picture: a pad outline.
std::vector<Canvas> controllerPictures()
{
    Canvas pad(220, 130);
    const Style style{kKeyFace, kKeyInk, 3.0f, 0.2f};
    pad.draw(unite(roundedBox({110.0f, 55.0f}, {80.0f, 38.0f}, 30.0f),
                   unite(circle({48.0f, 86.0f}, 32.0f), circle({172.0f, 86.0f}, 32.0f))),
             style);
    // Two crossed rounded bars at (60, 58) form the direction pad.
    pad.fill(roundedBox({60.0f, 58.0f}, {16.0f, 5.0f}, 2.0f), kKeyInk);
    pad.fill(roundedBox({60.0f, 58.0f}, {5.0f, 16.0f}, 2.0f), kKeyInk);
    // Four face buttons: top, left, right and bottom around (160, 58).
    for (const Vec2 b : {Vec2{160.0f, 42.0f}, Vec2{144.0f, 58.0f}, Vec2{176.0f, 58.0f}, Vec2{160.0f, 74.0f}})
        pad.fill(circle(b, 7.0f), kKeyInk);
    return {pad};
}

// Shared controller hints: 0 run (A), 1 interact (B), 2 map (Y), 3 unused, then their
// pulses at 4..6: a button disc in its place on the pad.
std::vector<Canvas> sharedPictures()
{
    // Three of the pad's button positions (bottom, right, top). With the same 220 by 130 canvas,
    // each disc lands on its button when laid over the pad picture.
    const Vec2 places[3] = {{160.0f, 74.0f}, {176.0f, 58.0f}, {160.0f, 42.0f}};
    const Rgba colours[3] = {{90, 200, 90, 255}, {220, 80, 70, 255}, {230, 200, 60, 255}};
    std::vector<Canvas> pictures;
    for (int i = 0; i < 3; ++i) {
        Canvas hint(220, 130);
        hint.draw(circle(places[i], 9.0f), Style{colours[i], kKeyInk, 2.0f, 0.2f});
        pictures.push_back(hint);
    }
    // An empty canvas fills slot 3, so the pulses land at 4..6.
    pictures.emplace_back(220, 130);
    for (int i = 0; i < 3; ++i) {
        Canvas pulse(220, 130);
        pulse.stroke(circle(places[i], 15.0f), kPulse, 4.0f);
        pictures.push_back(pulse);
    }
    return pictures;
}

// A soft glowing dot that breathes over its frames.
std::vector<Canvas> fireflyFrames(int variant)
{
    std::vector<Canvas> frames;
    const int count = 8;
    for (int f = 0; f < count; ++f) {
        Canvas frame(32, 32);
        // The sine makes one full cycle over the 8 frames, so the loop is seamless. The scale runs
        // from 0.2 to 1.0, and the variant shifts the phase by its value in radians so that the
        // fireflies do not breathe together.
        const float breath = 0.6f + 0.4f * std::sin(2.0f * kPi * static_cast<float>(f) / count + static_cast<float>(variant));
        // Largest ring first, so the smaller discs come on top of it. Radius is (2 + 3 × ring) ×
        // breath, from 14 down to 5 at full breath. Alpha is 255 / (ring + 1) in integer division:
        // 51, 63, 85 and 127.
        for (int ring = 4; ring >= 1; --ring) {
            const float radius = (2.0f + 3.0f * static_cast<float>(ring)) * breath;
            frame.fill(circle({16.0f, 16.0f}, radius), Rgba{255, 255, 255, static_cast<uint8_t>(255 / (ring + 1))});
        }
        frames.push_back(frame);
    }
    return frames;
}

// A puff that rises, swells and thins out, played once.
std::vector<Canvas> vaporizeFrames(int variant)
{
    std::vector<Canvas> frames;
    // Seeded from 900 plus the variant, so variants 7..9 each get their own five offsets, and
    // those offsets are the same on every run.
    ArtRandom random(static_cast<uint64_t>(900 + variant));
    std::vector<Vec2> offsets;
    for (int i = 0; i < 5; ++i) {
        const float x = random.range(-10.0f, 10.0f);
        const float y = random.range(-6.0f, 6.0f);
        offsets.push_back({x, y});
    }
    const int count = 10;
    for (int f = 0; f < count; ++f) {
        // Dividing by count − 1 makes t run from 0 on the first frame to exactly 1 on the tenth.
        const float t = static_cast<float>(f) / (count - 1);
        Canvas frame(64, 96);
        for (const Vec2& offset : offsets) {
            // Over the frames the puff rises from y 70 to y 20, and its spread grows from 0.5 to
            // 1.5 times the offsets. The radius grows from 4 to 14 while the alpha falls from 240
            // to 20.
            const Vec2 centre{32.0f + offset.x * (0.5f + t), 70.0f - 50.0f * t + offset.y};
            frame.fill(circle(centre, 4.0f + 10.0f * t), Rgba{255, 255, 255, static_cast<uint8_t>(220.0f * (1.0f - t) + 20.0f)});
        }
        frames.push_back(frame);
    }
    return frames;
}

void generateFrontEnd(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path gui = dataRoot / "gui";
    const MetadataLines setKeys{{"image_layer", "gui"}, {"anchor_center", "1"}};
    writeImageFolder(gui / "menu" / "icons", slotIcons(), setKeys, "set.amf");
    writeImageFolder(gui / "tutorial_keyboard", keyboardPictures(), setKeys, "set.amf");
    writeImageFolder(gui / "tutorial_PC", controllerPictures(), setKeys, "set.amf");
    writeImageFolder(gui / "tutorial_shared", sharedPictures(), setKeys, "set.amf");
    // Folder names are "01".."04" for the fireflies and "07".."09" for the embers. The fireflies
    // loop at 0.12 s a frame; the embers play once at 0.1 s a frame.
    for (int i = 1; i <= 4; ++i)
        writeImageFolder(gui / "loading" / "fireflies" / ("0" + std::to_string(i)), fireflyFrames(i),
                         {{"image_layer", "gui"}, {"anchor_center", "1"}, {"frame_time", "0.12"}, {"loop", "1"}});
    for (int i = 7; i <= 9; ++i)
        writeImageFolder(gui / "loading" / "vaporize" / ("0" + std::to_string(i)), vaporizeFrames(i),
                         {{"image_layer", "gui"}, {"anchor_center", "1"}, {"frame_time", "0.1"}, {"loop", "0"}});
}

VELDRUNE_DATAGEN("gui_front_end", generateFrontEnd);

} // namespace
