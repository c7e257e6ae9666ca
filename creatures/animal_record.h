// The scene-cache records of the animals. Every animal's record begins with the same
// 72-byte head (the 52-byte object head, then heading, spawn point, scale, colour
// table and palette row), which AAnimal writes and reads; each species continues at
// kAnimalRecordHeadSize with its own fields, through the writer and reader below.
// Records come from files in the user's folder: every field the reader gives back is
// checked, and a field that lies past the record, is not a number or is out of its
// range reads as the caller's default, with one error line naming class and field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

class ASceneStringTable;
struct AWorldPathCursor;

// Offsets of the head's own fields (little-endian).
constexpr uint32_t kAnimalRecordHeadSize = 72;     // bytes; species fields start here
constexpr size_t kAnimalRecordHeading = 52;        // f32 radians
constexpr size_t kAnimalRecordSpawnX = 56;         // f32
constexpr size_t kAnimalRecordSpawnY = 60;         // f32
constexpr size_t kAnimalRecordScale = 64;          // f32
constexpr size_t kAnimalRecordColorTable = 68;     // u16 string index of the colour table's name (0: none)
constexpr size_t kAnimalRecordPaletteRow = 70;     // u16

// The width of a string index in a record.
enum class ARecordIndexWidth : uint8_t { k16 = 2, k32 = 4 };

// Fills the fields of one record. The record is zeroed by AAnimal::serializeHead
// before the head is written, so a field left out stays 0.
class AAnimalRecordWriter {
public:
    AAnimalRecordWriter(std::span<uint8_t> record, ASceneStringTable& strings, const char* className);

    // A plain little-endian value. A field that does not fit the record is a
    // programmer's error: logged, nothing written.
    template <typename T>
    void write(size_t offset, T value)
    {
        static_assert(std::is_arithmetic_v<T>, "records hold plain numbers");
        if (fits(offset, sizeof(T), "value"))
            std::memcpy(m_record.data() + offset, &value, sizeof(T));
    }
    // The index of the text in the scene's string table. An index that does not fit
    // 16 bits is logged and written as 0 (no name).
    void writeName(size_t offset, const std::string& text, ARecordIndexWidth width);

private:
    bool fits(size_t offset, size_t width, const char* what) const;

    std::span<uint8_t> m_record;
    ASceneStringTable& m_strings;
    const char* m_className;
};

// Reads the fields of one record with a default for each.
class AAnimalRecordReader {
public:
    AAnimalRecordReader(std::span<const uint8_t> record, const ASceneStringTable& strings, const char* className);

    // The value at the offset when it lies in the record and in [lo, hi] (floats must
    // also be numbers); otherwise the fallback, logged.
    template <typename T>
    T read(size_t offset, T lo, T hi, T fallback, const char* field) const
    {
        static_assert(std::is_arithmetic_v<T>, "records hold plain numbers");
        T value{};
        if (!load(offset, sizeof(T), &value, field))
            return fallback;
        if (!(value >= lo && value <= hi)) {
            logOutOfRange(field);
            return fallback;
        }
        return value;
    }
    // A flag byte: true when it is not 0; false (logged) past the record.
    bool readFlag(size_t offset, const char* field) const;
    // The text named by the string index at the offset. The empty text for index 0,
    // and (logged) for an index past the table or a field past the record; with
    // resource, also (logged) for a name that would lead out of the data folder.
    const std::string& readName(size_t offset, ARecordIndexWidth width, bool resource, const char* field) const;

    const char* className() const { return m_className; }

private:
    bool load(size_t offset, size_t width, void* out, const char* field) const;
    void logOutOfRange(const char* field) const;

    std::span<const uint8_t> m_record;
    const ASceneStringTable& m_strings;
    const char* m_className;
};

// Where a path follower stands on its named path group: the group's name (u32 string
// index, "" off a path), the path's index and the node's (u16 each).
struct APathCursorFields {
    size_t name = 0;
    size_t path = 0;
    size_t node = 0;
};

// Writes the cursor's fields; off a path, both indices are 0.
void writePathCursor(AAnimalRecordWriter& out, const APathCursorFields& at, const AWorldPathCursor& cursor,
    const std::string& groupName);
// Reads the indices into a cursor whose group is already set, each bounded by the
// group's paths and the path's nodes (0, logged, when out of range).
void readPathCursorIndices(const AAnimalRecordReader& in, const APathCursorFields& at, AWorldPathCursor& cursor);
