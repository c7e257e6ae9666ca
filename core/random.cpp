// SFMT-19937 (the SIMD-oriented Fast Mersenne Twister for exponent 19937) and the
// generators built on it. The block regeneration runs on 128-bit SSE2 registers
// where the target has them, otherwise on pairs of 64-bit halves.
#include "core/random.h"

#include "core/clock.h"
#include "core/hash.h"
#include "core/math_util.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Reference parameters of SFMT-19937.
constexpr int kPos1 = 122; // blocks: distance of the second recursion input
constexpr int kSl1 = 18;   // bits, left shift of each 32-bit lane
constexpr int kSl2 = 1;    // bytes, left shift of the whole 128-bit block
constexpr int kSr1 = 11;   // bits, right shift of each 32-bit lane
constexpr int kSr2 = 1;    // bytes, right shift of the whole 128-bit block
constexpr uint32_t kMask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};
constexpr uint32_t kParity[4] = {0x00000001u, 0x00000000u, 0x00000000u, 0x13c9e684u};
constexpr uint32_t kInitMultiplier = 1812433253u;

static_assert(kSfmtBlockCount == 156 && kSfmtWordCount == 624);

// The 32-bit parity check only needs word 0 and word 3 (the other parity words
// are 0); when the folded parity is even, the period is certified by flipping the
// lowest set parity bit, which is bit 0 of word 0.
void certifyPeriod(SfmtState& state)
{
    uint32_t inner = 0;
    for (int i = 0; i < 4; ++i)
        inner ^= state.words[i] & kParity[i];
    for (int shift = 16; shift > 0; shift >>= 1)
        inner ^= inner >> shift;
    if ((inner & 1u) == 0)
        state.words[0] ^= 1u;
}

#if defined(__SSE2__)

inline __m128i recursion(__m128i a, __m128i b, __m128i c, __m128i d, __m128i mask)
{
    const __m128i aShifted = _mm_slli_si128(a, kSl2);
    const __m128i bMasked = _mm_and_si128(_mm_srli_epi32(b, kSr1), mask);
    const __m128i cShifted = _mm_srli_si128(c, kSr2);
    const __m128i dShifted = _mm_slli_epi32(d, kSl1);
    __m128i r = _mm_xor_si128(a, aShifted);
    r = _mm_xor_si128(r, bMasked);
    r = _mm_xor_si128(r, cShifted);
    return _mm_xor_si128(r, dShifted);
}

void generateAll(SfmtState& state)
{
    __m128i* blocks = reinterpret_cast<__m128i*>(state.words);
    const __m128i mask = _mm_set_epi32(static_cast<int>(kMask[3]), static_cast<int>(kMask[2]),
        static_cast<int>(kMask[1]), static_cast<int>(kMask[0]));
    __m128i r1 = _mm_load_si128(&blocks[kSfmtBlockCount - 2]);
    __m128i r2 = _mm_load_si128(&blocks[kSfmtBlockCount - 1]);
    int i = 0;
    for (; i < kSfmtBlockCount - kPos1; ++i) {
        const __m128i r = recursion(_mm_load_si128(&blocks[i]), _mm_load_si128(&blocks[i + kPos1]), r1, r2, mask);
        _mm_store_si128(&blocks[i], r);
        r1 = r2;
        r2 = r;
    }
    for (; i < kSfmtBlockCount; ++i) {
        const __m128i r = recursion(
            _mm_load_si128(&blocks[i]), _mm_load_si128(&blocks[i + kPos1 - kSfmtBlockCount]), r1, r2, mask);
        _mm_store_si128(&blocks[i], r);
        r1 = r2;
        r2 = r;
    }
}

#else

// A 128-bit block as its four 32-bit lanes, lane 0 lowest.
struct Block {
    uint32_t lane[4];
};

inline uint64_t high64(const Block& b) { return (uint64_t(b.lane[3]) << 32) | b.lane[2]; }
inline uint64_t low64(const Block& b) { return (uint64_t(b.lane[1]) << 32) | b.lane[0]; }
inline Block fromHalves(uint64_t high, uint64_t low)
{
    return Block{{uint32_t(low), uint32_t(low >> 32), uint32_t(high), uint32_t(high >> 32)}};
}

inline Block shiftLeftBytes(const Block& b, int bytes)
{
    const uint64_t high = high64(b), low = low64(b);
    return fromHalves((high << (bytes * 8)) | (low >> (64 - bytes * 8)), low << (bytes * 8));
}

inline Block shiftRightBytes(const Block& b, int bytes)
{
    const uint64_t high = high64(b), low = low64(b);
    return fromHalves(high >> (bytes * 8), (low >> (bytes * 8)) | (high << (64 - bytes * 8)));
}

inline Block recursion(const Block& a, const Block& b, const Block& c, const Block& d)
{
    const Block aShifted = shiftLeftBytes(a, kSl2);
    const Block cShifted = shiftRightBytes(c, kSr2);
    Block r;
    for (int k = 0; k < 4; ++k)
        r.lane[k] = a.lane[k] ^ aShifted.lane[k] ^ ((b.lane[k] >> kSr1) & kMask[k]) ^ cShifted.lane[k]
            ^ (d.lane[k] << kSl1);
    return r;
}

void generateAll(SfmtState& state)
{
    Block blocks[kSfmtBlockCount];
    std::memcpy(blocks, state.words, sizeof blocks);
    Block r1 = blocks[kSfmtBlockCount - 2];
    Block r2 = blocks[kSfmtBlockCount - 1];
    for (int i = 0; i < kSfmtBlockCount; ++i) {
        const int other = i < kSfmtBlockCount - kPos1 ? i + kPos1 : i + kPos1 - kSfmtBlockCount;
        blocks[i] = recursion(blocks[i], blocks[other], r1, r2);
        r1 = r2;
        r2 = blocks[i];
    }
    std::memcpy(state.words, blocks, sizeof blocks);
}

#endif

// word mod span where a span of 0 stands for the whole 2^32 range (a range such as
// 0..0xFFFFFFFF, whose size does not fit in 32 bits).
inline uint32_t wordInSpan(uint32_t word, uint32_t span)
{
    return span == 0 ? word : word % span;
}

} // namespace

void sfmtInitGenRand(SfmtState& state, uint32_t seed)
{
    state.words[0] = seed;
    for (uint32_t i = 1; i < static_cast<uint32_t>(kSfmtWordCount); ++i) {
        const uint32_t previous = state.words[i - 1];
        state.words[i] = kInitMultiplier * (previous ^ (previous >> 30)) + i;
    }
    state.index = kSfmtWordCount;
    certifyPeriod(state);
}

void sfmtGenRandAll(SfmtState& state)
{
    generateAll(state);
}

uint32_t sfmtGenRand32(SfmtState& state)
{
    if (state.index >= kSfmtWordCount) {
        generateAll(state);
        state.index = 0;
    }
    return state.words[state.index++];
}

double sfmtGenRandReal(SfmtState& state)
{
    return static_cast<double>(sfmtGenRand32(state)) * (1.0 / 4294967296.0);
}

XKRandom::XKRandom(uint32_t seed)
    : m_state(std::make_unique<SfmtState>())
{
    sfmtInitGenRand(*m_state, seed);
}

XKRandom::~XKRandom() = default;

void XKRandom::seed(uint32_t seed)
{
    sfmtInitGenRand(*m_state, seed);
}

float XKRandom::floatRange(float a, float b)
{
    const float width = b - a;
    const double u = static_cast<double>(nextUInt32()) * (1.0 / 4294967296.0);
    return static_cast<float>(static_cast<double>(a) + static_cast<double>(width) * u);
}

uint32_t XKRandom::intMod(uint32_t n)
{
    const uint32_t word = nextUInt32();
    // A modulus of 0 is a caller's mistake (typically an empty list from damaged
    // data); it answers 0 instead of ending the game on a division by zero.
    return n == 0 ? 0 : word % n;
}

float XKRandom::angle()
{
    const double u = static_cast<double>(nextUInt32()) * (1.0 / 4294967296.0);
    return static_cast<float>(u * static_cast<double>(kTwoPi));
}

int32_t XKRandom::intInRange(int32_t a, int32_t b)
{
    const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
    return static_cast<int32_t>(static_cast<uint32_t>(a) + wordInSpan(nextUInt32(), span));
}

float XKRandom::percent()
{
    const double u = static_cast<double>(nextUInt32()) * (1.0 / 4294967296.0);
    return static_cast<float>(u * 100.0);
}

uint32_t XKRandom::intUpTo(uint32_t n)
{
    return wordInSpan(nextUInt32(), n + 1u);
}

void XKRandom::pushState()
{
    auto copy = std::make_unique<SfmtState>(*m_state);
    m_savedStates.push_back(std::move(m_state));
    m_state = std::move(copy);
}

void XKRandom::popState()
{
    if (m_savedStates.empty())
        return;
    m_state = std::move(m_savedStates.back());
    m_savedStates.pop_back();
}

XKRandom& globalRandom()
{
    thread_local XKRandom generator(0);
    return generator;
}

void seedRandom(uint32_t seed)
{
    globalRandom().seed(seed);
}

uint32_t randomUInt32()
{
    return globalRandom().nextUInt32();
}

float randomFloat01()
{
    return globalRandom().float01();
}

float randomFloatRange(float min, float max)
{
    return min + randomFloat01() * (max - min);
}

float randomAngle()
{
    return randomFloat01() * kTwoPi;
}

float randomPercent()
{
    return randomFloat01() * 100.0f;
}

bool randomBool()
{
    return randomFloat01() < 0.5f;
}

uint32_t randomIntMod(uint32_t n)
{
    return globalRandom().intMod(n);
}

uint32_t randomIntUpTo(uint32_t n)
{
    return wordInSpan(randomUInt32(), n + 1u);
}

uint32_t randomIntRange(uint32_t a, uint32_t b)
{
    return a + wordInSpan(randomUInt32(), b - a + 1u);
}

uint32_t makeRandomSeedFrom(int64_t counterSeconds, int64_t calendarSeconds)
{
    const uint32_t v = static_cast<uint32_t>(counterSeconds) ^ static_cast<uint32_t>(calendarSeconds);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return fnv1a32(bytes, sizeof bytes);
}

namespace {
// The fixed seed in the low 32 bits, bit 32 set while one is fixed.
std::atomic<uint64_t> s_fixedSeed{0};
constexpr uint64_t kSeedFixed = uint64_t(1) << 32;
} // namespace

void fixRandomSeed(uint32_t seed)
{
    s_fixedSeed.store(kSeedFixed | seed, std::memory_order_relaxed);
}

void releaseRandomSeed()
{
    s_fixedSeed.store(0, std::memory_order_relaxed);
}

uint32_t makeRandomSeed()
{
    const uint64_t fixed = s_fixedSeed.load(std::memory_order_relaxed);
    if ((fixed & kSeedFixed) != 0)
        return static_cast<uint32_t>(fixed);
    const int64_t counterSeconds = getPerformanceCounter() / getPerformanceFrequency();
    return makeRandomSeedFrom(counterSeconds, getCalendarTime());
}
