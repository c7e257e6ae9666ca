// The small synthesiser behind the audio set: a deterministic noise source,
// oscillators, envelopes, filters, a room reverb, a handful of instruments (plucked
// string, pad, bell, soft lead, bass, mallet, drums), seamless loops, and a
// deterministic Ogg Vorbis encoder (fixed serial number and settings, so a run is
// byte-identical to the last). Everything renders at one rate into float buffers
// that the encoder writes; nothing here knows which sound it makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen::audio {

constexpr int kSampleRate = 32000; // Hz, every file of the audio set

// SplitMix64: the noise and every random choice of the audio set.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    uint32_t next();
    float unit();      // [0, 1)
    float signedUnit(); // [-1, 1)
    float range(float low, float high);
    int pick(int count); // [0, count)

private:
    uint64_t m_state;
};

using Mono = std::vector<float>;

struct Stereo {
    Mono left, right;
    explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

inline size_t framesFor(float seconds)
{
    return static_cast<size_t>(seconds * static_cast<float>(kSampleRate) + 0.5f);
}
// The frequency of a MIDI note (69 = 440 Hz).
float noteHz(float midi);

enum class Wave { kSine, kTriangle, kSaw, kSquare };

// One band-limited oscillator; phase in cycles.
class Oscillator {
public:
    explicit Oscillator(Wave wave, double phase = 0.0) : m_wave(wave), m_phase(phase) {}
    float next(float hz);

private:
    Wave m_wave;
    double m_phase;
};

// A second-order filter (RBJ cookbook); setting new parameters keeps its state.
class Biquad {
public:
    enum class Kind { kLowPass, kHighPass, kBandPass };
    void set(Kind kind, float hz, float q);
    float process(float x);

private:
    float m_b0 = 1.0f, m_b1 = 0.0f, m_b2 = 0.0f, m_a1 = 0.0f, m_a2 = 0.0f;
    float m_x1 = 0.0f, m_x2 = 0.0f, m_y1 = 0.0f, m_y2 = 0.0f;
};

// Envelopes over time t (seconds) since the start.
// Linear attack, then exponential decay with the time constant.
float decayEnvelope(float t, float attack, float decay);
// Attack, then held, then a linear release over `release` after `length`.
float swellEnvelope(float t, float attack, float length, float release);

// An exponential glide from one frequency to another over the duration.
float glide(float from, float to, float t, float duration);

// Sound events (mono) and music (stereo) are built from these "add" calls: each mixes
// its sound into the buffer from `at` seconds on, scaled by gain (and panned, -1 left
// .. 1 right, in stereo), and ignores what would fall past the end.
struct ToneShape {
    Wave wave = Wave::kSine;
    float fromHz = 440.0f, toHz = 440.0f; // glides over the duration
    float attack = 0.005f, decay = 0.2f;  // decayEnvelope
    float vibratoHz = 0.0f, vibratoDepth = 0.0f; // depth in semitones
    float lowPassHz = 0.0f;               // 0: none
};
void addTone(Mono& out, float at, float duration, float gain, const ToneShape& shape);

struct NoiseShape {
    Biquad::Kind filter = Biquad::Kind::kBandPass;
    float fromHz = 1000.0f, toHz = 1000.0f; // filter frequency glides over the duration
    float q = 1.0f;
    float attack = 0.005f, decay = 0.2f;
    float grain = 0.0f; // 0..1: amplitude flutter of rustling and crunching
};
void addNoise(Mono& out, float at, float duration, float gain, const NoiseShape& shape, Rng& rng);

// Frequency modulation bell: inharmonic ratio and a modulation index that decays.
void addBell(Mono& out, float at, float hz, float duration, float gain, float ratio = 3.5f, float index = 2.0f);
// Karplus-Strong plucked string; damping 0..1 (higher dies faster and darker).
void addPluck(Mono& out, float at, float hz, float duration, float gain, float damping, Rng& rng);

// Music instruments, panned into stereo.
void addPluck(Stereo& out, float at, float hz, float duration, float gain, float pan, float damping, Rng& rng);
void addPad(Stereo& out, float at, const std::vector<float>& hz, float duration, float gain, float brightness, Rng& rng);
void addBell(Stereo& out, float at, float hz, float duration, float gain, float pan, float ratio = 3.5f,
    float index = 2.0f);
void addLead(Stereo& out, float at, float hz, float duration, float gain, float pan, Rng& rng); // breathy flute
void addBass(Stereo& out, float at, float hz, float duration, float gain);
void addMallet(Stereo& out, float at, float hz, float duration, float gain, float pan);
void addKick(Stereo& out, float at, float gain);
void addSnare(Stereo& out, float at, float gain, Rng& rng);
void addHat(Stereo& out, float at, float gain, float pan, bool open, Rng& rng);
void addShaker(Stereo& out, float at, float gain, float pan, Rng& rng);
void addTom(Stereo& out, float at, float hz, float gain, float pan);

// A room: wet share of a Schroeder reverb with the decay size (0..1).
void addReverb(Mono& buffer, float wet, float size);
void addReverb(Stereo& buffer, float wet, float size);
// Folds everything past loopFrames back onto the start and cuts the buffer there, so
// that the loop continues its own tail.
void wrapLoop(Stereo& buffer, size_t loopFrames);
// Scales the buffer so that its largest sample is `peak`; silent buffers stay silent.
void normalize(Mono& buffer, float peak);
void normalize(Stereo& buffer, float peak);
// Short fades at both ends so that a one-shot sound starts and stops without a click.
void fadeEdges(Mono& buffer, float seconds);

// Ogg Vorbis of the buffer at kSampleRate: VBR at the quality (-0.1 .. 1), one
// logical stream with the serial number, no comments beyond the encoder's own.
std::string encodeOggVorbis(const Mono& buffer, float quality, int serial);
std::string encodeOggVorbis(const Stereo& buffer, float quality, int serial);

} // namespace datagen::audio
