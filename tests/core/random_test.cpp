// SFMT-19937 against an independent reference written from the algorithm's
// definition on 128-bit integers, the seeding against std::mt19937 (same seeding
// recurrence), the published first outputs for seed 1234, the draw formulas and
// their rounding, the state stack and the per-thread process-wide generator.
#include "core/random.h"

#include "core/clock.h"
#include "core/hash.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// --- Reference SFMT-19937: blocks as 128-bit integers, lane 0 the low 32 bits ---

__extension__ typedef unsigned __int128 U128;

// 156 blocks of four 32-bit words make up the 624-word state.
constexpr int kRefBlocks = 156;
constexpr uint32_t kRefMask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};

// Lane k is bits 32k to 32k+31; the cast keeps only the low 32 bits left after the shift.
uint32_t lane(U128 v, int k)
{
    return static_cast<uint32_t>(v >> (32 * k));
}

// The inverse of lane: l[0] becomes the low 32 bits and l[3] the top 32.
U128 fromLanes(const uint32_t l[4])
{
    return U128(l[0]) | (U128(l[1]) << 32) | (U128(l[2]) << 64) | (U128(l[3]) << 96);
}

// Stores the state as 32-bit words but runs the recurrence on whole 128-bit blocks, so its 8-bit
// shifts cross lane borders without any lane-by-lane emulation.
class ReferenceSfmt {
public:
    explicit ReferenceSfmt(uint32_t seed)
    {
        m_words[0] = seed;
        // The uint64_t product keeps the arithmetic in range before the cast to 32 bits; seed 0
        // gives word 1 = 1 and word 2 = 1812433255.
        for (uint32_t i = 1; i < 624; ++i)
            m_words[i] = uint32_t(uint64_t(1812433253u) * (m_words[i - 1] ^ (m_words[i - 1] >> 30)) + i);
        // Period certification: the parity of (word0 & 1) ^ (word3 & 0x13c9e684)
        // must be odd; otherwise bit 0 of word 0 is flipped.
        const uint32_t parityBits = (m_words[0] & 1u) ^ (m_words[3] & 0x13c9e684u);
        if (__builtin_popcount(parityBits) % 2 == 0)
            m_words[0] ^= 1u;
    }

    uint32_t next()
    {
        // m_index starts at 624, so the very first next() regenerates before it returns word 0.
        if (m_index >= 624) {
            regenerate();
            m_index = 0;
        }
        return m_words[m_index++];
    }

    void regenerate()
    {
        // Blocks are replaced in place in ascending order. c and d (i-2 and i-1) are the two
        // newest blocks, wrapping to the current last two for i = 0 and 1, and b at i+122 is an
        // old block until i reaches 34, where it wraps into new ones.
        for (int i = 0; i < kRefBlocks; ++i) {
            const U128 a = block(i);
            const U128 b = block((i + 122) % kRefBlocks);
            const U128 c = block((i + kRefBlocks - 2) % kRefBlocks);
            const U128 d = block((i + kRefBlocks - 1) % kRefBlocks);
            // These shifts act on the whole 128-bit block, while the b and d shifts below act on
            // each lane separately.
            U128 r = a ^ (a << 8) ^ (c >> 8);
            uint32_t lanes[4];
            for (int k = 0; k < 4; ++k)
                lanes[k] = lane(r, k) ^ ((lane(b, k) >> 11) & kRefMask[k]) ^ (lane(d, k) << 18);
            r = fromLanes(lanes);
            for (int k = 0; k < 4; ++k)
                m_words[i * 4 + k] = lane(r, k);
        }
    }

    // Exposes the state for comparison after a bare regenerate().
    const uint32_t* words() const { return m_words; }

private:
    U128 block(int i) const { return fromLanes(&m_words[i * 4]); }

    uint32_t m_words[624];
    int m_index = 624;
};

// Reading std::mt19937's streamed state gives its seeded words without touching its internals; the
// position that follows them is left unread.
std::vector<uint32_t> mersenneTwisterInitialState(uint32_t seed)
{
    std::mt19937 engine(seed);
    std::stringstream text;
    text << engine; // the 624 state words in order, then the position
    std::vector<uint32_t> words(624);
    for (uint32_t& w : words)
        text >> w;
    return words;
}

// Includes 0 and the extreme values; the seeding test requires these seeds to reach both outcomes
// of the period certification.
const uint32_t kSeeds[] = {0u, 1u, 1234u, 4357u, 19650218u, 0x80000000u, 0xFFFFFFFFu};

// A seed whose 45th word is 0xFFFFFF97, which a single-precision fraction rounds to 1.
constexpr uint32_t kSeedWithTopWord = 88552;
// The number of draws to skip so that the next draw reads the 45th word.
constexpr int kTopWordPosition = 44;

} // namespace

TEST(Sfmt, seedingFollowsTheMersenneTwisterRecurrenceAndCertifiesThePeriod)
{
    bool sawFlip = false, sawNoFlip = false;
    for (uint32_t seed : kSeeds) {
        SfmtState state;
        sfmtInitGenRand(state, seed);
        const std::vector<uint32_t> mt = mersenneTwisterInitialState(seed);
        // Seeding leaves index at 624, so the first draw regenerates.
        EXPECT_EQ(state.index, 624) << seed;
        // Word 0 is skipped here because certification may have flipped its low bit; it is checked
        // below against the same parity rule.
        for (int i = 1; i < 624; ++i)
            ASSERT_EQ(state.words[i], mt[i]) << "seed " << seed << " word " << i;
        const uint32_t parityBits = (mt[0] & 1u) ^ (mt[3] & 0x13c9e684u);
        const bool flips = __builtin_popcount(parityBits) % 2 == 0;
        (flips ? sawFlip : sawNoFlip) = true;
        EXPECT_EQ(state.words[0], flips ? (mt[0] ^ 1u) : mt[0]) << seed;
    }
    EXPECT_TRUE(sawFlip && sawNoFlip) << "the seed table must exercise both certification outcomes";

    // With seed 0 the recurrence gives 1812433253 x 0 + 1 = 1, then 1812433253 x 1 + 2.
    SfmtState zero;
    sfmtInitGenRand(zero, 0);
    EXPECT_EQ(zero.words[1], 1u);
    EXPECT_EQ(zero.words[2], 1812433255u);
}

TEST(Sfmt, outputMatchesTheReferenceAcrossSeveralRegenerations)
{
    for (uint32_t seed : kSeeds) {
        SfmtState state;
        sfmtInitGenRand(state, seed);
        ReferenceSfmt reference(seed);
        // 624 x 5 + 7 draws regenerate six times, at draws 0, 624, and so on up to 3120, and end
        // seven words into the last state.
        for (int i = 0; i < 624 * 5 + 7; ++i)
            ASSERT_EQ(sfmtGenRand32(state), reference.next()) << "seed " << seed << " draw " << i;
    }
}

TEST(Sfmt, firstDrawRegeneratesBeforeReturningWordZero)
{
    SfmtState state;
    sfmtInitGenRand(state, 0);
    // A directly regenerated copy shows what the first draw must give: its word 0, index 1
    // afterwards and an identical state, so that draw regenerates all 624 words.
    SfmtState regenerated = state;
    sfmtGenRandAll(regenerated);
    EXPECT_NE(regenerated.words[0], state.words[0]);
    EXPECT_EQ(sfmtGenRand32(state), regenerated.words[0]);
    EXPECT_EQ(state.index, 1);
    EXPECT_EQ(std::memcmp(state.words, regenerated.words, sizeof state.words), 0);

    // Equality with the reference ties sfmtGenRandAll to the 128-bit definition, not only to the
    // generator's own draws.
    ReferenceSfmt reference(0);
    reference.regenerate();
    EXPECT_EQ(std::memcmp(regenerated.words, reference.words(), sizeof regenerated.words), 0);
}

TEST(Sfmt, publishedFirstOutputsForSeed1234)
{
    const uint32_t expected[] = {3440181298u, 1564997079u, 1510669302u, 2930277156u, 1452439940u, 3796268453u,
        423124208u, 2143818589u, 3827219408u, 2987036003u};
    XKRandom random(1234);
    for (uint32_t value : expected)
        EXPECT_EQ(random.nextUInt32(), value);
}

TEST(Sfmt, realFractionStaysBelowOneWhereSinglePrecisionReachesIt)
{
    SfmtState state;
    sfmtInitGenRand(state, kSeedWithTopWord);
    // After 44 draws the 45th word is next; twin reads it from a copy, so the real draw below
    // consumes that same word.
    for (int i = 0; i < kTopWordPosition; ++i)
        sfmtGenRand32(state);
    SfmtState twin = state;
    EXPECT_GE(sfmtGenRand32(twin), 0xFFFFFF80u);
    const double real = sfmtGenRandReal(state);
    // The real draw stays below 1 even where a float fraction of its word rounds up to 1, and the
    // lower bound shows it keeps more precision than a float.
    EXPECT_LT(real, 1.0);
    EXPECT_GT(real, 0.99999997);
}

TEST(Random, singlePrecisionFractionRoundsOnce)
{
    struct Case {
        uint32_t word;
        float expected;
    };
    // The word times 2^-32 is exact in double and is rounded to float once, so the halfway word
    // 0xFFFFFF80 lands on 1 by round-to-even.
    const Case cases[] = {
        {0u, 0.0f},
        {0x80000000u, 0.5f},
        {0x40000000u, 0.25f},
        {0xFFFFFF7Fu, 0.99999994f}, // the largest float below 1
        {0xFFFFFF80u, 1.0f},        // halfway, rounds to even: 1
        {0xFFFFFFFFu, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wordToFloat01(c.word), c.expected) << std::hex << c.word;
}

TEST(Random, drawsThatSeeTheTopWordReachTheirUpperEnd)
{
    // Every single-precision draw on the word 0xFFFFFF97 sees u = 1.
    seedRandom(kSeedWithTopWord);
    for (int i = 0; i < kTopWordPosition; ++i)
        randomUInt32();
    EXPECT_EQ(randomFloat01(), 1.0f);

    // Reseeding and skipping again put the same 45th word under each draw.
    seedRandom(kSeedWithTopWord);
    for (int i = 0; i < kTopWordPosition; ++i)
        randomUInt32();
    // randomBool is true only for u < 0.5, so u = 1 gives false.
    EXPECT_FALSE(randomBool());

    seedRandom(kSeedWithTopWord);
    for (int i = 0; i < kTopWordPosition; ++i)
        randomUInt32();
    // Percent is u x 100, so exactly 100 here.
    EXPECT_EQ(randomPercent(), 100.0f);

    // The class generator must round the same way as the global helpers.
    XKRandom random(kSeedWithTopWord);
    for (int i = 0; i < kTopWordPosition; ++i)
        random.nextUInt32();
    EXPECT_EQ(random.float01(), 1.0f);
}

TEST(Random, drawsFollowTheirFormulasOnTheRawWords)
{
    // Each draw against the same formula applied to the raw word of a twin generator.
    struct Case {
        const char* name;
        double (*draw)(XKRandom&);
        double (*formula)(uint32_t);
    };
    // Each result becomes a double, which holds any float or 32-bit integer exactly, so the
    // comparison is exact. The float draws compute in double and round to float once at the end.
    // For the full int range the result is the word offset by 2^31, so word 0 gives INT_MIN;
    // intUpTo(0xFFFFFFFF) gives the word itself.
    const Case cases[] = {
        {"float01", [](XKRandom& r) { return double(r.float01()); },
            [](uint32_t w) { return double(float(w * (1.0 / 4294967296.0))); }},
        {"floatRange", [](XKRandom& r) { return double(r.floatRange(0.1f, 1e7f)); },
            [](uint32_t w) { return double(float(double(0.1f) + double(1e7f - 0.1f) * (w / 4294967296.0))); }},
        {"angle", [](XKRandom& r) { return double(r.angle()); },
            [](uint32_t w) { return double(float(w / 4294967296.0 * double(6.2831855f))); }},
        {"percent", [](XKRandom& r) { return double(r.percent()); },
            [](uint32_t w) { return double(float(w / 4294967296.0 * 100.0)); }},
        {"intMod", [](XKRandom& r) { return double(r.intMod(7)); }, [](uint32_t w) { return double(w % 7); }},
        {"intUpTo", [](XKRandom& r) { return double(r.intUpTo(9)); }, [](uint32_t w) { return double(w % 10); }},
        {"intInRange", [](XKRandom& r) { return double(r.intInRange(-5, 5)); },
            [](uint32_t w) { return double(-5 + int(w % 11)); }},
        {"intInRangeFull", [](XKRandom& r) { return double(r.intInRange(INT_MIN, INT_MAX)); },
            [](uint32_t w) { return double(int32_t(w + 0x80000000u)); }},
        {"intUpToFull", [](XKRandom& r) { return double(r.intUpTo(0xFFFFFFFFu)); },
            [](uint32_t w) { return double(w); }},
    };
    // Both generators start from seed 99, so each draw must consume exactly one word or the pairs
    // drift apart.
    for (const Case& c : cases) {
        XKRandom random(99);
        XKRandom twin(99);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(c.draw(random), c.formula(twin.nextUInt32())) << c.name << " draw " << i;
    }
}

TEST(Random, globalHelpersFollowTheirFormulas)
{
    struct Case {
        const char* name;
        double (*draw)();
        double (*formula)(uint32_t);
    };
    // Unlike the class draws, these float helpers compute in float on wordToFloat01's value, and
    // randomIntRange(0, 0xFFFFFFFF) gives the raw word.
    const Case cases[] = {
        {"randomFloatRange", [] { return double(randomFloatRange(-2.0f, 3.0f)); },
            [](uint32_t w) { return double(-2.0f + wordToFloat01(w) * (3.0f - -2.0f)); }},
        {"randomAngle", [] { return double(randomAngle()); },
            [](uint32_t w) { return double(wordToFloat01(w) * 6.2831855f); }},
        {"randomBool", [] { return double(randomBool()); },
            [](uint32_t w) { return double(wordToFloat01(w) < 0.5f); }},
        {"randomIntMod", [] { return double(randomIntMod(13)); }, [](uint32_t w) { return double(w % 13); }},
        {"randomIntUpTo", [] { return double(randomIntUpTo(4)); }, [](uint32_t w) { return double(w % 5); }},
        {"randomIntRange", [] { return double(randomIntRange(10, 20)); },
            [](uint32_t w) { return double(10 + w % 11); }},
        {"randomIntRangeFull", [] { return double(randomIntRange(0, 0xFFFFFFFFu)); },
            [](uint32_t w) { return double(w); }},
    };
    for (const Case& c : cases) {
        // seedRandom resets this thread's generator to the twin's seed for every case.
        seedRandom(5);
        XKRandom twin(5);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(c.draw(), c.formula(twin.nextUInt32())) << c.name << " draw " << i;
    }
}

TEST(Random, degenerateRangesGiveTheirOnlyValue)
{
    XKRandom random(7);
    seedRandom(7);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(random.intInRange(3, 3), 3);
        EXPECT_EQ(random.intInRange(-4, -4), -4);
        EXPECT_EQ(random.intUpTo(0), 0u);
        EXPECT_EQ(randomIntRange(3, 3), 3u);
        EXPECT_EQ(randomIntUpTo(0), 0u);
        // A modulus of 1 and ranges one value wide give that single value whatever the word.
        EXPECT_EQ(randomIntMod(1), 0u);
    }
}

TEST(Random, smallRangesReachEveryValue)
{
    XKRandom random(3);
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = random.intInRange(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        seen.insert(v);
    }
    // With this fixed seed, 2000 draws must reach all seven values from -3 to 3.
    EXPECT_EQ(seen.size(), 7u);
}

TEST(Random, modulusOfZeroAnswersZeroAndStillDraws)
{
    XKRandom random(11);
    XKRandom twin(11);
    // intMod(0) gives 0 yet still takes a word, so the twin draws once to stay in step.
    EXPECT_EQ(random.intMod(0), 0u);
    twin.nextUInt32();
    EXPECT_EQ(random.nextUInt32(), twin.nextUInt32());
}

TEST(Random, reseedingRestartsTheSequence)
{
    XKRandom random(2024);
    std::vector<uint32_t> first;
    // 700 draws cross the 624-word regeneration, so the reseed must also reset the position.
    for (int i = 0; i < 700; ++i)
        first.push_back(random.nextUInt32());
    random.seed(2024);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(random.nextUInt32(), first[i]) << i;
}

TEST(Random, stateStackUndoesDrawsSinceThePush)
{
    struct Case {
        int drawsBefore;
        int drawsInside; // crosses regenerations for the larger counts
    };
    // {0, 1} pushes before any draw, {623, 2} pushes one word before a regeneration, and the
    // larger counts regenerate inside the push.
    const Case cases[] = {{0, 1}, {10, 700}, {623, 2}, {1000, 1300}};
    for (const Case& c : cases) {
        XKRandom random(8);
        XKRandom twin(8);
        for (int i = 0; i < c.drawsBefore; ++i) {
            random.nextUInt32();
            twin.nextUInt32();
        }
        random.pushState();
        EXPECT_EQ(random.savedStateCount(), 1u);
        for (int i = 0; i < c.drawsInside; ++i)
            ASSERT_EQ(random.nextUInt32(), twin.nextUInt32());
        random.popState();
        EXPECT_EQ(random.savedStateCount(), 0u);
        // afterPush replays only the draws made before the push, giving the sequence the pop must
        // resume.
        XKRandom afterPush(8);
        for (int i = 0; i < c.drawsBefore; ++i)
            afterPush.nextUInt32();
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(random.nextUInt32(), afterPush.nextUInt32()) << c.drawsBefore << "/" << c.drawsInside;
    }
}

TEST(Random, nestedPushesAndReseedsUnwindInOrder)
{
    XKRandom random(1);
    // outer never draws, so after the pops random must be back at the fresh seed-1 state saved by
    // the first push.
    XKRandom outer(1);
    random.pushState();
    random.nextUInt32();
    random.pushState();
    random.seed(555); // a reseed inside a push is undone by the pop too
    random.nextUInt32();
    random.popState();
    random.popState();
    random.popState(); // empty stack: nothing happens
    EXPECT_EQ(random.savedStateCount(), 0u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(random.nextUInt32(), outer.nextUInt32());
}

TEST(Random, eachThreadDrawsItsOwnReproducibleSequence)
{
    // A thread that reseeds gets exactly that seed's sequence while another thread
    // draws at the same time, and the other thread's sequence is not disturbed.
    constexpr int kDraws = 20000;
    // The large count makes the two threads likely to draw at the same time.
    std::vector<uint32_t> workerDraws(kDraws);
    // The main thread seeds before starting the worker; the worker's own seedRandom must leave
    // this sequence alone.
    seedRandom(42);
    std::thread worker([&workerDraws] {
        seedRandom(4242);
        for (uint32_t& w : workerDraws)
            w = randomUInt32();
    });
    std::vector<uint32_t> mainDraws(kDraws);
    for (uint32_t& w : mainDraws)
        w = randomUInt32();
    worker.join();

    // Each thread's draws must equal a fresh XKRandom with that thread's seed.
    XKRandom mainTwin(42);
    XKRandom workerTwin(4242);
    for (int i = 0; i < kDraws; ++i) {
        ASSERT_EQ(mainDraws[i], mainTwin.nextUInt32()) << i;
        ASSERT_EQ(workerDraws[i], workerTwin.nextUInt32()) << i;
    }
}

TEST(Random, aNewThreadStartsFromSeedZero)
{
    uint32_t first = 0;
    // The worker never seeds, so its first draw shows the starting seed of a new thread's
    // generator.
    std::thread worker([&first] { first = randomUInt32(); });
    worker.join();
    XKRandom zero(0);
    EXPECT_EQ(first, zero.nextUInt32());
}

TEST(Random, seedFromClocksFoldsLowWordsLittleEndian)
{
    struct Case {
        int64_t counterSeconds, calendarSeconds;
        uint8_t bytes[4];
    };
    // The bytes are the low 32 bits of counterSeconds XOR calendarSeconds, lowest byte first: 1 ^
    // 2 = 3, and 0xFFFFFFFF ^ 0x0F0F0F0F = 0xF0F0F0F0. makeRandomSeedFrom must equal FNV-1a over
    // those four bytes.
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {1, 0x100000002LL, {3, 0, 0, 0}}, // only the low 32 bits of each count
        {0x12345678, 0, {0x78, 0x56, 0x34, 0x12}},
        {-1, 0x0F0F0F0F, {0xF0, 0xF0, 0xF0, 0xF0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeRandomSeedFrom(c.counterSeconds, c.calendarSeconds), fnv1a32(c.bytes, 4)) << c.counterSeconds;
}

TEST(Random, aFixedSeedReplacesTheClocksUntilReleased)
{
    for (const uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
        // A fixed seed holds until it is released, so the release below must follow these checks.
        fixRandomSeed(seed);
        EXPECT_EQ(makeRandomSeed(), seed);
        EXPECT_EQ(makeRandomSeed(), seed); // every call, not only the first
    }
    releaseRandomSeed();
    // The clocks again: the seed of the second read before or after the call.
    const auto clockSeed = [] {
        // Turns the performance counter into whole seconds and pairs it with calendar time, the
        // inputs makeRandomSeed is checked against.
        return makeRandomSeedFrom(getPerformanceCounter() / getPerformanceFrequency(), getCalendarTime());
    };
    // Reading the clocks on both sides of the call allows for a tick between the reads.
    const uint32_t before = clockSeed();
    const uint32_t seed = makeRandomSeed();
    const uint32_t after = clockSeed();
    EXPECT_TRUE(seed == before || seed == after);
}
