// Random numbers: SFMT-19937 generators. Owners that need reproducible sequences
// (world generator, world segments, storyteller texts) keep their own XKRandom and
// pass it explicitly; everything else draws from the process-wide generator
// through the free functions below. Relies on the clocks and FNV-1a for the seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kSfmtMersenneExponent = 19937;
constexpr int kSfmtBlockCount = kSfmtMersenneExponent / 128 + 1; // 128-bit blocks: 156
constexpr int kSfmtWordCount = kSfmtBlockCount * 4;              // 32-bit words: 624

// One generator state: 624 words, then the number of words already handed out
// (kSfmtWordCount means exhausted, so the next draw regenerates the block).
struct alignas(16) SfmtState {
    uint32_t words[kSfmtWordCount];
    int32_t index;
};

// SFMT core on an explicit state. The 32-bit sequence for a seed is the reference
// SFMT-19937 sequence after its integer seeding.
void sfmtInitGenRand(SfmtState& state, uint32_t seed);
void sfmtGenRandAll(SfmtState& state);
uint32_t sfmtGenRand32(SfmtState& state);
// The next word times 2^-32, in [0, 1); never reaches 1.
double sfmtGenRandReal(SfmtState& state);

// A word times 2^-32, computed in double and rounded once to single precision.
// Words from 0xFFFFFF80 up round to exactly 1.0f, so single-precision fractions
// lie in [0, 1], not [0, 1).
inline float wordToFloat01(uint32_t word)
{
    return static_cast<float>(static_cast<double>(word) * (1.0 / 4294967296.0));
}

// A generator with its own state and a stack of saved states. Not copyable: a copy
// would silently fork a sequence that someone expects to stay reproducible.
class XKRandom {
public:
    explicit XKRandom(uint32_t seed);
    ~XKRandom();
    XKRandom(const XKRandom&) = delete;
    XKRandom& operator=(const XKRandom&) = delete;

    // Restarts the sequence from the seed; saved states on the stack are kept.
    void seed(uint32_t seed);

    // The next raw 32-bit word.
    uint32_t nextUInt32() { return sfmtGenRand32(*m_state); }
    // word x 2^-32 rounded to single precision: in [0, 1].
    float float01() { return wordToFloat01(nextUInt32()); }
    // a + (b - a) x u with b - a in single precision, product and sum in double,
    // rounded once to single precision.
    float floatRange(float a, float b);
    // word mod n; n must not be 0.
    uint32_t intMod(uint32_t n);
    // u x 2 pi in double, rounded once: an angle in radians, [0, 2 pi].
    float angle();
    // a + word mod (b - a + 1) in unsigned 32-bit arithmetic: a..b for a <= b.
    int32_t intInRange(int32_t a, int32_t b);
    // u x 100 in double, rounded once: [0, 100].
    float percent();
    // word mod (n + 1): 0..n.
    uint32_t intUpTo(uint32_t n);

    // Saves the current state on the stack and goes on drawing from a copy of it.
    void pushState();
    // Drops the working state and makes the last saved one current again, so every
    // draw since the matching push is undone. Nothing when the stack is empty.
    void popState();
    size_t savedStateCount() const { return m_savedStates.size(); }

private:
    std::unique_ptr<SfmtState> m_state;
    std::vector<std::unique_ptr<SfmtState>> m_savedStates;
};

// The process-wide generator of the calling thread. Each thread has its own
// state, seeded with 0 on the thread's first draw, so that a thread that reseeds
// and draws (the loader building a world from its seed) gets exactly the sequence
// of that seed however much another thread draws meanwhile; on one thread the
// draws are the plain SFMT sequence.
XKRandom& globalRandom();

// Free helpers on the calling thread's process-wide generator. u is the next word
// times 2^-32 rounded to single precision (see wordToFloat01).
void seedRandom(uint32_t seed);
uint32_t randomUInt32();
float randomFloat01();
float randomFloatRange(float min, float max); // min + u x (max - min), single precision
float randomAngle();                          // u x 2 pi, single precision
float randomPercent();                        // u x 100, single precision
bool randomBool();                            // u < 0.5
uint32_t randomIntMod(uint32_t n);            // word mod n; n must not be 0
uint32_t randomIntUpTo(uint32_t n);           // 0..n
uint32_t randomIntRange(uint32_t a, uint32_t b); // a..b for a <= b, unsigned arithmetic

// A 32-bit seed from the clocks: FNV-1a over the four little-endian bytes of
// (whole seconds of the performance counter xor calendar seconds since 1970),
// each taken to its low 32 bits.
// While a seed is fixed (fixRandomSeed), makeRandomSeed returns it instead: runs
// that must repeat themselves (benchmarks of the whole game) start every world
// from the same seed. releaseRandomSeed gives the clocks back. Any thread.
uint32_t makeRandomSeed();
uint32_t makeRandomSeedFrom(int64_t counterSeconds, int64_t calendarSeconds);
void fixRandomSeed(uint32_t seed);
void releaseRandomSeed();
