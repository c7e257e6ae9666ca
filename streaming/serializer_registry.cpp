// The serializer registry and the object and logic chunks (see serializer_registry.h).
// The writers and readers are generated from the class table: a class that has
// serialize(record, strings) and deserialize(record, strings) of its own (or of a
// base class) fills and restores its whole record; a class without them keeps only
// the common head, the rest of its record written as zeros.
#include "streaming/serializer_registry.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "objects/action_parser.h"
#include "objects/entrance.h"
#include "objects/game_object.h"
#include "objects/logic_object.h"
#include "objects/object_classes.h"
#include "objects/object_factory.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include "creatures/avatar_boss.h"
#include "creatures/bee_swarm.h"
#include "creatures/bird.h"
#include "creatures/cat.h"
#include "creatures/deer.h"
#include "creatures/fish.h"
#include "creatures/rabbit.h"
#include "creatures/rabbit_boss.h"
#include "creatures/rhetor.h"
#include "creatures/sheep.h"
#include "creatures/snake.h"
#include "creatures/snake_spit.h"
#include "creatures/turtle.h"
#include "creatures/wolf.h"
#include "creatures/wolf_boss.h"
#include "creatures/wolf_moon.h"
#include "objects/cell_blocker.h"
#include "objects/object_blocker.h"
#include "objects/object_move_z.h"
#include "objects/object_toggle.h"
#include "objects/one_way_slope.h"
#include "objects/particle_line.h"
#include "objects/slope_blocker.h"
#include "objects/slope_bottom.h"
#include "objects/trigger_point.h"
#include "patterns/complex_pattern.h"
#include "patterns/cp_object.h"
#include "patterns/pattern_birds.h"
#include "patterns/pattern_birds_node.h"
#include "patterns/pattern_destroy.h"
#include "patterns/pattern_stones.h"
#include "patterns/pattern_water.h"
#include "scenery/automaton.h"
#include "scenery/bush.h"
#include "scenery/bush_jump.h"
#include "scenery/bush_sparse.h"
#include "scenery/bush_teleport.h"
#include "scenery/change_object.h"
#include "scenery/coll_cluster.h"
#include "scenery/collectable.h"
#include "scenery/gate.h"
#include "scenery/grass.h"
#include "scenery/ground_object.h"
#include "scenery/ormbunke.h"
#include "scenery/ormbunke_jump.h"
#include "scenery/ormbunke_pattern.h"
#include "scenery/patch.h"
#include "scenery/pyramid3d.h"
#include "scenery/rock.h"
#include "scenery/rock_jump.h"
#include "scenery/rock_square.h"
#include "scenery/sphere3d.h"
#include "scenery/sphere_bucky3d.h"
#include "scenery/stone.h"
#include "scenery/stone_pattern.h"
#include "scenery/sub_entrance.h"
#include "scenery/tree.h"
#include "scenery/tree2.h"
#include "scenery/tree2_danger.h"
#include "scenery/water_lily.h"
#include "scenery/water_lily_flower.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Class ids without a writer that are passed over without a message.
constexpr int32_t kSilentlySkipped[] = {1300, 1301, 2013, 4001, 5002};

// Why a class reader refused the file it reads, on the thread that reads it; null
// while nothing is refused. Set through refuseSceneCacheFile, taken by readObjectChunk.
thread_local const char* t_fileRefusal = nullptr;

// Zeroes the whole record first, so every byte past the common head reaches the file as zero. It
// then writes the body and the base part, and both must succeed. Because of the `&&`, the base
// part is not written when the body fails.
bool writeHeadOnly(const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings)
{
    std::fill(record.begin(), record.end(), uint8_t{0});
    return object.serializeBody(record) && object.serializeBase(record, strings);
}

// The `requires` test is decided at compile time. The typed path exists only when a const `T` can
// call `serialize(record, strings)`, whether its own or inherited. At run time an object that is
// not actually a `T` (the `dynamic_cast` gives null) still falls back to the head-only record.
template <class T>
bool writeRecordOf(const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings)
{
    const T* typed = dynamic_cast<const T*>(&object);
    if constexpr (requires(const T& t) { t.serialize(record, strings); }) {
        if (typed != nullptr) {
            // The record is cleared before `serialize`. A record whose write failed leaves its
            // slot to the next object, and the clear keeps the failed attempt's bytes out of that
            // object's record.
            std::fill(record.begin(), record.end(), uint8_t{0});
            return typed->serialize(record, strings);
        }
    }
    return writeHeadOnly(object, record, strings);
}

} // namespace

// [SECTION] writers and readers

ASceneSerializer::ASceneSerializer(int32_t classId, uint32_t recordSize, ARecordWriteFn write)
    : m_classId(classId)
    , m_recordSize(recordSize)
    , m_write(write)
{
}

// The record must be exactly `m_recordSize` bytes. A span of any other size is refused before the
// class writer runs, and `writeObjectChunks` counts that as a failed record.
bool ASceneSerializer::writeObject(const AGameObject& object, std::span<uint8_t> record,
    ASceneStringTable& strings) const
{
    if (record.size() != m_recordSize) {
        logError("Overflow in writeObject()!\n");
        return false;
    }
    return m_write(object, record, strings);
}

ASceneDeserializer::ASceneDeserializer(int32_t classId, uint32_t recordSize, ARecordReadFn read)
    : m_classId(classId)
    , m_recordSize(recordSize)
    , m_read(read)
{
}

AGameObject* ASceneDeserializer::createNext(std::span<const uint8_t> record, const ASceneStringTable& strings,
    AWorldSegment* segment) const
{
    if (record.size() != m_recordSize)
        return nullptr;
    // An object that was queued for removal when the scene was written is dropped
    // before its class reads it: restoring alone changes the scene (a stones figure
    // stamps its ground and makes its clearers, a complex figure repaints ground).
    uint32_t storedFlags = 0;
    // The stored flags are the last four bytes of the common body, at offset
    // `kObjectRecordBodySize - 4`. `memcpy` reads them without needing alignment. This relies on
    // every registered record size reaching at least the body size.
    std::memcpy(&storedFlags, record.data() + kObjectRecordBodySize - sizeof(storedFlags), sizeof(storedFlags));
    if ((storedFlags & kObjectFlagRemoved) != 0)
        return nullptr;
    AGameObject* object = m_read(record, strings, segment);
    if (object == nullptr)
        return nullptr;
    // The id is set after the class reader, so the object carries the id it was registered under,
    // whatever the factory or the reader put there.
    object->m_classId = m_classId;
    // A class may mark what it read as removed itself (a wolf of a hunt that is over).
    if ((object->m_flags & kObjectFlagRemoved) != 0) {
        // With a segment, the segment disposes of the object it was given through `setSegment`.
        // Without one, it is deleted here.
        if (segment != nullptr)
            segment->discardUnplacedObject(object);
        else
            delete object;
        return nullptr;
    }
    return object;
}

// [SECTION] registry

namespace {

// The entrance is not in the class table, so its record size comes from its own constant and it is
// registered separately after the table.
constexpr uint32_t kEntranceRecord = kEntranceRecordSize; // entrances are not made by the factory

template <class T, int32_t Id>
AGameObject* makeObject()
{
    // Entrances are built directly. Every other class comes from the factory by class id, which
    // may return a different type, so callers check it with `dynamic_cast`.
    if constexpr (std::is_same_v<T, AEntrance>)
        return new AEntrance();
    else
        return constructGameObject(Id);
}

template <class T>
bool writeOf(const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings)
{
    return writeRecordOf<T>(object, record, strings);
}

// Builds the object, rejects one of the wrong type, and sets the segment before restoring so that
// the class reader can already use it. As on the writing side, a class's own `deserialize` is
// chosen at compile time; otherwise the body is read, then the base part.
template <class T, int32_t Id>
AGameObject* readOf(std::span<const uint8_t> record, const ASceneStringTable& strings, AWorldSegment* segment)
{
    AGameObject* made = makeObject<T, Id>();
    T* typed = dynamic_cast<T*>(made);
    if (typed == nullptr) {
        delete made;
        return nullptr;
    }
    typed->setSegment(segment);
    bool restored = false;
    if constexpr (requires(T& t) { t.deserialize(record, strings); })
        restored = typed->deserialize(record, strings);
    else
        restored = typed->deserializeBody(record) && typed->deserializeBase(record, strings);
    // A refused record never reaches the segment's lists. It is handed back to the segment when
    // there is one, and deleted otherwise.
    if (!restored) {
        if (segment != nullptr)
            segment->discardUnplacedObject(typed);
        else
            delete typed;
        return nullptr;
    }
    return typed;
}

} // namespace

ASerializerRegistry::ASerializerRegistry()
{
    registerSerializers();
}

ASerializerRegistry::~ASerializerRegistry() = default;

void ASerializerRegistry::registerSerializers()
{
    // Both maps are filled once; a second call leaves them as they are.
    if (!m_serializers.empty())
        return;
    const auto add = [this](int32_t classId, uint32_t recordSize, ARecordWriteFn write, ARecordReadFn read) {
        // Classes whose record size is `kNoSaveRecord` get neither a writer nor a reader. Their
        // objects therefore meet the missing-writer branch of `writeObjectChunks`.
        if (recordSize == kNoSaveRecord)
            return;
        const auto key = static_cast<uint32_t>(classId);
        // Keys are the class id cast to unsigned, as `findSerializer` and `findDeserializer` take
        // them. Writer and reader are always added together, so both maps hold the same keys.
        m_serializers[key] = std::make_unique<ASceneSerializer>(classId, recordSize, write);
        m_deserializers[key] = std::make_unique<ASceneDeserializer>(classId, recordSize, read);
    };
// The class table expands this macro once per class row. Only the class name, the id and the
// record size are used.
#define VELDRUNE_REGISTER_CLASS(className, classId, typeId, recordSize, header)                          \
    add(classId, recordSize, &writeOf<className>, &readOf<className, classId>);
    VELDRUNE_OBJECT_CLASSES(VELDRUNE_REGISTER_CLASS)
#undef VELDRUNE_REGISTER_CLASS
    add(kClassIdAEntrance, kEntranceRecord, &writeOf<AEntrance>, &readOf<AEntrance, kClassIdAEntrance>);
}

const ASceneSerializer* ASerializerRegistry::findSerializer(uint32_t classId) const
{
    const auto it = m_serializers.find(classId);
    return it == m_serializers.end() ? nullptr : it->second.get();
}

const ASceneDeserializer* ASerializerRegistry::findDeserializer(uint32_t classId) const
{
    const auto it = m_deserializers.find(classId);
    return it == m_deserializers.end() ? nullptr : it->second.get();
}

const ASerializerRegistry& ASerializerRegistry::get()
{
    // Uses the instance the service base holds. Otherwise a function-local static is built on
    // first call, which C++ initialises once even when several threads reach it.
    if (const ASerializerRegistry* registry = instance())
        return *registry;
    static const ASerializerRegistry fallback;
    return fallback;
}

// [SECTION] object chunks

bool writeObjectChunks(const ASerializerRegistry& registry, const AGameObjectList& list, DeflateWriter& stream)
{
    // Saveable objects by class id, list order kept within a class.
    std::map<int32_t, std::vector<const AGameObject*>> byClass;
    // `byClass` is a `std::map`, so classes come out in ascending id order. `push_back` keeps list
    // order within a class.
    for (const AGameObject* object : list.objects()) {
        if (object == nullptr || (object->m_flags & kObjectFlagNotSaved) != 0)
            continue;
        byClass[object->m_classId].push_back(object);
    }
    std::vector<uint8_t> block;
    for (const auto& [classId, objects] : byClass) {
        const ASceneSerializer* writer = registry.findSerializer(static_cast<uint32_t>(classId));
        // Ids in `kSilentlySkipped` are dropped quietly; any other id without a writer is logged
        // and its objects are not saved. `objects` is never empty here, so `front()` is valid for
        // the extra line printed for id 0.
        if (writer == nullptr) {
            if (std::find(std::begin(kSilentlySkipped), std::end(kSilentlySkipped), classId)
                != std::end(kSilentlySkipped))
                continue;
            logError("No serializer for classId %d, ignoring!\n", classId);
            if (classId == 0)
                logError("No serializer, classid==0: %d, %d\n", objects.front()->m_typeId, objects.front()->m_agot);
            continue;
        }
        const uint32_t size = writer->recordSize();
        // Each class has its own string table. It goes out as a STRI chunk tagged with the class
        // id just before that class's GOBL chunk, so the reader has the strings before the records
        // that refer to them.
        ASceneStringTable strings;
        // One zeroed block holds every record of the class. For example, three objects with
        // 64-byte records give a 192-byte block.
        block.assign(static_cast<size_t>(size) * objects.size(), 0);
        uint32_t count = 0;
        for (const AGameObject* object : objects) {
            // The slot is indexed by `count`, not by the loop position, so records stay packed.
            // For objects A, B and C of 64 bytes where B fails, A lands at offset 0 and C at
            // offset 64. The count is then 2 and 128 bytes are compressed.
            const std::span<uint8_t> record(block.data() + static_cast<size_t>(count) * size, size);
            if (writer->writeObject(*object, record, strings))
                ++count;
            else
                logError("Failed to write record of classId %d\n", classId);
        }
        if (!writeStringChunk(strings, static_cast<uint32_t>(classId), stream))
            return false;
        // The header is the tag, then class id, format word, count and record size.
        // `readObjectChunk` reads these four values in the same order after the tag.
        stream.compressBuffer("GOBL", 4);
        stream.writeValue(static_cast<uint32_t>(classId));
        stream.writeValue(kGoblFormatWord);
        stream.writeValue(count);
        stream.writeValue(size);
        if (stream.hasFailed())
            return false;
        // Only the `count` filled slots are written; unused slots at the end of the block are
        // dropped.
        stream.compressBuffer(block.data(), static_cast<size_t>(count) * size);
        if (stream.hasFailed())
            return false;
    }
    return true;
}

bool readObjectChunk(const ASerializerRegistry& registry, AWorldSegment& segment, const ASceneStringTable& strings,
    InflateReader& stream)
{
    uint32_t classId = 0;
    uint32_t format = 0;
    uint32_t count = 0;
    uint32_t size = 0;
    // A stream that ends inside the header refuses the chunk before any object is made.
    if (!stream.readValue(classId) || !stream.readValue(format) || !stream.readValue(count)
        || !stream.readValue(size))
        return false;
    const ASceneDeserializer* reader = registry.findDeserializer(classId);
    if (reader == nullptr) {
        logError("No deserializer for classId %d. Abort Abort Abort!\n", static_cast<int32_t>(classId));
        return false;
    }
    // A record of another size than the class's would be read past its buffer or
    // misread: the chunk, and with it the file, is refused.
    if (size != reader->recordSize() || count > kMaxRecordsPerChunk) {
        logError("Damaged object chunk: classId %d, %u records of %u bytes\n", static_cast<int32_t>(classId), count,
            size);
        return false;
    }
    // One buffer of exactly `size` bytes is reused for every record, and each `decompress` fills
    // it completely.
    std::vector<uint8_t> record(size);
    // Cleared before the first record so that a refusal left over from earlier work on this thread
    // cannot refuse this chunk.
    t_fileRefusal = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!stream.decompress(record.data(), record.size()))
            return false;
        AGameObject* object = reader->createNext(record, strings, &segment);
        // `std::exchange` takes the reason and clears it in one step. The next record or chunk
        // therefore starts with no refusal.
        if (const char* refusal = std::exchange(t_fileRefusal, nullptr)) {
            logError("Damaged object chunk in %s: classId %d, %s\n",
                stream.sourceName().empty() ? "a scene cache" : stream.sourceName().c_str(),
                static_cast<int32_t>(classId), refusal);
            // A reader may have built an object before refusing the file; it is discarded before
            // the whole read fails.
            if (object != nullptr)
                segment.discardUnplacedObject(object);
            return false;
        }
        if (object == nullptr)
            continue;
        // Entrances are kept in their own list and in the quad tree rather than passing through
        // `addObject`. They are retained and given the segment by hand.
        if (classId == static_cast<uint32_t>(kClassIdAEntrance)) {
            segment.m_entrances.append(object);
            object->retain();
            object->setSegment(&segment);
            segment.m_quadTree.insertObject(object);
        } else if (object->m_agot == kAgotStatic || object->m_agot == kAgotDynamic) {
            segment.addObject(object, true);
        } else {
            logError("AGOT not defined, object ignored.\n");
            segment.discardUnplacedObject(object);
        }
    }
    return true;
}

void refuseSceneCacheFile(const char* reason)
{
    // A null reason is replaced by a default text, so the chunk reader always has something to
    // print. The reason is thread-local, so only a reader on the thread reading the chunk can
    // refuse it.
    t_fileRefusal = reason != nullptr ? reason : "a record the game does not write";
}

// [SECTION] logic chunks

bool writeLogicChunks(const AWorldSegment& segment, DeflateWriter& stream)
{
    const ALogicObjectList& list = segment.getLogicObjects();
    for (size_t i = 0; i < list.size(); ++i) {
        const ALogicObject* object = list[i];
        // Null entries and logic objects that say they are not serialisable are skipped, and they
        // leave no tag in the stream.
        if (object == nullptr || !object->isSerializable())
            continue;
        // Each logic object has its own LOGI tag and logic class id, followed by whatever its own
        // `serialize` writes.
        stream.compressBuffer("LOGI", 4);
        stream.writeValue(static_cast<uint32_t>(object->m_logicClassId));
        if (!object->serialize(stream) || stream.hasFailed())
            return false;
    }
    // For an empty list this returns the stream's earlier state, so a failure from before still
    // reaches the caller.
    return !stream.hasFailed();
}

bool readLogicChunk(AWorldSegment& segment, InflateReader& stream)
{
    uint32_t logicClassId = 0;
    if (!stream.readValue(logicClassId))
        return false;
    // Only the action parser is read back; any other logic class id refuses the chunk, because its
    // data length is unknown.
    if (logicClassId != static_cast<uint32_t>(kLogicClassActionParser)) {
        logError("Invalid class id for game logic object: %d\n", static_cast<int32_t>(logicClassId));
        return false;
    }
    // The `unique_ptr` frees the parser when restoring fails. Ownership passes to the segment only
    // on success.
    auto parser = std::make_unique<AActionParser>();
    if (!parser->deserialize(stream) || stream.hasFailed())
        return false;
    segment.addLogicObject(parser.release());
    return true;
}
