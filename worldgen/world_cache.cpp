// The zone cache file ("<temp>/cache/<zone>.gen"): the generator's grid, special
// nodes, catalogue, sphere targets and colour lists in one zlib stream. The file is
// written atomically, so a failed write keeps the old one. Its folder is the
// user's and save slots are copied into it, so the reader trusts nothing: counts and
// sizes are bounded before anything is allocated, names that could leave their
// folder are refused, level paths must stay inside the world data folder, and a
// file that fails any test is rejected whole (the caller then generates anew).
#include "worldgen/world_generator.h"

#include "core/atomic_file.h"
#include "core/deflate_writer.h"
#include "core/file_origin.h"
#include "core/file_system.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"


#include <cstdio>
#include <sstream>

namespace {

// Folder under the temp path that holds every zone cache; getCachePath joins the temp path, this
// folder, a slash, the zone name and kZoneCacheExtension.
constexpr const char* kCacheFolderName = "cache";
constexpr const char* kZoneCacheExtension = ".gen";
// 16 << 20 is 16,777,216 bytes; deserialize passes this limit to readBoundedFile, so a larger file
// is turned away before any inflating starts.
constexpr uint64_t kMaxZoneCacheFileBytes = 16u << 20;  // bytes of the compressed file

// What one read collects; the generator takes it over only when the whole file passed.
struct ZoneCacheContents {
    // Each has-flag records that its section appeared in the file, so deserializeFromBytes
    // replaces only those generator members and a missing section leaves the generator's current
    // value in place.
    bool hasHeader = false;
    std::string name;
    int32_t seed = 0;
    // Refused by the reader when negative.
    int32_t sphereCount = 0;
    std::string lastSphereScene;
    std::string lastSphereName;

    bool hasWorld = false;
    int32_t width = 0;
    int32_t height = 0;
    // Row-major: the node for cell (x, y) sits at index y * width + x, and the reader checks that
    // each node's own m_x and m_y match its index.
    std::vector<AWorldGridNode> nodes;

    bool hasSpecial = false;
    std::vector<std::unique_ptr<AWorldGridNode>> specialNodes;

    // Room lists by tag; normal and buffer lists in their array order.
    bool hasStart = false, hasMinor = false, hasMajor = false, hasSecret = false, hasSub = false, hasNormal = false;
    // Index k is the digit at the end of the "normal_buffer" tag minus one, so 0..2.
    std::array<bool, 3> hasBuffer{};
    std::vector<ARoomDef> start, minor, major, secret, sub;
    std::array<std::vector<ARoomDef>, 4> normal;
    // Three buffer sections of four lists each: list n of section k sits at k * 4 + n, so
    // "normal_buffer2" with n = 2 lands at index 6.
    std::array<std::vector<ARoomDef>, 12> buffer;

    bool hasSphereTargets = false;
    // The two lists carry their own counts and are not required to be the same length.
    std::vector<std::string> sphereZones, sphereScenes;
    bool hasColors = false, hasCaveColors = false, hasCustomColors = false;
    std::vector<std::string> colors, caveColors, customColors;
};

// Checks every section of one inflated stream into a ZoneCacheContents; it keeps references to the
// reader and both strings, so it must not outlive them, which deserializeFromBytes keeps by
// building it as a local.
class ZoneCacheReader {
public:
    ZoneCacheReader(InflateReader& reader, const std::string& worldDataPath, const std::string& sourceName)
        : m_reader(reader)
        , m_worldDataPath(worldDataPath)
        , m_sourceName(sourceName)
    {
    }

    bool read(ZoneCacheContents& out);

private:
    // Logs the damage together with the source name and returns false, so every check can end with
    // a single "return refuse(...)".
    bool refuse(const char* what, const std::string& detail = std::string())
    {
        logError("Zone cache %s is damaged, it will be generated anew: %s %s\n", m_sourceName.c_str(), what,
            detail.c_str());
        return false;
    }

    // A failed read of the count returns false without a message; a count above the limit is
    // refused here, before any caller sizes a container from it.
    bool readCount(uint32_t& count, uint32_t limit)
    {
        if (!m_reader.readValue(count))
            return false;
        if (count > limit)
            return refuse("count out of range", std::to_string(count));
        return true;
    }

    // A name or path of bounded length.
    bool readName(std::string& text)
    {
        // A failed string read is passed up as false; the length bound applies only once the
        // string has been read.
        if (!m_reader.readString(text))
            return false;
        if (text.size() > kMaxCacheNameBytes)
            return refuse("name too long");
        return true;
    }

    // A name that may be empty, else plain (no separators, "..", control bytes).
    bool readPlainName(std::string& text)
    {
        if (!readName(text))
            return false;
        // An empty name is allowed; any other name must pass isPlainWorldName.
        if (!text.empty() && !isPlainWorldName(text))
            return refuse("name that could leave its folder", text);
        return true;
    }

    bool readNames(std::vector<std::string>& names)
    {
        uint32_t count = 0;
        if (!readCount(count, kMaxCacheListEntries))
            return false;
        // Sized only after readCount has bounded the count; every entry is then read and checked
        // in turn, and the first bad entry ends the read.
        names.assign(count, std::string());
        for (std::string& name : names) {
            if (!readPlainName(name))
                return false;
        }
        return true;
    }

    bool checkRoomDef(const ARoomDef& def)
    {
        // A mask must lie in 0..15, the values that fit in four bits.
        const auto isMask = [](int32_t mask) { return mask >= 0 && mask <= 15; };
        // Besides the three masks, the exit count must lie in 0..64.
        if (!isMask(def.m_exitMask) || !isMask(def.m_prioMask) || !isMask(def.m_majorMask) || def.m_exitCount < 0
            || def.m_exitCount > 64)
            return refuse("room definition out of range", def.m_levelFile);
        // Each of the three names is bounded by kMaxCacheNameBytes, the same limit readName
        // applies to plain strings.
        if (def.m_levelFile.size() > kMaxCacheNameBytes || def.m_prevRoom.size() > kMaxCacheNameBytes
            || def.m_nextRoom.size() > kMaxCacheNameBytes)
            return refuse("name too long");
        // A level path becomes a file path: it must lie inside the world data folder.
        if (!def.m_levelFile.empty()
            && (def.m_levelFile.rfind(m_worldDataPath, 0) != 0
                || !isConfinedWorldPath(def.m_levelFile.substr(m_worldDataPath.size()))))
            return refuse("level path outside the world data", def.m_levelFile);
        // The previous and next room names follow the readPlainName rule: empty, or plain.
        if ((!def.m_prevRoom.empty() && !isPlainWorldName(def.m_prevRoom))
            || (!def.m_nextRoom.empty() && !isPlainWorldName(def.m_nextRoom)))
            return refuse("room chain name that could leave its folder");
        return true;
    }

    bool readRoomDefs(std::vector<ARoomDef>& defs)
    {
        uint32_t count = 0;
        if (!readCount(count, kMaxCacheListEntries))
            return false;
        // Default definitions are made first and each is deserialized in place; if one fails, the
        // partly filled list stays in the contents, which the generator never takes over.
        defs.assign(count, ARoomDef());
        for (ARoomDef& def : defs) {
            if (!def.deserialize(m_reader) || !checkRoomDef(def))
                return false;
        }
        return true;
    }

    // A node passes only with one of the eight listed types, a rotation of 0..3, a valid room
    // definition and the naming rule for its kind.
    bool checkNode(const AWorldGridNode& node, bool special)
    {
        switch (node.m_type) {
        case kNodeEmpty:
        case kNodeBlocked:
        case kNodeUnusable:
        case kNodeStart:
        case kNodeNormal:
        case kNodeMinor:
        case kNodeMajor:
        case kNodeSpecial:
            break;
        default:
            return refuse("unknown node type", std::to_string(node.m_type));
        }
        if (node.m_rotation < 0 || node.m_rotation > 3)
            return refuse("rotation out of range", std::to_string(node.m_rotation));
        if (!checkRoomDef(node.m_roomDef))
            return false;
        // Special nodes must have the special type and a plain name starting with '_'; grid nodes
        // must have neither that type nor any name, so no node can pass as the other kind.
        if (special) {
            if (node.m_type != kNodeSpecial || node.m_name.empty() || node.m_name[0] != '_'
                || !isPlainWorldName(node.m_name))
                return refuse("special node name", node.m_name);
        } else if (node.m_type == kNodeSpecial || !node.m_name.empty()) {
            return refuse("grid node with a special node's name or type");
        }
        // This length bound is reached only by a name that already passed the rules above; for a
        // grid node it is always empty by this point.
        if (node.m_name.size() > kMaxCacheNameBytes)
            return refuse("name too long");
        return true;
    }

    InflateReader& m_reader;
    const std::string& m_worldDataPath;
    const std::string& m_sourceName;
};

// Reads the version, then tagged sections in whatever order the file gives them, until the data
// ends.
bool ZoneCacheReader::read(ZoneCacheContents& out)
{
    uint32_t version = 0;
    if (!m_reader.readValue(version))
        return refuse("no version");
    // A version mismatch is logged directly, not through refuse, and rejects the file.
    if (version != kZoneCacheVersion) {
        logError("AWorldGenerator: This is not what I want, iSaveVersion==%d %s\n", static_cast<int>(version),
            m_sourceName.c_str());
        return false;
    }
    while (true) {
        std::string tag;
        // The end of the stream is detected by a failed tag read. If the reader is finished, the
        // data ended cleanly between sections; otherwise the tag itself was bad. A file with only
        // a version passes with every has-flag false.
        if (!m_reader.readString(tag)) {
            if (m_reader.isFinished())
                return true; // the data ended between sections
            return refuse("unreadable section tag");
        }
        if (tag == "header") {
            // The flag is set before the fields are read; this does no harm, because a failed
            // field read makes read() return false and the contents are then discarded.
            out.hasHeader = true;
            if (!readName(out.name) || !m_reader.readValue(out.seed) || !m_reader.readValue(out.sphereCount)
                || !readPlainName(out.lastSphereScene) || !readName(out.lastSphereName))
                return false;
            if (out.sphereCount < 0)
                return refuse("sphere count out of range");
        } else if (tag == "world") {
            // Resetting first means a second "world" section replaces the first one instead of
            // adding to it.
            out.hasWorld = true;
            out.nodes.clear();
            out.width = 0;
            out.height = 0;
            if (!m_reader.readValue(out.width) || !m_reader.readValue(out.height))
                return false;
            // Bounded before the array is made.
            const bool empty = out.width <= 0 || out.height <= 0;
            // Each side is bounded before the two are multiplied, and the product is taken in
            // size_t, so the resize below stays within kMaxGridSide squared.
            if (!empty && (out.width > kMaxGridSide || out.height > kMaxGridSide))
                return refuse("grid size out of range", std::to_string(out.width) + " x " + std::to_string(out.height));
            if (empty) {
                // No cells: the grid is empty whatever the other side says.
                out.width = 0;
                out.height = 0;
                continue;
            }
            out.nodes.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
            for (size_t i = 0; i < out.nodes.size(); ++i) {
                AWorldGridNode& node = out.nodes[i];
                // A failed record clears the partly read grid before refusing.
                if (!node.deserialize(m_reader)) {
                    out.nodes.clear();
                    return refuse("bad node record");
                }
                if (!checkNode(node, false))
                    return false;
                // Cell i lies at x = i % width, y = i / width; with width 5, index 12 must hold
                // the node for (2, 2).
                if (node.m_x != static_cast<int32_t>(i % static_cast<size_t>(out.width))
                    || node.m_y != static_cast<int32_t>(i / static_cast<size_t>(out.width)))
                    return refuse("node out of place");
            }
        } else if (tag == "special") {
            out.hasSpecial = true;
            // Cleared so that a repeated "special" section replaces the earlier one.
            out.specialNodes.clear();
            uint32_t count = 0;
            // Nodes are allocated one at a time, so a count larger than the records that follow
            // fails at the first missing record instead of reserving space up front.
            if (!readCount(count, kMaxCacheListEntries))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                auto node = std::make_unique<AWorldGridNode>();
                if (!node->deserialize(m_reader))
                    return refuse("bad special node record");
                if (!checkNode(*node, true))
                    return false;
                out.specialNodes.push_back(std::move(node));
            }
        } else if (tag == "start") {
            out.hasStart = true;
            if (!readRoomDefs(out.start))
                return false;
        } else if (tag == "minor") {
            out.hasMinor = true;
            if (!readRoomDefs(out.minor))
                return false;
        } else if (tag == "major") {
            out.hasMajor = true;
            if (!readRoomDefs(out.major))
                return false;
        } else if (tag == "secret") {
            out.hasSecret = true;
            if (!readRoomDefs(out.secret))
                return false;
        } else if (tag == "sub") {
            out.hasSub = true;
            if (!readRoomDefs(out.sub))
                return false;
        } else if (tag == "normal") {
            out.hasNormal = true;
            // A "normal" section holds all four lists back to back, each with its own count.
            for (std::vector<ARoomDef>& list : out.normal) {
                if (!readRoomDefs(list))
                    return false;
            }
        } else if (tag == "normal_buffer1" || tag == "normal_buffer2" || tag == "normal_buffer3") {
            // Only the three buffer tags reach this line, so tag.back() - '1' gives 0, 1 or 2.
            const size_t k = static_cast<size_t>(tag.back() - '1');
            out.hasBuffer[k] = true;
            for (size_t n = 0; n < 4; ++n) {
                if (!readRoomDefs(out.buffer[k * 4 + n]))
                    return false;
            }
        } else if (tag == "sphere_target") {
            out.hasSphereTargets = true;
            // Zones are read first, then scenes, in the order serializeToBytes writes them.
            if (!readNames(out.sphereZones) || !readNames(out.sphereScenes))
                return false;
        } else if (tag == "colors") {
            out.hasColors = true;
            if (!readNames(out.colors))
                return false;
        } else if (tag == "cave_colors") {
            out.hasCaveColors = true;
            if (!readNames(out.caveColors))
                return false;
        } else if (tag == "colors_custom") {
            out.hasCustomColors = true;
            if (!readNames(out.customColors))
                return false;
        } else {
            // Sections carry no length, so an unknown tag cannot be skipped and ends the read. At
            // most 64 bytes are logged, with control bytes replaced by '?', so text from the file
            // cannot break the log line.
            std::string shown = tag.substr(0, 64);
            for (char& c : shown) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    c = '?';
            }
            logError("Unknown header %s in AWorldGenerator::deserialize() %s\n", shown.c_str(), m_sourceName.c_str());
            return false;
        }
        // Checked after every section, so a reader failure that no check above reported still
        // rejects the file.
        if (m_reader.hasFailed())
            return refuse("truncated section", tag);
    }
}

// Writes the layout readRoomDefs reads back: a uint32 count followed by each definition.
void writeRoomDefs(DeflateWriter& writer, const std::vector<ARoomDef>& defs)
{
    writer.writeValue(static_cast<uint32_t>(defs.size()));
    for (const ARoomDef& def : defs)
        def.serialize(writer);
}

// Writes the layout readNames reads back: a uint32 count followed by each string.
void writeNames(DeflateWriter& writer, const std::vector<std::string>& names)
{
    writer.writeValue(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names)
        writer.writeString(name);
}

} // namespace

// Returns an empty path when the zone name is not plain or there is no temp path; callers treat
// empty as failure. For example, temp "/tmp/game/" and zone "forest" give
// "/tmp/game/cache/forest.gen".
std::string AWorldGenerator::getCachePath() const
{
    if (!isPlainWorldName(m_name))
        return std::string();
    const std::string& temp = getTempPath();
    if (temp.empty())
        return std::string();
    return temp + kCacheFolderName + "/" + m_name + kZoneCacheExtension;
}

// Builds the whole compressed file in memory: the version, then header, world, special, the room
// lists, sphere targets and the three colour lists, in that order.
bool AWorldGenerator::serializeToBytes(std::string& bytes) const
{
    std::ostringstream stream(std::ios::binary);
    DeflateWriter writer(stream, m_name + kZoneCacheExtension);
    if (writer.hasFailed()) {
        logError("deflateInit failed while compressing.\n");
        return false;
    }
    // Written first; the reader rejects any version other than kZoneCacheVersion.
    writer.writeValue(kZoneCacheVersion);
    writer.writeString("header");
    writer.writeString(m_name);
    writer.writeValue(m_seed);
    writer.writeValue(m_sphereCount);
    writer.writeString(m_lastSphereScene);
    writer.writeString(m_lastSphereName);
    writer.writeString("world");
    writer.writeValue(m_width);
    writer.writeValue(m_height);
    // Node records are written only when both sides are positive, the same rule the reader uses to
    // decide whether to read them.
    if (m_width > 0 && m_height > 0) {
        for (const AWorldGridNode& node : m_nodes)
            node.serialize(writer);
    }
    writer.writeString("special");
    writer.writeValue(static_cast<uint32_t>(m_specialNodes.size()));
    for (const std::unique_ptr<AWorldGridNode>& node : m_specialNodes)
        node->serialize(writer);
    writer.writeString("start");
    writeRoomDefs(writer, m_startRooms);
    writer.writeString("minor");
    writeRoomDefs(writer, m_minorRooms);
    writer.writeString("major");
    writeRoomDefs(writer, m_majorRooms);
    writer.writeString("secret");
    writeRoomDefs(writer, m_secretRooms);
    writer.writeString("sub");
    writeRoomDefs(writer, m_subRooms);
    writer.writeString("normal");
    for (const std::vector<ARoomDef>& list : m_normalRooms)
        writeRoomDefs(writer, list);
    // Buffer list n of section k is taken from index (k - 1) * 4 + (n - 1); for example, k = 3 and
    // n = 1 give index 8.
    for (int32_t k = 1; k <= 3; ++k) {
        writer.writeString("normal_buffer" + std::to_string(k));
        for (int32_t n = 1; n <= 4; ++n)
            writeRoomDefs(writer, m_bufferRooms[static_cast<size_t>((k - 1) * 4 + (n - 1))]);
    }
    // Each sphere list with its own count: the set-up may name more zones than
    // scenes or the other way round.
    writer.writeString("sphere_target");
    writeNames(writer, m_sphereZones);
    writeNames(writer, m_sphereScenes);
    writer.writeString("colors");
    writeNames(writer, m_worldColors);
    writer.writeString("cave_colors");
    writeNames(writer, m_caveColors);
    writer.writeString("colors_custom");
    writeNames(writer, m_customColors);
    // Any failure in finish or in the stream is caught by the check that follows, and bytes is
    // assigned only on success.
    writer.finish();
    if (writer.hasFailed() || !stream)
        return false;
    bytes = stream.str();
    return true;
}

bool AWorldGenerator::serialize()
{
    // With m_dontSerialize set, the call reports success without writing a file.
    if (m_dontSerialize)
        return true;
    const std::string path = getCachePath();
    if (path.empty()) {
        logError("Failed to open file for write: %s \n", (m_name + kZoneCacheExtension).c_str());
        return false;
    }
    // The cache folder is created if it is missing; failing to create it ends the write.
    if (!createDirectories(getFolder(path)))
        return false;
    std::string bytes;
    // The bytes are fully built before the file is touched, so a compression failure never reaches
    // the file on disk.
    if (!serializeToBytes(bytes))
        return false;
    if (!writeFileAtomically(path, bytes)) {
        logError("Failed to open file for write: %s \n", path.c_str());
        return false;
    }
    return true;
}

bool AWorldGenerator::deserialize()
{
    // Special nodes are dropped before any check, so even a failed read leaves the generator
    // without them.
    clearSpecialNodes();
    const std::string path = getCachePath();
    if (path.empty())
        return false;
    std::string bytes;
    // The read is bounded by kMaxZoneCacheFileBytes; only kTooLarge is logged here, and every
    // result other than kRead returns false.
    const XKBoundedRead read = readBoundedFile(path, kMaxZoneCacheFileBytes, bytes);
    // A copy of a save slot's cache is named as the slot's file.
    const std::string shown = shownFileName(path);
    if (read == XKBoundedRead::kTooLarge) {
        logError("Zone cache %s is damaged, it will be generated anew: not a file of at most %u bytes\n", shown.c_str(),
            static_cast<unsigned>(kMaxZoneCacheFileBytes));
    }
    if (read != XKBoundedRead::kRead)
        return false;
    // Any damage found from here on is reported under the shown name rather than the raw cache
    // path.
    return deserializeFromBytes(bytes, shown);
}

bool AWorldGenerator::deserializeFromBytes(const std::string& bytes, const std::string& sourceName)
{
    // Cleared again here because this method can also be called directly with bytes from
    // elsewhere.
    clearSpecialNodes();
    InflateReader reader(std::string_view(bytes), sourceName);
    if (reader.hasFailed()) {
        logError("inflateInit failed while decompressing.\n");
        return false;
    }
    ZoneCacheContents contents;
    ZoneCacheReader cacheReader(reader, m_worldDataPath, sourceName);
    const bool read = cacheReader.read(contents);
    // The stream is closed whether or not the read passed.
    reader.closeZStream();
    if (!read)
        return false;

    // The whole file passed: take it over, section by section as they were present.
    if (contents.hasHeader) {
        // A name mismatch is only logged: the zone keeps m_name. The stored name is shown with at
        // most 64 bytes and its control bytes replaced by '?'.
        if (contents.name != m_name) {
            std::string shown = contents.name.substr(0, 64);
            for (char& c : shown) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    c = '?';
            }
            logError("Zone cache %s names the zone '%s'; the zone keeps its own name %s\n", sourceName.c_str(),
                shown.c_str(), m_name.c_str());
        }
        m_seed = contents.seed;
        m_sphereCount = contents.sphereCount;
        m_lastSphereScene = contents.lastSphereScene;
        m_lastSphereName = contents.lastSphereName;
    }
    if (contents.hasWorld) {
        m_width = contents.width;
        m_height = contents.height;
        // Nodes are moved in whole, then each one loads its room info.
        m_nodes = std::move(contents.nodes);
        for (AWorldGridNode& node : m_nodes)
            node.loadRoomInfo();
    }
    if (contents.hasSpecial) {
        m_specialNodes = std::move(contents.specialNodes);
        for (const std::unique_ptr<AWorldGridNode>& node : m_specialNodes)
            node->loadRoomInfo();
    }
    // Moves a list only when its section was present, so an absent section keeps the generator's
    // current list.
    const auto take = [](bool present, std::vector<ARoomDef>& from, std::vector<ARoomDef>& to) {
        if (present)
            to = std::move(from);
    };
    take(contents.hasStart, contents.start, m_startRooms);
    take(contents.hasMinor, contents.minor, m_minorRooms);
    take(contents.hasMajor, contents.major, m_majorRooms);
    take(contents.hasSecret, contents.secret, m_secretRooms);
    take(contents.hasSub, contents.sub, m_subRooms);
    for (size_t n = 0; n < 4; ++n)
        take(contents.hasNormal, contents.normal[n], m_normalRooms[n]);
    for (size_t k = 0; k < 3; ++k) {
        for (size_t n = 0; n < 4; ++n)
            take(contents.hasBuffer[k], contents.buffer[k * 4 + n], m_bufferRooms[k * 4 + n]);
    }
    if (contents.hasSphereTargets) {
        m_sphereZones = std::move(contents.sphereZones);
        m_sphereScenes = std::move(contents.sphereScenes);
    }
    if (contents.hasColors)
        m_worldColors = std::move(contents.colors);
    if (contents.hasCaveColors)
        m_caveColors = std::move(contents.caveColors);
    if (contents.hasCustomColors)
        m_customColors = std::move(contents.customColors);

    // Runs after the grid has been replaced, so the cell lists match the new nodes.
    rebuildCellLists();
    // The int32 seed is reinterpreted as unsigned; for example, -1 seeds with 4294967295.
    m_random.seed(static_cast<uint32_t>(m_seed));
    // Runs last, once the lists and the random source have been restored from the cache.
    loadWorldSetup();
    return true;
}

// Scans row by row, so each list is ordered by y and then x. Start, minor and major cells also go
// into m_keyCells; normal cells do not, and all other types are skipped.
void AWorldGenerator::rebuildCellLists()
{
    // Rebuilt whole: a generator read twice must not hold its cells twice (the
    // gate links draw from these lists).
    clearCellLists();
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            const AWorldGridNode* node = getGridNodeSafe(x, y);
            // A null node is skipped rather than counted.
            if (node == nullptr)
                continue;
            switch (node->m_type) {
            case kNodeStart:
                m_startCells.push_back({x, y});
                m_keyCells.push_back({x, y});
                break;
            case kNodeNormal:
                m_normalCells.push_back({x, y});
                break;
            case kNodeMinor:
                m_minorCells.push_back({x, y});
                m_keyCells.push_back({x, y});
                break;
            case kNodeMajor:
                m_majorCells.push_back({x, y});
                m_keyCells.push_back({x, y});
                break;
            default:
                break;
            }
        }
    }
}

// The special nodes are owned through unique_ptr, so clearing the vector also frees them.
void AWorldGenerator::clearSpecialNodes()
{
    m_specialNodes.clear();
}
