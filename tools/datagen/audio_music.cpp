// The music of the audio set: one short tune per track (and per storyteller
// subtrack), each a seamless loop in two layers of equal length, the base (pad,
// bass, arpeggio and melody over a chord progression) and the intensity layer (a
// groove of drums with a pulse on the chord roots) that the game fades in when
// things get tense; and one wind loop. Every tune comes from a small table of
// tempo, key, mode, progression and instruments, and a seed for its melody.
#include "audio_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace datagen::audio {

namespace {

using Scale = std::array<int, 7>;
// Each scale holds the semitones above the key for degrees 0 to 6; degreeNote wraps higher and
// lower degrees into octaves, so no table needs more than seven entries.
constexpr Scale kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr Scale kMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr Scale kDorian = {0, 2, 3, 5, 7, 9, 10};
constexpr Scale kLydian = {0, 2, 4, 6, 7, 9, 11};
constexpr Scale kPhrygian = {0, 1, 3, 5, 7, 8, 10};
constexpr Scale kMixolydian = {0, 2, 4, 5, 7, 9, 10};

// Picks the voice playTexture uses for the arpeggio and the melody; renderBase skips the arpeggio
// or melody entirely when its texture is kNone, so no random numbers are drawn for it.
enum class Texture { kNone, kPluck, kMallet, kBell, kFlute };
enum class Bass { kNone, kHeld, kHalves, kOstinato, kGallop };
enum class Groove { kShaker, kHandDrum, kToms, kDrive, kGallop, kHeart, kRattle, kSoft };

// One row of the tune table; renderBase and renderIntensity look it up by its position in tunes().
struct Tune {
    int track;
    int subtrack;       // -1: the track has one tune
    // renderBase and renderIntensity derive different Rng seeds from this, so the two layers of
    // one tune draw different streams.
    uint64_t seed;
    float bpm;
    // The loop lasts bars × 4 beats; the progression is indexed modulo its size, and each row
    // gives exactly one degree per bar.
    int bars;           // of four beats
    // The bass sits an octave below it and the arpeggio, melody and cadences an octave above; the
    // intensity pulse uses it and the octave over it.
    int root;           // MIDI note of the key, where the pad sits
    Scale scale;
    // Degrees are scale steps, not semitones; chordDegrees stacks thirds (+2, +4, +6) on each one.
    std::vector<int> progression; // chord root degree per bar
    // Adds a fourth chord tone, which also changes where the arpeggio pattern wraps into the next
    // octave.
    bool sevenths;
    Texture arpeggio;
    // A bar has 4 × arpeggioSteps arpeggio notes; rows without an arpeggio still carry a value
    // that is never read.
    int arpeggioSteps;  // notes per beat
    Texture melody;
    // Compared against one rng.unit() draw per non-cadence bar; every fourth bar plays its cadence
    // regardless.
    float melodyDensity; // share of bars with a phrase
    Bass bass;
    Groove groove;
    float brightness;   // 0..1, the pad's filter
    float reverb;       // wet share
};

// Notes still ringing after the last bar (a bell rings 1.5 s past its step) and the reverb tail
// need this room before wrapLoop brings them round.
constexpr float kTailSeconds = 5.0f; // rendered past the loop and folded back
// Each layer gets its own peak, so the intensity layer always peaks a little below the base.
constexpr float kBasePeak = 0.45f;
constexpr float kIntensityPeak = 0.4f;
constexpr float kWindPeak = 0.35f;
// renderWind's gust sines run exactly 2 and 5 cycles across this length.
constexpr float kWindSeconds = 20.0f;
constexpr float kWindFold = 1.5f;    // seconds cross-faded at the wind's loop point

// Built once on first use; musicLayers stores each row's index into this vector. Nineteen rows, of
// which only track 2 is split into subtracks, 0 to 3.
const std::vector<Tune>& tunes()
{
    // track, subtrack, seed, bpm, bars, root, scale, progression, 7ths, arpeggio, steps,
    // melody, density, bass, groove, brightness, reverb
    static const std::vector<Tune> kTunes = {
        {0, -1, 11, 72.0f, 6, 50, kLydian, {0, 1, 0, 1, 3, 4}, true, Texture::kPluck, 2, Texture::kNone, 0.0f,
            Bass::kHeld, Groove::kShaker, 0.5f, 0.35f},
        {1, -1, 12, 96.0f, 6, 52, kPhrygian, {0, 1, 0, 1, 0, 6}, false, Texture::kPluck, 2, Texture::kNone, 0.0f,
            Bass::kOstinato, Groove::kRattle, 0.3f, 0.25f},
        {2, 0, 13, 60.0f, 4, 48, kMajor, {0, 5, 3, 4}, true, Texture::kPluck, 2, Texture::kNone, 0.0f, Bass::kHeld,
            Groove::kShaker, 0.45f, 0.4f},
        {2, 1, 14, 60.0f, 4, 55, kMajor, {0, 3, 4, 0}, false, Texture::kNone, 2, Texture::kFlute, 0.9f, Bass::kHeld,
            Groove::kSoft, 0.4f, 0.4f},
        {2, 2, 15, 60.0f, 4, 52, kMinor, {0, 5, 3, 6}, true, Texture::kBell, 1, Texture::kNone, 0.0f, Bass::kHeld,
            Groove::kHandDrum, 0.35f, 0.45f},
        {2, 3, 16, 60.0f, 4, 45, kMajor, {0, 3, 0, 4}, false, Texture::kMallet, 2, Texture::kNone, 0.0f, Bass::kHeld,
            Groove::kSoft, 0.5f, 0.35f},
        {3, -1, 17, 110.0f, 8, 50, kMinor, {0, 0, 5, 6, 0, 0, 3, 4}, false, Texture::kNone, 2, Texture::kNone, 0.0f,
            Bass::kOstinato, Groove::kToms, 0.35f, 0.25f},
        {4, -1, 18, 56.0f, 4, 46, kMajor, {0, 3, 0, 4}, false, Texture::kMallet, 1, Texture::kNone, 0.0f, Bass::kHeld,
            Groove::kToms, 0.3f, 0.35f},
        {5, -1, 19, 132.0f, 8, 57, kMajor, {0, 4, 5, 3, 0, 4, 3, 4}, false, Texture::kNone, 2, Texture::kPluck, 1.0f,
            Bass::kGallop, Groove::kGallop, 0.8f, 0.2f},
        {6, -1, 20, 120.0f, 8, 55, kMixolydian, {0, 6, 0, 6, 3, 6, 4, 0}, false, Texture::kPluck, 4, Texture::kNone,
            0.0f, Bass::kHalves, Groove::kDrive, 0.6f, 0.2f},
        {7, -1, 21, 100.0f, 7, 48, kMinor, {0, 5, 2, 6, 0, 5, 4}, false, Texture::kNone, 2, Texture::kPluck, 0.8f,
            Bass::kOstinato, Groove::kHandDrum, 0.45f, 0.25f},
        {8, -1, 22, 64.0f, 4, 52, kLydian, {0, 1, 0, 1}, true, Texture::kBell, 2, Texture::kNone, 0.0f, Bass::kHeld,
            Groove::kSoft, 0.55f, 0.5f},
        {9, -1, 23, 60.0f, 4, 53, kMajor, {0, 5, 3, 4}, true, Texture::kNone, 2, Texture::kBell, 0.8f, Bass::kHalves,
            Groove::kSoft, 0.45f, 0.4f},
        {10, -1, 24, 66.0f, 5, 45, kDorian, {0, 3, 0, 6, 4}, false, Texture::kNone, 2, Texture::kFlute, 0.7f,
            Bass::kHeld, Groove::kHandDrum, 0.4f, 0.35f},
        {11, -1, 25, 80.0f, 5, 50, kMixolydian, {0, 6, 3, 0, 4}, false, Texture::kPluck, 2, Texture::kNone, 0.0f,
            Bass::kHalves, Groove::kHandDrum, 0.6f, 0.3f},
        {12, -1, 26, 70.0f, 5, 55, kMajor, {0, 2, 3, 4, 0}, false, Texture::kNone, 2, Texture::kPluck, 0.6f,
            Bass::kHeld, Groove::kSoft, 0.45f, 0.35f},
        {13, -1, 27, 90.0f, 6, 47, kPhrygian, {0, 1, 0, 1, 5, 4}, false, Texture::kNone, 2, Texture::kNone, 0.0f,
            Bass::kOstinato, Groove::kHeart, 0.25f, 0.35f},
        {14, -1, 28, 84.0f, 12, 48, kMajor, {0, 5, 3, 4, 0, 5, 3, 4, 5, 3, 4, 0}, true, Texture::kPluck, 2,
            Texture::kFlute, 0.9f, Bass::kHalves, Groove::kDrive, 0.6f, 0.3f},
        {15, -1, 29, 76.0f, 6, 50, kMajor, {0, 4, 5, 3, 0, 4}, true, Texture::kPluck, 2, Texture::kBell, 0.8f,
            Bass::kHeld, Groove::kSoft, 0.55f, 0.4f},
    };
    return kTunes;
}

// The note of a scale degree (0 = the key, 7 = an octave up) from a MIDI base.
int degreeNote(const Tune& tune, int base, int degree)
{
    // Floor division, so negative degrees fall into the octave below: degree -1 gives octave -1
    // and step 6, so base − 12 + scale[6]; degree 9 gives octave 1 and step 2, so base + 12 +
    // scale[2].
    const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
    const int step = degree - octave * 7;
    return base + 12 * octave + tune.scale[static_cast<size_t>(step)];
}

std::vector<int> chordDegrees(const Tune& tune, int bar)
{
    const int rootDegree = tune.progression[static_cast<size_t>(bar) % tune.progression.size()];
    // A triad stacked in scale thirds; degrees past 6 are lifted an octave by degreeNote. In
    // kMajor from base 48, root degree 5 gives degrees 5, 7 and 9, which are notes 57, 60 and 64.
    std::vector<int> degrees = {rootDegree, rootDegree + 2, rootDegree + 4};
    if (tune.sevenths)
        degrees.push_back(rootDegree + 6);
    return degrees;
}

float beatSeconds(const Tune& tune)
{
    // At 72 bpm a beat is 60 / 72 ≈ 0.833 s.
    return 60.0f / tune.bpm;
}

float loopSeconds(const Tune& tune)
{
    // Track 0's six bars at 72 bpm loop in 24 × 0.833 = 20 s; track 14's twelve bars at 84 bpm
    // take about 34.3 s.
    return static_cast<float>(tune.bars * 4) * beatSeconds(tune);
}

// Plucks, mallets and bells ring 0.8, 0.6 and 1.5 s past the note's slot, each with its own gain
// scale; the flute keeps the exact duration. Only the pluck and flute calls receive the Rng.
void playTexture(Stereo& out, Texture texture, float at, int note, float duration, float gain, float pan, Rng& rng)
{
    const float hz = noteHz(static_cast<float>(note));
    switch (texture) {
    case Texture::kNone: break;
    case Texture::kPluck: addPluck(out, at, hz, duration + 0.8f, gain, pan, 0.35f, rng); break;
    case Texture::kMallet: addMallet(out, at, hz, duration + 0.6f, gain * 1.2f, pan); break;
    case Texture::kBell: addBell(out, at, hz, duration + 1.5f, gain * 0.7f, pan, 3.5f, 1.5f); break;
    case Texture::kFlute: addLead(out, at, hz, duration, gain * 0.8f, pan, rng); break;
    }
}

// Plays one bar of bass from the chord's root alone, an octave below tune.root; held and halved
// notes end 0.05 s early so consecutive notes do not overlap.
void addBassLine(Stereo& out, const Tune& tune, int bar, float barStart)
{
    const float beat = beatSeconds(tune);
    // Track 0 (root 50, lydian), bar 4: chord root degree 3 from base 38 gives 38 + 6 = 44.
    const int root = degreeNote(tune, tune.root - 12, chordDegrees(tune, bar).front());
    const float rootHz = noteHz(static_cast<float>(root));
    // Always seven semitones above the root, whatever the scale: over lydian's degree-3 chord the
    // scale's own fifth is only six semitones up, yet the bass plays seven.
    const float fifthHz = noteHz(static_cast<float>(root + 7));
    switch (tune.bass) {
    case Bass::kNone: break;
    case Bass::kHeld: addBass(out, barStart, rootHz, 4.0f * beat - 0.05f, 0.5f); break;
    case Bass::kHalves:
        addBass(out, barStart, rootHz, 2.0f * beat - 0.05f, 0.5f);
        addBass(out, barStart + 2.0f * beat, fifthHz, 2.0f * beat - 0.05f, 0.45f);
        break;
    // Eight eighth notes: the fourth and eighth (i = 3, 7) go to the fifth, and the on-beat ones
    // are louder.
    case Bass::kOstinato:
        for (int i = 0; i < 8; ++i)
            addBass(out, barStart + 0.5f * beat * static_cast<float>(i), i % 4 == 3 ? fifthHz : rootHz, 0.4f * beat,
                i % 2 == 0 ? 0.5f : 0.38f);
        break;
    // Per beat: a long note, then two short ones at 0.5 and 0.75 of the beat, the last being the
    // fifth on beats 0 and 2.
    case Bass::kGallop:
        for (int b = 0; b < 4; ++b) {
            const float at = barStart + beat * static_cast<float>(b);
            addBass(out, at, rootHz, 0.45f * beat, 0.5f);
            addBass(out, at + 0.5f * beat, rootHz, 0.2f * beat, 0.35f);
            addBass(out, at + 0.75f * beat, b % 2 == 0 ? fifthHz : rootHz, 0.2f * beat, 0.35f);
        }
        break;
    }
}

// A phrase of the melody in one bar: a few notes near the chord, in a rhythm from a
// small set; the fourth bar of every four ends on the chord's root.
void addMelodyBar(Stereo& out, const Tune& tune, int bar, float barStart, int& lastDegree, Rng& rng)
{
    // Note onsets within the bar, in beats; each note lasts until the next onset or the bar's end
    // at beat 4, so {0, 2} plays two half-bar notes.
    static const std::vector<std::vector<float>> kRhythms = {
        {0.0f, 2.0f}, {0.0f, 1.5f, 2.0f, 3.0f}, {0.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, {0.0f, 1.0f, 2.5f}};
    const float beat = beatSeconds(tune);
    const std::vector<int> chord = chordDegrees(tune, bar);
    // The cadence bar: the chord root an octave up (+7 degrees) for three beats, with no rhythm or
    // step draws; lastDegree is set to it so the next phrase starts from there.
    if (bar % 4 == 3) {
        lastDegree = chord.front() + 7;
        playTexture(out, tune.melody, barStart, degreeNote(tune, tune.root + 12, lastDegree), 3.0f * beat, 0.35f,
            0.1f, rng);
        return;
    }
    const std::vector<float>& rhythm = kRhythms[static_cast<size_t>(rng.pick(static_cast<int>(kRhythms.size())))];
    for (size_t i = 0; i < rhythm.size(); ++i) {
        const float end = i + 1 < rhythm.size() ? rhythm[i + 1] : 4.0f;
        // A step or a small leap, pulled towards the chord on strong beats.
        int degree = lastDegree + rng.pick(5) - 2;
        // Strong beats are exactly 0 and 2; the table holds those values exactly, so the float
        // comparison matches them.
        if (rhythm[i] == 0.0f || rhythm[i] == 2.0f) {
            // Only the first three chord tones are targets, so a seventh is never aimed at; the
            // pick is drawn whether or not it is used.
            const int target = chord[static_cast<size_t>(rng.pick(3))] + 7;
            // The jump is taken only within three degrees: from 9 over chord {3, 5, 7}, targets 10
            // and 12 are taken but 14 is not, and the random step stands.
            degree = std::abs(target - lastDegree) <= 3 ? target : degree;
        }
        // Keeps the melody between degree 4 and 13 above tune.root + 12, a range of a little over
        // an octave.
        degree = std::clamp(degree, 4, 13);
        // Carried to the next bar through the reference, so phrases join up across bars.
        lastDegree = degree;
        playTexture(out, tune.melody, barStart + rhythm[i] * beat, degreeNote(tune, tune.root + 12, degree),
            (end - rhythm[i]) * beat - 0.05f, 0.32f, 0.1f, rng);
    }
}

// Renders the base layer bar by bar: pad, bass, optional arpeggio and optional melody, then
// reverb, the loop wrap and normalization. All draws come from one Rng in a fixed order, so
// changing what draws, or when, alters the rest of the tune.
Stereo renderBase(int index)
{
    const Tune& tune = tunes()[static_cast<size_t>(index)];
    // A different derivation from renderIntensity's (× 104729 + 7), so the two layers of a tune
    // start from different seeds.
    Rng rng(tune.seed * 7919u + 1u);
    const float loop = loopSeconds(tune);
    Stereo out(framesFor(loop + kTailSeconds));
    const float beat = beatSeconds(tune);
    // Degree 9 lies inside the melody's clamp of 4 to 13, so the first phrase starts mid-range.
    int lastDegree = 9;
    for (int bar = 0; bar < tune.bars; ++bar) {
        const float barStart = static_cast<float>(bar * 4) * beat;
        const std::vector<int> chord = chordDegrees(tune, bar);
        std::vector<float> padHz;
        for (int degree : chord)
            padHz.push_back(noteHz(static_cast<float>(degreeNote(tune, tune.root, degree))));
        // The pad sits at tune.root itself and holds the whole bar.
        addPad(out, barStart, padHz, 4.0f * beat, 0.5f, tune.brightness, rng);
        addBassLine(out, tune, bar, barStart);
        if (tune.arpeggio != Texture::kNone) {
            // Chord-tone indices climbing and falling; indices past the chord's size wrap into the
            // next octave.
            static const int kPattern[] = {0, 1, 2, 3, 4, 3, 2, 1};
            // At two steps per beat a bar has eight half-beat steps and runs the pattern exactly
            // once.
            const int steps = 4 * tune.arpeggioSteps;
            const float step = beat / static_cast<float>(tune.arpeggioSteps);
            for (int s = 0; s < steps; ++s) {
                const int k = kPattern[s % 8];
                // For a triad, k = 3 and 4 give chord[0] + 7 and chord[1] + 7; for a seventh
                // chord, k = 3 is the seventh and only k = 4 wraps, to chord[0] + 7.
                const int degree = chord[static_cast<size_t>(k) % chord.size()] + 7 * (k / static_cast<int>(chord.size()));
                // Even steps are louder than odd ones, and the two take opposite pans.
                playTexture(out, tune.arpeggio, barStart + step * static_cast<float>(s),
                    degreeNote(tune, tune.root + 12, degree), step, s % 2 == 0 ? 0.26f : 0.2f,
                    s % 2 == 0 ? -0.4f : 0.4f, rng);
            }
        }
        // The short-circuit matters: rng.unit() is drawn only for non-cadence bars of tunes with a
        // melody, and moving it would change every later draw.
        if (tune.melody != Texture::kNone && (bar % 4 == 3 || rng.unit() < tune.melodyDensity))
            addMelodyBar(out, tune, bar, barStart, lastDegree, rng);
    }
    // Reverb runs on the whole buffer before the wrap, so its tail past the loop is included.
    addReverb(out, tune.reverb, 0.8f);
    wrapLoop(out, framesFor(loop));
    normalize(out, kBasePeak);
    return out;
}

// beatIndex counts beats from the loop start, so every fourth beat is a downbeat and beats 1 and 3
// of each bar are backbeats.
void addGrooveBeat(Stereo& out, const Tune& tune, float at, int beatIndex, Rng& rng)
{
    const float beat = beatSeconds(tune);
    const bool downbeat = beatIndex % 4 == 0;
    const bool backbeat = beatIndex % 2 == 1;
    switch (tune.groove) {
    // Two shakers on the eighths, with a kick on beats 0 and 2.
    case Groove::kShaker:
        for (int i = 0; i < 2; ++i)
            addShaker(out, at + 0.5f * beat * static_cast<float>(i), i == 0 ? 0.35f : 0.25f, i == 0 ? -0.3f : 0.3f, rng);
        if (beatIndex % 2 == 0)
            addKick(out, at, 0.35f);
        break;
    // A lower, louder tom on the downbeat, a high tom three-quarters through each backbeat, and
    // four soft sixteenth shakers.
    case Groove::kHandDrum:
        addTom(out, at, downbeat ? 150.0f : 190.0f, downbeat ? 0.5f : 0.3f, -0.2f);
        if (backbeat)
            addTom(out, at + 0.75f * beat, 220.0f, 0.25f, 0.3f);
        for (int i = 0; i < 4; ++i)
            addShaker(out, at + 0.25f * beat * static_cast<float>(i), 0.12f, 0.4f, rng);
        break;
    // A low then a high tom on the eighths, with a kick on the downbeat.
    case Groove::kToms:
        for (int i = 0; i < 2; ++i)
            addTom(out, at + 0.5f * beat * static_cast<float>(i), i == 0 ? 90.0f : 120.0f, i == 0 ? 0.6f : 0.35f,
                i == 0 ? -0.3f : 0.3f);
        if (downbeat)
            addKick(out, at, 0.5f);
        break;
    // A kick every beat, a snare on the backbeats and eighth hats.
    case Groove::kDrive:
        addKick(out, at, 0.55f);
        if (backbeat)
            addSnare(out, at, 0.4f, rng);
        for (int i = 0; i < 2; ++i)
            addHat(out, at + 0.5f * beat * static_cast<float>(i), 0.18f, 0.3f, false, rng);
        break;
    // A kick on the beat and toms on its last two sixteenths; the hat's flag is set on backbeats.
    case Groove::kGallop:
        addKick(out, at, 0.5f);
        addTom(out, at + 0.5f * beat, 160.0f, 0.3f, -0.3f);
        addTom(out, at + 0.75f * beat, 160.0f, 0.3f, 0.3f);
        addHat(out, at, 0.15f, 0.4f, backbeat, rng);
        break;
    // A double kick 0.3 beat apart on beats 0 and 2, and nothing else.
    case Groove::kHeart:
        if (beatIndex % 2 == 0) {
            addKick(out, at, 0.6f);
            addKick(out, at + 0.3f * beat, 0.4f);
        }
        break;
    // Four sixteenth hats alternating pan, the first louder, with a tom on the downbeat.
    case Groove::kRattle:
        for (int i = 0; i < 4; ++i)
            addHat(out, at + 0.25f * beat * static_cast<float>(i), i == 0 ? 0.2f : 0.12f, i % 2 == 0 ? -0.5f : 0.5f,
                false, rng);
        if (downbeat)
            addTom(out, at, 100.0f, 0.4f, 0.0f);
        break;
    // An off-beat shaker and a soft kick on the downbeat.
    case Groove::kSoft:
        addShaker(out, at + 0.5f * beat, 0.15f, 0.2f, rng);
        if (downbeat)
            addKick(out, at, 0.25f);
        break;
    }
}

// Renders the intensity layer: a groove beat and a two-note root pulse per beat, then a light
// reverb, the wrap and normalization. Its loop length comes from the same tune as renderBase's, so
// both layers have the same number of frames.
Stereo renderIntensity(int index)
{
    const Tune& tune = tunes()[static_cast<size_t>(index)];
    Rng rng(tune.seed * 104729u + 7u);
    const float loop = loopSeconds(tune);
    Stereo out(framesFor(loop + kTailSeconds));
    const float beat = beatSeconds(tune);
    for (int bar = 0; bar < tune.bars; ++bar) {
        const float barStart = static_cast<float>(bar * 4) * beat;
        // The pulse follows each bar's chord root at tune.root, not in the bass octave below.
        const int root = degreeNote(tune, tune.root, chordDegrees(tune, bar).front());
        for (int b = 0; b < 4; ++b) {
            const float at = barStart + beat * static_cast<float>(b);
            addGrooveBeat(out, tune, at, bar * 4 + b, rng);
            // A pulse on the chord's root keeps the layer in the key.
            for (int i = 0; i < 2; ++i)
                addMallet(out, at + 0.5f * beat * static_cast<float>(i), noteHz(static_cast<float>(root + 12 * i)),
                    0.4f * beat, 0.22f, i == 0 ? -0.2f : 0.2f);
        }
    }
    // A fixed wet share for every tune, unlike the base layer's per-tune reverb.
    addReverb(out, 0.15f, 0.5f);
    wrapLoop(out, framesFor(loop));
    normalize(out, kIntensityPeak);
    return out;
}

// Wind: noise through a wandering band-pass, in gusts; every modulation runs whole
// cycles in the loop, and the loop point is cross-faded.
Stereo renderWind(int)
{
    // A fixed seed, since the single wind layer ignores its render index.
    Rng rng(4242);
    const size_t loopFrames = framesFor(kWindSeconds);
    const size_t foldFrames = framesFor(kWindFold);
    // Renders kWindFold past the loop; those extra frames are blended into the start and then
    // dropped.
    Stereo out(loopFrames + foldFrames);
    for (int channel = 0; channel < 2; ++channel) {
        // The channels draw their noise from one shared Rng, the left first.
        Mono& samples = channel == 0 ? out.left : out.right;
        Biquad filter;
        // Shifts the right channel's gust curves by 0.37 of a cycle so the channels move apart.
        const float phase = 0.37f * static_cast<float>(channel);
        for (size_t i = 0; i < samples.size(); ++i) {
            // Taken modulo the loop, so the frames past the end repeat the modulation of the
            // loop's start, which the cross-fade relies on.
            const float cycle = static_cast<float>(i % loopFrames) / static_cast<float>(loopFrames);
            // Sines at 2 and 5 cycles per loop return to their starting values at the loop point;
            // the sum ranges from 0.1 to 1.0.
            const float gust = 0.55f + 0.3f * std::sin(6.2831853f * (2.0f * cycle + phase))
                + 0.15f * std::sin(6.2831853f * (5.0f * cycle + 0.5f * phase));
            // Coefficients are refreshed every 16 samples; the centre runs from 350 + 900 × 0.01 =
            // 359 Hz at the weakest gust to 1250 Hz at the strongest.
            if (i % 16 == 0)
                filter.set(Biquad::Kind::kBandPass, 350.0f + 900.0f * gust * gust, 1.8f);
            samples[i] = filter.process(rng.signedUnit()) * gust;
        }
        // Equal-power cross-fade: at i = 0 the sample is the one rendered just after the loop's
        // end, continuing from the last frame, and by the end of the fade it is the loop's own
        // sample.
        for (size_t i = 0; i < foldFrames; ++i) {
            const float share = static_cast<float>(i) / static_cast<float>(foldFrames);
            samples[i] = samples[i] * std::sqrt(share) + samples[loopFrames + i] * std::sqrt(1.0f - share);
        }
        samples.resize(loopFrames);
    }
    normalize(out, kWindPeak);
    return out;
}

// Track 2, subtrack 1, role base gives music/track02_1_base.ogg; track 5's intensity layer gives
// music/track05_intensity.ogg.
std::string layerFile(const Tune& tune, const char* role)
{
    char name[64];
    if (tune.subtrack >= 0)
        std::snprintf(name, sizeof name, "music/track%02d_%d_%s.ogg", tune.track, tune.subtrack, role);
    else
        std::snprintf(name, sizeof name, "music/track%02d_%s.ogg", tune.track, role);
    return name;
}

} // namespace

// Built once: each tune adds a base then an intensity layer, carrying its position in tunes() as
// the render index, and the wind comes last, 39 layers in all.
const std::vector<MusicLayer>& musicLayers()
{
    static const std::vector<MusicLayer> kLayers = [] {
        std::vector<MusicLayer> layers;
        for (size_t i = 0; i < tunes().size(); ++i) {
            const Tune& tune = tunes()[i];
            const int index = static_cast<int>(i);
            layers.push_back({layerFile(tune, "base"), LayerRole::kBase, tune.track, tune.subtrack, 1.0f, renderBase,
                index});
            layers.push_back({layerFile(tune, "intensity"), LayerRole::kIntensity, tune.track, tune.subtrack, 1.0f,
                renderIntensity, index});
        }
        layers.push_back({"music/wind.ogg", LayerRole::kWind, -1, -1, 1.0f, renderWind, 0});
        return layers;
    }();
    return kLayers;
}

} // namespace datagen::audio
