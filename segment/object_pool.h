// Object pools: which kinds of scenery fill a stretch of a scene. A pool file
// (".opl") holds three named segments of pool lines ("node", "noise", "path"); a
// settings file (".ops") holds the numbers that steer how a ground cell is filled.
// The segment set-up clones a cached pool, resolves the clone's random lists with the
// segment's generator and hands it to the cells; the cell fills, the pattern code and
// the ground patches create their objects through the operations here.
//
// Both readers take text that comes from data files: counts and nesting are bounded
// before anything is allocated, and a value that does not read logs one line and
// keeps its default.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AGameObject;
class AWorldSegment;
class XKRandom;

constexpr const char* kObjectPoolFolder = "data/world/objectpools/";
constexpr const char* kObjectPoolExtension = ".opl";
constexpr const char* kObjectSettingsExtension = ".ops";
constexpr int32_t kPoolListMaxDepth = 16;       // nesting of "[" lists; deeper lines read as empty
constexpr int32_t kPoolScatterTries = 100;      // failed tries in a row before scattering gives up
constexpr float kPoolScatterOverlap = 0.8f;     // apart factor of scattered objects

// One line of a pool segment: a single name, a name list (":a,b") or a random list
// ("[n;child;child...]") that keeps n of its children once it is resolved.
struct AObjectPoolItem {
    std::vector<std::string> m_names;
    bool m_isRandomList = false;
    int32_t m_pickCount = 0;
    std::vector<AObjectPoolItem> m_children;

    // Reads one entry line (whitespace anywhere in it is ignored). `source` names
    // the file in the one error line of a malformed pick count.
    static AObjectPoolItem parse(const std::string& line, const std::string& source = std::string());
};

// Turns a random list into a plain item: its names become those of pickCount
// distinct children (all when there are fewer), drawn one by one from the
// generator, each child resolved first. Nothing for a plain item.
void resolveRandomList(AObjectPoolItem& item, XKRandom& random);

struct AObjectPoolSegment {
    AObjectPoolSegment() = default;
    AObjectPoolSegment(std::string name, const std::vector<std::string>& lines,
        const std::string& source = std::string());

    std::string m_name;
    std::vector<AObjectPoolItem> m_items;
};

// References into a pool's items; may hold an item more than once. Must not
// outlive the pool.
using APoolCandidates = std::vector<const AObjectPoolItem*>;

class APlacedObjectList;

class AObjectPool {
public:
    AObjectPool() = default;
    AObjectPool(const AObjectPool&) = delete;
    AObjectPool& operator=(const AObjectPool&) = delete;

    // Reads makeDataPath(path); an unreadable file reads as empty. Every missing
    // segment logs "Object pool config error, need a '<name>' segment." and is kept
    // empty. Afterwards none of the three segments is null.
    void loadFile(const std::string& path);
    // The same over text already in memory; `source` names it in messages.
    void loadFromMemory(const std::string& text, const std::string& source);
    // A deep copy of the three segments.
    std::unique_ptr<AObjectPool> clone() const;
    // resolveRandomList on every item of node, noise and path, in that order.
    void resolveRandomLists(XKRandom& random);

    // One object of a random candidate (two words of the segment's generator: the
    // item, then the name), created at the position and not yet added. Candidates
    // without names are never used: the draw moves on to the next candidate that
    // has names. Null, logged with the segment's level-file name, when the list is
    // empty or holds no names; null when the factory makes nothing.
    static AGameObject* createRandomObject(const APoolCandidates& candidates, glm::vec2 position,
        AWorldSegment& segment, const AObjectPoolItem** outItem = nullptr, int32_t* outIndex = nullptr);
    // Scatters objects of one descriptor around the centre (global generator) until
    // the list is full or kPoolScatterTries tries in a row failed; every kept object
    // is appended and added to the segment at once.
    static void scatterObjects(APlacedObjectList& list, AWorldSegment& segment, const std::string& name,
        glm::vec2 centre, float radius);

    const AObjectPoolSegment* node() const { return m_node.get(); }
    const AObjectPoolSegment* noise() const { return m_noise.get(); }
    const AObjectPoolSegment* path() const { return m_path.get(); }

private:
    std::unique_ptr<AObjectPoolSegment> m_node;
    std::unique_ptr<AObjectPoolSegment> m_noise;
    std::unique_ptr<AObjectPoolSegment> m_path;
};

// The numbers of a settings file; a new object holds the defaults. Percents are
// 0..100, factors plain numbers, step distances in collision radii.
struct AObjectPoolSettings {
    float step0NoiseRand = 20.0f;
    float step0EmptyRand = 30.0f;
    int32_t nrObjectTypesMin = 3;
    int32_t nrObjectTypesMax = 5;
    float maxRadiusFactor = 1.0f;
    float step1Rand = 20.0f;
    int32_t step2RandMin = 1;
    int32_t step2RandMax = 7;
    int32_t step3RandMin = 0;
    int32_t step3RandMax = 5;
    int32_t step4RandMin = 0;
    int32_t step4RandMax = 2;
    float step3SameRand = 30.0f;
    float step3SizeRand = 30.0f;
    float step4SameRand = 60.0f;
    float step4SizeRand = 60.0f;
    int32_t noiseLargeNrMin = 0;
    int32_t noiseLargeNrMax = 2;
    int32_t noiseObjectTypesMin = 1;
    int32_t noiseObjectTypesMax = 1;
    float noiseSizeFactorMin = 0.3f;
    float noiseSizeFactorMax = 0.6f;
    int32_t noiseSpread = 2;
    float noiseOverlap = 0.6f;
    float noiseStepDistMin = 2.0f;
    float noiseStepDistMax = 10.0f;
    float pathNoiseRand = 60.0f;
    float pathAreaFactor = 0.02f;
    int32_t pathNoiseSpread = 8;

    // Sets the keys that are present; a missing file is no error (the defaults
    // stay). A value that does not read logs one line and keeps its default; one
    // outside what its key means (a percent in 0..100, a count in 0..256, a factor
    // of a few) is taken, with one line naming the file and the key.
    void loadFile(const std::string& path);
    void loadFromMemory(const std::string& text, const std::string& source);
};

// The bounded list of the objects one placement run kept, with the spacing test.
class APlacedObjectList {
public:
    explicit APlacedObjectList(int32_t capacity);

    bool isFull() const { return m_count >= m_capacity; }
    int32_t getCount() const { return m_count; }
    int32_t getCapacity() const { return m_capacity; }
    AGameObject* at(int32_t index) const { return m_objects[static_cast<size_t>(index)]; }

    // Whether the object keeps its distance to every listed object: the squared
    // distance of the body centres (x, y) exceeds ((radius_i + radius) x factor)^2.
    bool isApart(const AGameObject& object, float factor) const;
    // Appends when there is room; false when full.
    bool append(AGameObject* object);
    // isApart, then append; false (nothing appended) when it fails or the list is full.
    bool addIfApart(AGameObject* object, float factor);
    // Forgets the object appended last (one the segment refused and that is gone).
    void removeLast();

private:
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    std::vector<AGameObject*> m_objects; // not owned: the segment holds them once added
};

// Hands an object to the segment; an object the segment refuses (an undefined
// object list), or a creature that would attack the avatar where it arrives
// (threatensStartPoint), is deleted, since nobody else holds it. False when refused.
bool addPlacedObject(AWorldSegment& segment, AGameObject* object, bool immediate);
// Creates an object of the named descriptor at the position (not added); null when
// there is no factory or the factory makes nothing.
AGameObject* createPoolObject(const std::string& name, glm::vec2 position, AWorldSegment& segment,
    const std::string& instanceName = std::string());
