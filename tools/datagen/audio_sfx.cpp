// The sound effects of the audio set: one short recipe per name the game plays, built
// from noise, tones, bells and plucked strings. Footsteps and splashes come in a few
// variations; the pathfinder hums loop seamlessly (whole cycles in a second).
#include "audio_set.h"

#include <cmath>

namespace datagen::audio {

namespace {

using Kind = Biquad::Kind;

// [SECTION] Shared gestures

void footstep(Mono& out, Rng& rng, float at, float brightness, float weight, float gain)
{
    // brightness scales the noise's filter sweep and weight the thud's pitch: walk step 1
    // (brightness 0.85, weight 0.9) sweeps from 1190 to 425 Hz over a thud from 108 to 63 Hz.
    addNoise(out, at, 0.12f, gain,
        {Kind::kLowPass, 1400.0f * brightness, 500.0f * brightness, 0.8f, 0.002f, 0.03f, 0.5f}, rng);
    addTone(out, at, 0.08f, 0.5f * gain, {Wave::kSine, 120.0f * weight, 70.0f * weight, 0.001f, 0.025f});
}

// A sine chirp rising to 2.2 times its starting pitch.
void bubble(Mono& out, float at, float hz, float gain)
{
    addTone(out, at, 0.06f, gain, {Wave::kSine, hz, hz * 2.2f, 0.002f, 0.02f});
}

// size stretches both noise bursts and the spread of the bubbles; the bubbles play at a quarter of
// the splash's gain.
void splash(Mono& out, Rng& rng, float at, float size, float gain)
{
    addNoise(out, at, 0.35f * size, gain,
        {Kind::kBandPass, 3200.0f, 900.0f, 0.9f, 0.004f, 0.09f * size, 0.6f}, rng);
    addNoise(out, at, 0.2f * size, 0.5f * gain, {Kind::kLowPass, 700.0f, 300.0f, 0.7f, 0.002f, 0.05f * size, 0.3f}, rng);
    // Draws go into locals one by one: the order in which a call's arguments are
    // worked out is the compiler's choice, and every compiler must make the same set.
    for (int i = 0; i < 3; ++i) {
        // Bubbles start 0.02 to 0.15 s after at, times size: up to 0.225 s for the turtle's 1.5.
        const float when = at + rng.range(0.02f, 0.15f) * size;
        const float hz = rng.range(350.0f, 900.0f);
        bubble(out, when, hz, 0.25f * gain);
    }
}

// Band-passed noise swept from fromHz to toHz, its envelope times taken as shares of the duration,
// so a longer whoosh keeps the same shape.
void whoosh(Mono& out, Rng& rng, float at, float duration, float fromHz, float toHz, float gain)
{
    addNoise(out, at, duration, gain, {Kind::kBandPass, fromHz, toHz, 1.2f, duration * 0.35f, duration * 0.3f, 0.1f},
        rng);
}

// Converts the MIDI note to Hz for a bell with fixed settings.
void chime(Mono& out, float at, float midi, float duration, float gain)
{
    addBell(out, at, noteHz(midi), duration, gain, 3.0f, 1.2f);
}

// Places count high bells (2200 to 4200 Hz) at random times within duration of at; each bell takes
// two draws, so count shifts every later draw of the recipe.
void sparkle(Mono& out, Rng& rng, float at, float duration, int count, float gain)
{
    for (int i = 0; i < count; ++i) {
        const float when = at + rng.range(0.0f, duration);
        const float hz = rng.range(2200.0f, 4200.0f);
        addBell(out, when, hz, 0.25f, gain, 2.76f, 0.8f);
    }
}

// A falling sine rendered for four decay times, 0.16 s for dash's 0.04.
void thump(Mono& out, float at, float fromHz, float toHz, float decay, float gain)
{
    addTone(out, at, decay * 4.0f, gain, {Wave::kSine, fromHz, toHz, 0.001f, decay});
}

void rumble(Mono& out, Rng& rng, float at, float duration, float gain)
{
    addNoise(out, at, duration, gain, {Kind::kLowPass, 160.0f, 70.0f, 0.9f, 0.08f, duration * 0.4f, 0.5f}, rng);
}

// A loop of whole cycles: a soft hum with a slow tremolo and a shimmer on top.
void hum(Mono& out, int rootHz)
{
    for (size_t i = 0; i < out.size(); ++i) {
        // Time comes from the sample index in double precision, so phases do not drift across the
        // buffer.
        const double t = static_cast<double>(i) / kSampleRate;
        const double twoPiT = 6.283185307179586 * t;
        // A 3 Hz tremolo between 0.5 and 1.0.
        const double tremolo = 0.75 + 0.25 * std::sin(twoPiT * 3.0);
        // Partials at the root and at 1.5 and 4 times it, the top one swelling at 7 Hz. For roots
        // 440, 494 and 554 Hz every frequency is a whole number of hertz, so over a one-second
        // buffer each sine ends where it began and the file loops without a click.
        const double tone = std::sin(twoPiT * rootHz) + 0.5 * std::sin(twoPiT * rootHz * 1.5)
            + 0.15 * std::sin(twoPiT * rootHz * 4.0) * (0.5 + 0.5 * std::sin(twoPiT * 7.0));
        // At most 0.4 × (1 + 0.5 + 0.15) = 0.66 before normalization.
        out[i] = static_cast<float>(0.4 * tremolo * tone);
    }
}

// [SECTION] Recipes

void activateRunning(Mono& out, Rng& rng, int)
{
    // An upward whoosh with a rising triangle blip over it.
    whoosh(out, rng, 0.0f, 0.35f, 500.0f, 2600.0f, 1.0f);
    addTone(out, 0.02f, 0.25f, 0.25f, {Wave::kTriangle, 300.0f, 600.0f, 0.01f, 0.08f});
}

void beeDestroy(Mono& out, Rng& rng, int)
{
    // A falling saw, 230 to 110 Hz, over a short noise crack.
    addTone(out, 0.0f, 0.45f, 0.5f, {Wave::kSaw, 230.0f, 110.0f, 0.005f, 0.15f, 31.0f, 0.6f, 2400.0f});
    addNoise(out, 0.0f, 0.25f, 0.7f, {Kind::kBandPass, 2500.0f, 1200.0f, 0.8f, 0.001f, 0.05f, 0.8f}, rng);
}

void birdFlap(Mono& out, Rng& rng, int)
{
    // Two flaps 0.07 s apart inside the 0.2 s file.
    for (int i = 0; i < 2; ++i)
        addNoise(out, 0.07f * static_cast<float>(i), 0.08f, 1.0f,
            {Kind::kLowPass, 1600.0f, 600.0f, 0.9f, 0.006f, 0.02f, 0.3f}, rng);
}

void birdScream(Mono& out, Rng&, int)
{
    addTone(out, 0.0f, 0.38f, 0.6f, {Wave::kTriangle, 2300.0f, 1500.0f, 0.01f, 0.14f, 14.0f, 0.8f, 5000.0f});
    // An upper voice at exactly twice the first one's pitches, an octave above through the whole
    // glide.
    addTone(out, 0.0f, 0.38f, 0.2f, {Wave::kSine, 4600.0f, 3000.0f, 0.01f, 0.1f, 14.0f, 0.8f});
}

void birdsSpawn(Mono& out, Rng& rng, int)
{
    // Five chirps begin within the first 0.55 s; each draws its start, pitch and glide ratio
    // before the noise takes its own draws.
    for (int i = 0; i < 5; ++i) {
        const float at = rng.range(0.0f, 0.55f);
        const float hz = rng.range(2400.0f, 3600.0f);
        addTone(out, at, 0.12f, 0.35f, {Wave::kSine, hz, hz * rng.range(0.7f, 1.3f), 0.005f, 0.05f, 20.0f, 0.5f});
        addNoise(out, at, 0.06f, 0.3f, {Kind::kLowPass, 1500.0f, 700.0f, 0.9f, 0.004f, 0.015f, 0.3f}, rng);
    }
}

void bush(Mono& out, Rng& rng, int)
{
    // Two band-passed noise layers, the lower one entering 50 ms later.
    addNoise(out, 0.0f, 0.45f, 1.0f, {Kind::kBandPass, 4200.0f, 2600.0f, 0.8f, 0.02f, 0.12f, 0.9f}, rng);
    addNoise(out, 0.05f, 0.3f, 0.5f, {Kind::kBandPass, 1800.0f, 1200.0f, 1.0f, 0.01f, 0.08f, 0.9f}, rng);
}

void collectable(Mono& out, Rng& rng, int)
{
    // A rising major triad and its octave, 70 ms apart, with sparkles from 0.2 s.
    const float notes[] = {76.0f, 80.0f, 83.0f, 88.0f};
    for (int i = 0; i < 4; ++i)
        chime(out, 0.07f * static_cast<float>(i), notes[i], 0.6f, 0.3f);
    sparkle(out, rng, 0.2f, 0.3f, 4, 0.08f);
}

void dash(Mono& out, Rng& rng, int)
{
    // A falling sweep, the reverse of activate_running's rise, over a short low thump.
    whoosh(out, rng, 0.0f, 0.3f, 3200.0f, 600.0f, 1.0f);
    thump(out, 0.0f, 90.0f, 55.0f, 0.04f, 0.5f);
}

void deathHole(Mono& out, Rng& rng, int)
{
    rumble(out, rng, 0.0f, 1.6f, 1.0f);
    addTone(out, 0.0f, 1.5f, 0.6f, {Wave::kSine, 95.0f, 38.0f, 0.05f, 0.5f});
    // A band of noise that enters 0.3 s in, over the rumble and the falling sine.
    addNoise(out, 0.3f, 1.0f, 0.3f, {Kind::kBandPass, 900.0f, 300.0f, 1.5f, 0.1f, 0.3f, 0.9f}, rng);
}

void deer(Mono& out, Rng&, int)
{
    addTone(out, 0.0f, 0.3f, 0.45f, {Wave::kTriangle, 680.0f, 820.0f, 0.03f, 0.15f, 6.0f, 0.3f, 2500.0f});
    // The second call starts 20 ms before the first ends, so the two join into one cry.
    addTone(out, 0.28f, 0.35f, 0.4f, {Wave::kTriangle, 760.0f, 600.0f, 0.03f, 0.18f, 6.0f, 0.3f, 2500.0f});
}

void deerJump(Mono& out, Rng& rng, int)
{
    whoosh(out, rng, 0.0f, 0.3f, 900.0f, 2400.0f, 0.6f);
    // The landing step at 0.28 s, near the end of the whoosh.
    footstep(out, rng, 0.28f, 1.0f, 0.8f, 0.9f);
}

void freeze(Mono& out, Rng& rng, int)
{
    // Falling notes 96, 91, 88 and 84, one every 0.1 s, over high-passed hiss.
    const float notes[] = {96.0f, 91.0f, 88.0f, 84.0f};
    for (int i = 0; i < 4; ++i)
        addBell(out, 0.1f * static_cast<float>(i), noteHz(notes[i]), 0.8f, 0.25f, 1.41f, 3.0f);
    addNoise(out, 0.0f, 0.9f, 0.35f, {Kind::kHighPass, 6000.0f, 4000.0f, 0.7f, 0.05f, 0.3f, 0.9f}, rng);
}

void lion(Mono& out, Rng& rng, int)
{
    // A low saw gliding from 95 to 70 Hz under band-passed noise of nearly the same length.
    addTone(out, 0.0f, 1.2f, 0.7f, {Wave::kSaw, 95.0f, 70.0f, 0.12f, 0.5f, 23.0f, 1.2f, 700.0f});
    addNoise(out, 0.0f, 1.1f, 0.6f, {Kind::kBandPass, 500.0f, 300.0f, 1.2f, 0.1f, 0.45f, 0.8f}, rng);
}

void outro(Mono& out, Rng& rng, int)
{
    // An A major chord across two octaves, each note held the full 6 s at a low gain.
    const float chord[] = {57.0f, 64.0f, 69.0f, 73.0f, 76.0f};
    for (float note : chord)
        addTone(out, 0.0f, 6.0f, 0.12f, {Wave::kTriangle, noteHz(note), noteHz(note), 1.8f, 2.2f, 4.0f, 0.05f, 2000.0f});
    const float bells[] = {81.0f, 76.0f, 73.0f, 69.0f, 81.0f};
    // Bells every 0.6 s from 0.8 s; the last starts at 3.2 s and rings to 5.7 s, inside the 6 s
    // file.
    for (int i = 0; i < 5; ++i)
        chime(out, 0.8f + 0.6f * static_cast<float>(i), bells[i], 2.5f, 0.15f);
    // The reverb is baked in here; the manifest gives outro a reverb send of 0.
    addReverb(out, 0.4f, 0.9f);
    (void)rng;
}

void pathfinderHum(Mono& out, Rng&, int variation)
{
    // Three fixed roots, chosen by the variation modulo 3.
    const int roots[] = {440, 494, 554};
    hum(out, roots[variation % 3]);
}

// Each hum is its own one-file event, so these pass fixed variations and ignore their own.
void pathfinder(Mono& out, Rng& rng, int) { pathfinderHum(out, rng, 0); }
void pathfinderB(Mono& out, Rng& rng, int) { pathfinderHum(out, rng, 1); }
void pathfinderC(Mono& out, Rng& rng, int) { pathfinderHum(out, rng, 2); }

void patternActivated(Mono& out, Rng&, int)
{
    // A chime and another a fifth above, 0.12 s later.
    chime(out, 0.0f, 79.0f, 0.8f, 0.45f);
    chime(out, 0.12f, 86.0f, 0.7f, 0.4f);
}

void patternActivated2(Mono& out, Rng& rng, int)
{
    // A rising C major arpeggio with its octave, 0.1 s apart, followed by sparkles and baked-in
    // reverb.
    const float notes[] = {72.0f, 76.0f, 79.0f, 84.0f};
    for (int i = 0; i < 4; ++i)
        chime(out, 0.1f * static_cast<float>(i), notes[i], 1.2f, 0.3f);
    sparkle(out, rng, 0.35f, 0.6f, 6, 0.07f);
    addReverb(out, 0.25f, 0.6f);
}

void patternBash(Mono& out, Rng& rng, int)
{
    thump(out, 0.0f, 140.0f, 60.0f, 0.06f, 0.8f);
    addBell(out, 0.0f, 520.0f, 0.5f, 0.3f, 2.7f, 4.0f);
    addNoise(out, 0.0f, 0.15f, 0.4f, {Kind::kBandPass, 3000.0f, 2000.0f, 1.0f, 0.001f, 0.03f, 0.0f}, rng);
}

void patternGhost(Mono& out, Rng& rng, int)
{
    // A narrow band of noise rising from 600 to 1800 Hz, under two sines that each slide down a
    // semitone.
    addNoise(out, 0.0f, 2.5f, 0.6f, {Kind::kBandPass, 600.0f, 1800.0f, 4.0f, 0.9f, 0.8f, 0.4f}, rng);
    addTone(out, 0.2f, 2.2f, 0.25f, {Wave::kSine, noteHz(69.0f), noteHz(68.0f), 0.8f, 0.9f, 3.0f, 0.2f});
    addTone(out, 0.4f, 2.0f, 0.2f, {Wave::kSine, noteHz(75.0f), noteHz(74.0f), 0.8f, 0.8f, 2.5f, 0.2f});
    addReverb(out, 0.5f, 0.9f);
}

void plantPattern(Mono& out, Rng& rng, int)
{
    // A plucked MIDI note 74 with a bright noise rustle.
    addPluck(out, 0.0f, noteHz(74.0f), 0.4f, 0.7f, 0.4f, rng);
    addNoise(out, 0.0f, 0.25f, 0.4f, {Kind::kBandPass, 3800.0f, 2500.0f, 0.9f, 0.01f, 0.06f, 0.8f}, rng);
}

void playful(Mono& out, Rng&, int)
{
    // Two rising blips, the second starting 10 ms after the first ends.
    addTone(out, 0.0f, 0.15f, 0.5f, {Wave::kSine, 500.0f, 1100.0f, 0.005f, 0.08f});
    addTone(out, 0.16f, 0.17f, 0.5f, {Wave::kSine, 650.0f, 1300.0f, 0.005f, 0.09f});
}

void portal(Mono& out, Rng& rng, int)
{
    // A saw rising two octaves, 180 to 720 Hz, with an upward whoosh, late sparkles and baked-in
    // reverb.
    addTone(out, 0.0f, 1.1f, 0.4f, {Wave::kSaw, 180.0f, 720.0f, 0.2f, 0.5f, 9.0f, 0.7f, 1800.0f});
    whoosh(out, rng, 0.0f, 1.1f, 400.0f, 3800.0f, 0.6f);
    sparkle(out, rng, 0.5f, 0.5f, 5, 0.08f);
    addReverb(out, 0.3f, 0.7f);
}

void pyramidActivated(Mono& out, Rng& rng, int)
{
    // A low bell at MIDI note 45 under chimes on 69, 76 and 81 that start at 0.3 s.
    addBell(out, 0.0f, noteHz(45.0f), 2.0f, 0.5f, 1.4f, 2.5f);
    const float notes[] = {69.0f, 76.0f, 81.0f};
    for (int i = 0; i < 3; ++i)
        chime(out, 0.3f + 0.2f * static_cast<float>(i), notes[i], 1.5f, 0.25f);
    addReverb(out, 0.35f, 0.85f);
    (void)rng;
}

void rabbit(Mono& out, Rng& rng, int)
{
    // A light, bright footstep with a quick squeak on top.
    footstep(out, rng, 0.0f, 1.4f, 1.3f, 0.5f);
    addTone(out, 0.02f, 0.1f, 0.2f, {Wave::kSine, 1800.0f, 2400.0f, 0.005f, 0.03f});
}

void rabbitPet(Mono& out, Rng&, int)
{
    addTone(out, 0.0f, 0.5f, 0.5f, {Wave::kTriangle, 260.0f, 240.0f, 0.05f, 0.25f, 24.0f, 0.8f, 900.0f});
}

void rideControl(Mono& out, Rng&, int)
{
    // Three square notes 0.12 s apart: G, C and E.
    const float notes[] = {67.0f, 72.0f, 76.0f};
    for (int i = 0; i < 3; ++i)
        addTone(out, 0.12f * static_cast<float>(i), 0.5f, 0.3f,
            {Wave::kSquare, noteHz(notes[i]), noteHz(notes[i]), 0.01f, 0.25f, 5.0f, 0.1f, 2500.0f});
}

void runStep(Mono& out, Rng& rng, int variation)
{
    // The three files step brightness through 1.25, 1.35 and 1.45, on top of each file's own seed.
    footstep(out, rng, 0.0f, 1.25f + 0.1f * static_cast<float>(variation), 1.0f, 1.0f);
}

void sheepEat(Mono& out, Rng& rng, int)
{
    // Three munches 0.12 s apart.
    for (int i = 0; i < 3; ++i)
        addNoise(out, 0.12f * static_cast<float>(i), 0.1f, 0.8f,
            {Kind::kBandPass, 2200.0f, 1400.0f, 1.2f, 0.004f, 0.03f, 0.9f}, rng);
}

void sheepJump(Mono& out, Rng&, int)
{
    addTone(out, 0.0f, 0.35f, 0.5f, {Wave::kSine, 220.0f, 660.0f, 0.005f, 0.15f, 12.0f, 0.5f});
}

void sheepTeleport(Mono& out, Rng& rng, int)
{
    // A square sweep upward from 300 to 1500 Hz, with sparkles from 0.2 s.
    addTone(out, 0.0f, 0.55f, 0.4f, {Wave::kSquare, 300.0f, 1500.0f, 0.02f, 0.25f, 0.0f, 0.0f, 3000.0f});
    sparkle(out, rng, 0.2f, 0.3f, 3, 0.1f);
}

void sheepTeleportEnd(Mono& out, Rng& rng, int)
{
    // Noise swept down from 2500 to 500 Hz, the opposite direction to sheep_teleport's rise.
    addNoise(out, 0.0f, 0.5f, 0.8f, {Kind::kBandPass, 2500.0f, 500.0f, 0.8f, 0.003f, 0.12f, 0.2f}, rng);
    sparkle(out, rng, 0.05f, 0.3f, 4, 0.1f);
}

void slideDownSlope(Mono& out, Rng& rng, int)
{
    addNoise(out, 0.0f, 0.8f, 1.0f, {Kind::kLowPass, 1800.0f, 700.0f, 0.8f, 0.05f, 0.3f, 0.9f}, rng);
}

void snakeAttack(Mono& out, Rng& rng, int)
{
    // A high hiss, then a short strike at 0.35 s.
    addNoise(out, 0.0f, 0.5f, 1.0f, {Kind::kHighPass, 4500.0f, 5500.0f, 0.8f, 0.01f, 0.18f, 0.2f}, rng);
    addNoise(out, 0.35f, 0.12f, 0.5f, {Kind::kBandPass, 1600.0f, 800.0f, 1.5f, 0.001f, 0.03f, 0.0f}, rng);
}

void spawn(Mono& out, Rng& rng, int)
{
    addTone(out, 0.0f, 0.5f, 0.3f, {Wave::kSine, 400.0f, 1600.0f, 0.01f, 0.2f});
    sparkle(out, rng, 0.1f, 0.35f, 5, 0.1f);
}

void stone(Mono& out, Rng& rng, int)
{
    thump(out, 0.0f, 180.0f, 110.0f, 0.03f, 0.8f);
    addNoise(out, 0.0f, 0.1f, 0.5f, {Kind::kBandPass, 2600.0f, 2000.0f, 1.5f, 0.0005f, 0.015f, 0.0f}, rng);
}

void transform(Mono& out, Rng& rng, int)
{
    addTone(out, 0.0f, 1.0f, 0.3f, {Wave::kSaw, 220.0f, 440.0f, 0.2f, 0.4f, 7.0f, 1.0f, 1500.0f});
    // The second saw starts 4 Hz above the first and ends at 660 Hz against 440, so the two beat
    // at first and then spread apart.
    addTone(out, 0.0f, 1.0f, 0.3f, {Wave::kSaw, 224.0f, 660.0f, 0.2f, 0.4f, 5.0f, 1.0f, 1500.0f});
    whoosh(out, rng, 0.1f, 0.8f, 800.0f, 2500.0f, 0.4f);
    addReverb(out, 0.25f, 0.6f);
}

void treegroupShrink(Mono& out, Rng& rng, int)
{
    // A falling saw under a falling whoosh.
    addTone(out, 0.0f, 0.7f, 0.3f, {Wave::kSaw, 160.0f, 90.0f, 0.05f, 0.3f, 11.0f, 1.5f, 900.0f});
    whoosh(out, rng, 0.1f, 0.6f, 2500.0f, 500.0f, 0.6f);
}

void turtle(Mono& out, Rng& rng, int)
{
    thump(out, 0.0f, 75.0f, 45.0f, 0.07f, 1.0f);
    addNoise(out, 0.0f, 0.15f, 0.4f, {Kind::kLowPass, 700.0f, 300.0f, 0.7f, 0.003f, 0.04f, 0.5f}, rng);
}

void turtleAttack(Mono& out, Rng& rng, int)
{
    // A longer, deeper thump than turtle's, a noise hit and a rumble that starts 50 ms later.
    thump(out, 0.0f, 90.0f, 35.0f, 0.18f, 1.0f);
    addNoise(out, 0.0f, 0.5f, 0.6f, {Kind::kBandPass, 1500.0f, 400.0f, 0.8f, 0.001f, 0.12f, 0.6f}, rng);
    rumble(out, rng, 0.05f, 0.7f, 0.6f);
}

void turtleHole(Mono& out, Rng& rng, int)
{
    rumble(out, rng, 0.0f, 1.2f, 1.0f);
    for (int i = 0; i < 6; ++i)
        addNoise(out, rng.range(0.1f, 0.9f), 0.08f, 0.3f, {Kind::kBandPass, 1200.0f, 800.0f, 1.0f, 0.001f, 0.02f, 0.0f},
            rng);
}

void turtleWater(Mono& out, Rng& rng, int)
{
    // The largest splash, size 1.5, with a low thump.
    splash(out, rng, 0.0f, 1.5f, 1.0f);
    thump(out, 0.0f, 70.0f, 45.0f, 0.06f, 0.5f);
}

void unfreeze(Mono& out, Rng& rng, int)
{
    // A 60 ms burst of high noise, then five random high bells within 0.2 s.
    addNoise(out, 0.0f, 0.06f, 1.0f, {Kind::kHighPass, 3000.0f, 3000.0f, 0.7f, 0.0005f, 0.01f, 0.0f}, rng);
    for (int i = 0; i < 5; ++i) {
        const float when = rng.range(0.0f, 0.2f);
        const float hz = rng.range(3000.0f, 5000.0f);
        addBell(out, when, hz, 0.2f, 0.12f, 1.41f, 2.0f);
    }
}

void volumeTick(Mono& out, Rng&, int)
{
    // A 50 ms sine blip inside the 60 ms file.
    addTone(out, 0.0f, 0.05f, 0.6f, {Wave::kSine, 1200.0f, 1200.0f, 0.001f, 0.012f});
}

void walkStep(Mono& out, Rng& rng, int variation)
{
    // Walk steps are darker than run steps: brightness 0.85, 0.95 and 1.05.
    footstep(out, rng, 0.0f, 0.85f + 0.1f * static_cast<float>(variation), 0.9f, 1.0f);
}

void waterRun(Mono& out, Rng& rng, int)
{
    // The variation is ignored, so water_run's three files differ only through the seeds taken
    // from their file names.
    splash(out, rng, 0.0f, 0.7f, 1.0f);
}

void waterStep(Mono& out, Rng& rng, int)
{
    // Smaller and quieter than water_run; its three files likewise differ only by seed.
    splash(out, rng, 0.0f, 0.55f, 0.8f);
}

void waterSwim(Mono& out, Rng& rng, int)
{
    // A noise stroke sweeping up, with one bubble at 0.15 s.
    addNoise(out, 0.0f, 0.35f, 0.8f, {Kind::kBandPass, 900.0f, 1800.0f, 0.9f, 0.08f, 0.1f, 0.5f}, rng);
    bubble(out, 0.15f, 500.0f, 0.2f);
}

void wolfDash(Mono& out, Rng& rng, int)
{
    // A growling saw, 140 to 100 Hz, under a falling whoosh.
    addTone(out, 0.0f, 0.4f, 0.5f, {Wave::kSaw, 140.0f, 100.0f, 0.03f, 0.15f, 27.0f, 1.0f, 800.0f});
    whoosh(out, rng, 0.0f, 0.45f, 2500.0f, 700.0f, 0.6f);
}

} // namespace

// Built once; its order sets the manifest's order and the job order, and so each file's Ogg
// serial. Only the name, loop flag, variations, seconds and recipe shape the audio; the other
// fields go only to the manifest.
const std::vector<SoundEffect>& soundEffects()
{
    // name, 3-D, loop, volume, fade-out, reverb, variations, seconds, recipe
    static const std::vector<SoundEffect> kEffects = {
        {"activate_running", false, false, 0.7f, 0.0f, 0.2f, 1, 0.4f, activateRunning},
        {"bee_destroy", true, false, 0.8f, 0.0f, 0.3f, 1, 0.5f, beeDestroy},
        {"bird_flap", true, false, 0.6f, 0.0f, 0.2f, 1, 0.2f, birdFlap},
        {"bird_scream", true, false, 0.7f, 0.0f, 0.4f, 1, 0.45f, birdScream},
        {"birds_spawn", true, false, 0.7f, 0.0f, 0.3f, 1, 0.8f, birdsSpawn},
        {"bush", true, false, 0.8f, 0.0f, 0.2f, 1, 0.5f, bush},
        {"collectable", false, false, 0.8f, 0.0f, 0.4f, 1, 1.0f, collectable},
        {"dash", false, false, 0.8f, 0.0f, 0.2f, 1, 0.35f, dash},
        {"death_hole", true, false, 0.9f, 0.0f, 0.4f, 1, 1.7f, deathHole},
        {"deer", true, false, 0.7f, 0.0f, 0.4f, 1, 0.7f, deer},
        {"deer_jump", false, false, 0.7f, 0.0f, 0.2f, 1, 0.45f, deerJump},
        {"freeze", false, false, 0.7f, 0.0f, 0.5f, 1, 1.2f, freeze},
        {"lion", true, false, 0.9f, 0.0f, 0.4f, 1, 1.3f, lion},
        {"outro", false, false, 0.9f, 0.0f, 0.0f, 1, 6.0f, outro},
        {"pathfinder", true, true, 0.5f, 0.5f, 0.3f, 1, 1.0f, pathfinder},
        {"pathfinderB", true, true, 0.5f, 0.5f, 0.3f, 1, 1.0f, pathfinderB},
        {"pathfinderC", true, true, 0.5f, 0.5f, 0.3f, 1, 1.0f, pathfinderC},
        {"pattern_activated", false, false, 0.8f, 0.0f, 0.4f, 1, 1.0f, patternActivated},
        {"pattern_activated2", false, false, 0.8f, 0.0f, 0.4f, 1, 1.6f, patternActivated2},
        {"pattern_bash", false, false, 0.8f, 0.0f, 0.3f, 1, 0.6f, patternBash},
        {"pattern_ghost", false, false, 0.6f, 0.0f, 0.5f, 1, 2.6f, patternGhost},
        {"plant_pattern", false, false, 0.7f, 0.0f, 0.3f, 1, 0.5f, plantPattern},
        {"playful", false, false, 0.6f, 0.0f, 0.2f, 1, 0.4f, playful},
        {"portal", false, false, 0.8f, 0.0f, 0.4f, 1, 1.3f, portal},
        {"pyramid_activated", false, false, 0.8f, 0.0f, 0.4f, 1, 2.2f, pyramidActivated},
        {"rabbit", true, false, 0.5f, 0.0f, 0.2f, 1, 0.2f, rabbit},
        {"rabbit_pet", true, false, 0.6f, 0.0f, 0.2f, 1, 0.55f, rabbitPet},
        {"ride_control", false, false, 0.7f, 0.0f, 0.3f, 1, 0.9f, rideControl},
        {"run_step", false, false, 0.6f, 0.0f, 0.1f, 3, 0.14f, runStep},
        {"sheep_eat", true, false, 0.6f, 0.0f, 0.2f, 1, 0.45f, sheepEat},
        {"sheep_jump", false, false, 0.7f, 0.0f, 0.2f, 1, 0.4f, sheepJump},
        {"sheep_teleport", true, false, 0.7f, 0.0f, 0.3f, 1, 0.6f, sheepTeleport},
        {"sheep_teleport_end", true, false, 0.7f, 0.0f, 0.3f, 1, 0.6f, sheepTeleportEnd},
        {"slide_down_slope", false, false, 0.7f, 0.0f, 0.2f, 1, 0.85f, slideDownSlope},
        {"snake_attack", true, false, 0.8f, 0.0f, 0.3f, 1, 0.55f, snakeAttack},
        {"spawn", true, false, 0.7f, 0.0f, 0.3f, 1, 0.6f, spawn},
        {"stone", true, false, 0.8f, 0.0f, 0.2f, 1, 0.3f, stone},
        {"transform", false, false, 0.7f, 0.0f, 0.4f, 1, 1.1f, transform},
        {"treegroup_shrink", true, false, 0.7f, 0.0f, 0.3f, 1, 0.8f, treegroupShrink},
        {"turtle", true, false, 0.8f, 0.0f, 0.2f, 1, 0.3f, turtle},
        {"turtle_attack", true, false, 0.9f, 0.0f, 0.3f, 1, 0.8f, turtleAttack},
        {"turtle_hole", true, false, 0.9f, 0.0f, 0.3f, 1, 1.2f, turtleHole},
        {"turtle_water", true, false, 0.8f, 0.0f, 0.2f, 1, 0.6f, turtleWater},
        {"unfreeze", true, false, 0.7f, 0.0f, 0.3f, 1, 0.45f, unfreeze},
        {"volume_tick", false, false, 0.6f, 0.0f, 0.0f, 1, 0.06f, volumeTick},
        {"walk_step", false, false, 0.6f, 0.0f, 0.1f, 3, 0.12f, walkStep},
        {"water_run", false, false, 0.6f, 0.0f, 0.1f, 3, 0.3f, waterRun},
        {"water_step", false, false, 0.6f, 0.0f, 0.1f, 3, 0.25f, waterStep},
        {"water_swim", false, false, 0.6f, 0.0f, 0.1f, 1, 0.4f, waterSwim},
        {"wolf_dash", true, false, 0.8f, 0.0f, 0.3f, 1, 0.5f, wolfDash},
    };
    return kEffects;
}

} // namespace datagen::audio
