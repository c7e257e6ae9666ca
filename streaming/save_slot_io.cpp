// Bounded reads, name checks and in-memory compression (see save_slot_io.h).
#include "streaming/save_slot_io.h"

#include <sstream>

bool readBoundedString(InflateReader& reader, std::string& text, uint32_t maxBytes)
{
    // The length is checked before resize, so a damaged length cannot make a huge allocation: with
    // maxBytes 4096, a length of 5000 is refused.
    uint32_t length = 0;
    if (!reader.readValue(length) || length > maxBytes)
        return false;
    text.resize(length);
    return reader.decompress(text.data(), length);
}

AKeyRead readEntryKey(InflateReader& reader, std::string& key)
{
    uint8_t first = 0;
    // The first byte is read alone: if the stream is already over here, the file ended cleanly; if
    // not, the data is damaged.
    if (!reader.readValue(first))
        return reader.isFinished() ? AKeyRead::end : AKeyRead::failed;
    uint8_t rest[3] = {};
    if (!reader.decompress(rest, sizeof(rest)))
        return AKeyRead::failed;
    // The four bytes form a little-endian length: 05 00 00 00 gives 5.
    const uint32_t length = first | (uint32_t(rest[0]) << 8) | (uint32_t(rest[1]) << 16) | (uint32_t(rest[2]) << 24);
    if (length > kSaveNameMaxBytes)
        return AKeyRead::failed;
    key.resize(length);
    return reader.decompress(key.data(), length) ? AKeyRead::key : AKeyRead::failed;
}

namespace {

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

// One component of a zone or scene name, without the length limit of the whole.
bool isSafeComponent(const std::string& text, size_t begin, size_t end)
{
    if (end <= begin)
        return false;
    const size_t length = end - begin;
    // "." and ".." are refused so a component cannot name the current or parent folder once the
    // name is joined into a path.
    if ((length == 1 && text[begin] == '.') || (length == 2 && text[begin] == '.' && text[begin + 1] == '.'))
        return false;
    for (size_t i = begin; i < end; ++i) {
        if (!isNameByte(text[i]))
            return false;
    }
    return true;
}

} // namespace

bool isSafeZoneName(const std::string& name)
{
    return name.size() <= kSaveNameMaxBytes && isSafeComponent(name, 0, name.size());
}

bool isSafeSceneName(const std::string& name)
{
    if (name.empty() || name.size() > kSaveNameMaxBytes)
        return false;
    size_t begin = 0;
    // Each "/"-separated component is checked in turn. "a//b" or a trailing "/" yields an empty
    // component, and the name is refused.
    for (;;) {
        const size_t slash = name.find('/', begin);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        if (!isSafeComponent(name, begin, end))
            return false;
        if (slash == std::string::npos)
            return true;
        begin = slash + 1;
    }
}

bool compressToMemory(const std::string& sourceName, const std::function<bool(DeflateWriter&)>& fill,
                      std::string& bytes)
{
    std::ostringstream out(std::ios::binary);
    {
        DeflateWriter writer(out, sourceName);
        // bytes is assigned only at the end, so on any failure the caller's bytes are left
        // unchanged.
        if (!fill(writer))
            return false;
        // finish runs before the failure check so that errors from flushing the final data are
        // also caught.
        writer.finish();
        if (writer.hasFailed() || !out)
            return false;
    }
    bytes = std::move(out).str();
    return true;
}
