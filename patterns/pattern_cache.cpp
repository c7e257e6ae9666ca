// The pattern cache: one ".pat" file per pattern set with the set's memory of a game
// (see pattern_set.h). The file is one zlib stream: version 1, "header", the set's
// name, then the three maps, each after its own section name and count, in key
// order: "used_patterns" (key, then the choice as a "pattern_layout" record naming
// its layout by group and file), "pattern_group_map" (key, group name) and
// "action_object_map" (key, value). Strings are a 32-bit byte count and the bytes,
// numbers little-endian.
//
// The reader takes the file as outside input: every count and string length is
// checked against its bound before anything is allocated for it, and every value a
// pattern would lay itself out with must be one a choice could have made. A file is
// taken whole or not at all: a refused one leaves the set as a new game finds it.
#include "patterns/pattern_set.h"

#include "core/atomic_file.h"
#include "core/deflate_writer.h"
#include "core/file_origin.h"
#include "core/file_system.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <sstream>

namespace {

constexpr const char* kLayoutTag = "pattern_layout";
constexpr int32_t kMaxRandomValue = 100;
constexpr int32_t kMaxBlockerMode = 3;
constexpr float kMaxChoiceScale = 16.0f; // far above what a choice draws

void writeRef(DeflateWriter& writer, const APatternLayoutRef& ref)
{
    writer.writeString(kLayoutTag);
    writer.writeString(ref.layout != nullptr ? ref.layout->m_groupName : std::string());
    writer.writeString(ref.layout != nullptr ? ref.layout->m_fileName : std::string());
    writer.writeValue(std::bit_cast<uint32_t>(ref.angle));
    writer.writeValue(std::bit_cast<uint32_t>(ref.scale));
    writer.writeValue(ref.randomValue);
    writer.writeValue(ref.blockerMode);
    for (const bool flag : {ref.regularPool, ref.keepRandomState, ref.snapToPath, ref.decorated})
        writer.writeValue(static_cast<uint32_t>(flag ? 1 : 0));
}

// A string whose byte count is checked before its bytes are read.
bool readName(InflateReader& reader, std::string& text)
{
    text.clear();
    uint32_t length = 0;
    if (!reader.readValue(length) || length > kMaxPatternCacheNameBytes)
        return false;
    text.resize(length);
    return reader.decompress(text.data(), length);
}

// The cache's own wording for a failure, with the file it came from.
void logCacheError(const char* what, const std::string& sourceName)
{
    logError("%s (%s)\n", what, sourceName.c_str());
}

bool isSoundChoice(const APatternLayoutRef& ref)
{
    return std::isfinite(ref.angle) && std::fabs(ref.angle) <= 8.0f && std::isfinite(ref.scale) && ref.scale > 0.0f
        && ref.scale <= kMaxChoiceScale && ref.randomValue >= 0 && ref.randomValue <= kMaxRandomValue
        && ref.blockerMode >= 0 && ref.blockerMode <= kMaxBlockerMode;
}

} // namespace

bool APatternSet::writeCacheToBytes(std::string& bytes) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::ostringstream stream(std::ios::binary);
    DeflateWriter writer(stream, m_nameId + kPatternCacheExtension);
    if (writer.hasFailed()) {
        logError("deflateInit failed while compressing.\n");
        return false;
    }
    writer.writeValue(kPatternCacheVersion);
    writer.writeString("header");
    writer.writeString(m_nameId);
    writer.writeString("used_patterns");
    writer.writeValue(static_cast<uint32_t>(m_usedPatterns.size()));
    for (const auto& [key, ref] : m_usedPatterns) {
        writer.writeString(key);
        writeRef(writer, ref);
    }
    writer.writeString("pattern_group_map");
    writer.writeValue(static_cast<uint32_t>(m_patternGroupMap.size()));
    for (const auto& [key, group] : m_patternGroupMap) {
        writer.writeString(key);
        writer.writeString(group != nullptr ? group->getName() : std::string());
    }
    writer.writeString("action_object_map");
    writer.writeValue(static_cast<uint32_t>(m_actionObjectMap.size()));
    for (const auto& [key, value] : m_actionObjectMap) {
        writer.writeString(key);
        writer.writeValue(value);
    }
    writer.finish();
    if (writer.hasFailed() || !stream)
        return false;
    bytes = stream.str();
    return true;
}

bool APatternSet::writeCache(const std::string& cacheFolder) const
{
    const std::string path = cacheFolder + getName() + kPatternCacheExtension;
    if (cacheFolder.empty() || !createDirectories(cacheFolder)) {
        logError("Failed to open file for write: %s \n", path.c_str());
        return false;
    }
    std::string bytes;
    if (!writeCacheToBytes(bytes)) {
        logError("Failed to write pattern cache %s\n", path.c_str());
        return false;
    }
    // Written atomically: a failed write keeps the file before it whole.
    return writeFileAtomically(path, bytes);
}

bool APatternSet::readCache(const std::string& cacheFolder)
{
    const std::string path = cacheFolder + getName() + kPatternCacheExtension;
    std::string bytes;
    const XKBoundedRead read = readBoundedFile(path, kMaxPatternCacheFileBytes, bytes);
    // A copy of a save slot's cache is named as the slot's file.
    const std::string shown = shownFileName(path);
    if (read != XKBoundedRead::kRead) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_groupBag.clear();
            forgetChoices();
        }
        if (read == XKBoundedRead::kTooLarge)
            logCacheError("Pattern cache is not a file of a size a cache can have", shown);
        return false; // no file: a new game, the set starts empty
    }
    return readCacheFromBytes(bytes, shown);
}

bool APatternSet::readCacheFromBytes(std::string_view bytes, const std::string& sourceName)
{
    InflateReader reader(bytes, sourceName);
    return readCacheFrom(reader);
}

bool APatternSet::readCacheFrom(InflateReader& reader)
{
    const std::string& sourceName = reader.sourceName();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The memory of the game goes; the random values of the file overwrite those of
    // the same names (a reload has reset the set before, so there are none).
    m_groupBag.clear();
    forgetChoices();

    if (reader.hasFailed()) {
        logError("inflateInit failed while decompressing.\n");
        return false;
    }
    uint32_t version = 0;
    reader.readValue(version);
    if (version != kPatternCacheVersion) {
        logError("This is not what I want, iSaveVersion==%d (%s)\n", static_cast<int>(version), sourceName.c_str());
        return false;
    }
    std::string text;
    readName(reader, text);
    if (text != "header") {
        logCacheError("Expected header", sourceName);
        return false;
    }
    readName(reader, text);
    if (text != m_nameId)
        logCacheError("m_nameId name mismatch!", sourceName);
    readName(reader, text);
    if (text != "used_patterns") {
        logCacheError("Expected used_patterns", sourceName);
        return false;
    }

    // Read into these and taken only once the whole file has read: a file refused
    // part-way leaves nothing of what came before its fault.
    std::map<std::string, APatternLayoutRef> usedPatterns;
    std::map<std::string, const APatternGroup*> patternGroupMap;
    std::map<std::string, int32_t> actionObjectMap;
    uint32_t count = 0;
    reader.readValue(count);
    if (count > kMaxPatternCacheEntries) {
        logCacheError("Pattern cache holds more choices than a game makes", sourceName);
        return false;
    }
    std::string key;
    std::string groupName;
    std::string fileName;
    for (uint32_t i = 0; i < count; ++i) {
        if (!readName(reader, key) || !readName(reader, text) || text != kLayoutTag) {
            logCacheError("Pattern cache record is damaged", sourceName);
            return false;
        }
        readName(reader, groupName);
        readName(reader, fileName);
        const APatternGroup* group = findGroupLocked(groupName);
        const APatternLayout* layout = group != nullptr ? group->findLayout(fileName) : nullptr;
        if (layout == nullptr) {
            logCacheError("Failed to load meta desc when deserializing, aborting!", sourceName);
            return false;
        }
        APatternLayoutRef ref;
        ref.layout = layout;
        uint32_t angle = 0;
        uint32_t scale = 0;
        reader.readValue(angle);
        reader.readValue(scale);
        ref.angle = std::bit_cast<float>(angle);
        ref.scale = std::bit_cast<float>(scale);
        reader.readValue(ref.randomValue);
        reader.readValue(ref.blockerMode);
        bool* flags[] = {&ref.regularPool, &ref.keepRandomState, &ref.snapToPath, &ref.decorated};
        for (bool* flag : flags) {
            uint32_t word = 0;
            reader.readValue(word);
            *flag = word != 0;
        }
        if (reader.hasFailed() || !isSoundChoice(ref)) {
            logCacheError("Pattern cache record is damaged", sourceName);
            return false;
        }
        usedPatterns[key] = ref;
    }

    readName(reader, text);
    if (text != "pattern_group_map") {
        logError("Expected pattern_group_map, got %s (%s)\n", text.c_str(), sourceName.c_str());
        return false;
    }
    count = 0;
    reader.readValue(count);
    if (count > kMaxPatternCacheEntries) {
        logCacheError("Pattern cache holds more groups than a game takes", sourceName);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!readName(reader, key) || !readName(reader, groupName)) {
            logCacheError("Pattern cache record is damaged", sourceName);
            return false;
        }
        // A group that the data no longer holds is dropped silently.
        if (const APatternGroup* group = findGroupLocked(groupName))
            patternGroupMap[key] = group;
    }

    readName(reader, text);
    if (text != "action_object_map") {
        logCacheError("Expected action_object_map", sourceName);
        return false;
    }
    count = 0;
    reader.readValue(count);
    if (count > kMaxPatternCacheEntries) {
        logCacheError("Pattern cache holds more random values than a game draws", sourceName);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!readName(reader, key) || !reader.readValue(value) || value < 0 || value > kMaxRandomValue) {
            logCacheError("Pattern cache record is damaged", sourceName);
            return false;
        }
        actionObjectMap[key] = value;
    }
    reader.close();
    if (reader.hasFailed()) {
        logCacheError("Pattern cache ends in damaged data", sourceName);
        return false;
    }
    m_usedPatterns = std::move(usedPatterns);
    m_patternGroupMap = std::move(patternGroupMap);
    for (const auto& [name, value] : actionObjectMap)
        m_actionObjectMap[name] = value;

    // The bag holds every group that this game has not taken yet.
    refillBag();
    for (const auto& entry : m_patternGroupMap) {
        const std::string& taken = entry.second->getName();
        const auto found = std::find_if(m_groupBag.begin(), m_groupBag.end(),
            [&](const APatternGroup* candidate) { return candidate->getName() == taken; });
        if (found != m_groupBag.end())
            m_groupBag.erase(found);
    }
    return true;
}
