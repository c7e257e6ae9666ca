// ALogicObject: a piece of per-frame logic that lives in a world segment without a
// place or a body (action scripts and the death hole run as one). The segment keeps
// its logic objects in a list that owns them, updates them once per frame (frames
// with dt > 0 only), lets them prepare before it is written to the scene cache,
// writes those that are serialisable and deletes them when they are removed or the
// segment goes.
#pragma once

#include <cstdint>

class AWorldSegment;
class DeflateWriter;
class InflateReader;

// Logic class ids (ALogicObject::m_logicClassId); stored in scene caches, where
// only kLogicClassActionParser is read back.
constexpr int32_t kLogicClassNone = 0;
constexpr int32_t kLogicClassActionParser = 1;

class ALogicObject {
public:
    explicit ALogicObject(int32_t logicClassId = kLogicClassNone) : m_logicClassId(logicClassId) {}
    virtual ~ALogicObject() = default;
    ALogicObject(const ALogicObject&) = delete;
    ALogicObject& operator=(const ALogicObject&) = delete;

    // dt in seconds; only called in frames with dt > 0.
    virtual void update(float /*dt*/) {}
    // Whether the scene cache writes the object.
    virtual bool isSerializable() const { return false; }
    // Called on every logic object just before the segment is written to the scene
    // cache.
    virtual void prepareForSave() {}
    // Writes the object's own part of its chunk; false when the stream failed.
    virtual bool serialize(DeflateWriter& /*writer*/) const { return true; }
    // Reads what serialize wrote; false when the stream failed or the data is not
    // usable.
    virtual bool deserialize(InflateReader& /*reader*/) { return true; }

    // The segment's call before caching, under its earlier name.
    void preSave() { prepareForSave(); }

    AWorldSegment* m_segment = nullptr; // owner: set when the segment takes the object out of its add queue
    int32_t m_logicClassId = kLogicClassNone;
};
