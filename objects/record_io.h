// Little-endian fields of the scene-cache records that the logic objects write
// after their common record head: plain copies (the game runs on little-endian
// machines only), bounds checked by the caller's size test, and the strings that a
// record names by their index in the scene's string table.
#pragma once

#include "core/log.h"
#include "streaming/scene_string_table.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace recordio {

template <typename T>
void store(std::span<uint8_t> record, size_t offset, T value)
{
    static_assert(std::is_trivially_copyable_v<T>, "records hold plain values");
    std::memcpy(record.data() + offset, &value, sizeof(T));
}

template <typename T>
T load(std::span<const uint8_t> record, size_t offset)
{
    static_assert(std::is_trivially_copyable_v<T>, "records hold plain values");
    T value;
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

// Zero bytes in [offset, offset + count): padding and unused fields, so that a file
// never carries stale memory.
inline void clear(std::span<uint8_t> record, size_t offset, size_t count)
{
    std::memset(record.data() + offset, 0, count);
}

// The string at the index, or null (logged with the class's name) when the index
// lies past the table.
inline const std::string* loadString(std::span<const uint8_t> record, size_t offset,
    const ASceneStringTable& strings, const char* className)
{
    const uint32_t index = load<uint32_t>(record, offset);
    const std::string* text = strings.getString(index);
    if (text == nullptr)
        logError("%s record names string %u, which is not in the scene's string table, record skipped.\n", className,
            index);
    return text;
}

// False, logged with the class's name, when the record is shorter than the class's size.
inline bool checkSize(size_t size, size_t expected, const char* className)
{
    if (size >= expected)
        return true;
    logError("%s record of %zu bytes is shorter than %zu, record skipped.\n", className, size, expected);
    return false;
}

} // namespace recordio
