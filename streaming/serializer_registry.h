// The serializer registry: for every saveable class id of the class table, the one
// writer and the one reader of its fixed-size records in the scene cache files, and
// the GOBL (object records) and LOGI (logic objects) chunks built on them. A
// process-wide service: the engine root creates it during start-up, before the
// loader thread starts; afterwards it is only read. The writers and readers keep no
// state between calls, so the registry may be used by any thread.
#pragma once

#include "core/service.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

class AGameObject;
class AGameObjectList;
class ASceneStringTable;
class AWorldSegment;
class DeflateWriter;
class InflateReader;

constexpr uint32_t kGoblFormatWord = 1;
constexpr uint32_t kMaxRecordsPerChunk = 1u << 20; // records of one GOBL chunk; more is a damaged file

// Fills one record from an object (head included); false when it cannot.
using ARecordWriteFn = bool (*)(const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings);
// Makes one object of the class from a record: the class's default constructor,
// class id and segment set, then restored. Null when the record is refused.
using ARecordReadFn = AGameObject* (*)(std::span<const uint8_t> record, const ASceneStringTable& strings,
    AWorldSegment* segment);

// The writer of one class id.
class ASceneSerializer {
public:
    ASceneSerializer(int32_t classId, uint32_t recordSize, ARecordWriteFn write);
    int32_t classId() const { return m_classId; }
    uint32_t recordSize() const { return m_recordSize; }
    // Fills the record (recordSize bytes) from the object.
    bool writeObject(const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings) const;

private:
    int32_t m_classId;
    uint32_t m_recordSize;
    ARecordWriteFn m_write;
};

// The reader of one class id.
class ASceneDeserializer {
public:
    ASceneDeserializer(int32_t classId, uint32_t recordSize, ARecordReadFn read);
    int32_t classId() const { return m_classId; }
    uint32_t recordSize() const { return m_recordSize; }
    // A new object from one record of recordSize bytes, or null. A record whose
    // stored flags say removed gives null without an object being made, so that
    // nothing of it reaches the segment; an object whose class marks it removed
    // while restoring is destroyed and gives null.
    AGameObject* createNext(std::span<const uint8_t> record, const ASceneStringTable& strings,
        AWorldSegment* segment) const;

private:
    int32_t m_classId;
    uint32_t m_recordSize;
    ARecordReadFn m_read;
};

class ASerializerRegistry : public XKService<ASerializerRegistry> {
public:
    // Fills both maps from the class table (registerSerializers).
    ASerializerRegistry();
    ~ASerializerRegistry();
    ASerializerRegistry(const ASerializerRegistry&) = delete;
    ASerializerRegistry& operator=(const ASerializerRegistry&) = delete;

    // The writer or reader of a class id; null when the id has none.
    const ASceneSerializer* findSerializer(uint32_t classId) const;
    const ASceneDeserializer* findDeserializer(uint32_t classId) const;
    size_t size() const { return m_serializers.size(); }

    // The process's registry, or one made on first use when the engine made none
    // (tools, tests).
    static const ASerializerRegistry& get();

private:
    void registerSerializers();

    std::map<uint32_t, std::unique_ptr<ASceneSerializer>> m_serializers;
    std::map<uint32_t, std::unique_ptr<ASceneDeserializer>> m_deserializers;
};

// Writes the STRI and GOBL chunks of one object list: saveable objects grouped by
// class id in ascending order, list order within a class. False when the stream
// failed.
bool writeObjectChunks(const ASerializerRegistry& registry, const AGameObjectList& list, DeflateWriter& stream);
// Reads one GOBL chunk (its tag already read) into the segment's lists. False when
// the chunk is refused (unknown class, wrong record size, too many records, a
// record whose reader refused the file) or a record cannot be read.
bool readObjectChunk(const ASerializerRegistry& registry, AWorldSegment& segment, const ASceneStringTable& strings,
    InflateReader& stream);
// Called by a class reader (from within readObjectChunk, on the reading thread)
// that meets a value only a damaged or crafted file holds, one the scene could not
// be built from within bounds: the record gives no object, and the chunk reader
// refuses the whole file with one line naming the file, the class and the reason.
void refuseSceneCacheFile(const char* reason);
// The LOGI chunks of the segment's serialisable logic objects, in list order.
bool writeLogicChunks(const AWorldSegment& segment, DeflateWriter& stream);
// One LOGI chunk (tag read): an action parser queued on the segment.
bool readLogicChunk(AWorldSegment& segment, InflateReader& stream);
