// Zone configuration and room catalogue: "setup.wrl", the room folders or
// "scenes.wrs" with its room chains, the exits of each room's level file, and the
// three colour lists (see world_generator.h).
#include "worldgen/world_generator.h"

#include "core/file_system.h"
#include "core/key_value_block_list.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/segmented_list.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace {

constexpr const char* kSetupFileName = "setup.wrl";
constexpr const char* kSceneListFileName = "scenes.wrs";
constexpr const char* kMasterFolderName = "master";
constexpr const char* kLevelExtension = ".lvl";
constexpr const char* kSubRoomMarker = "_sub";

// Every key of "setup.wrl"; another key is a damaged or misspelt one.
constexpr const char* kSetupKeys[] = {"setup_type", "grid_size", "grid_size_x", "grid_size_y", "blocked", "minor",
    "major", "require_min_scenes", "require_max_scenes", "sphere_wz", "sphere_sc", "less_branch", "start_need_normal",
    "require_loop", "require_no_loop", "require_minor_to_major", "require_unique_scenes", "load_from_list",
    "block_flip", "dont_serialize"};

// Splits at every separator; empty pieces kept.
std::vector<std::string> splitKeepingEmpty(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t begin = 0;
    while (true) {
        // Splitting "a,,b" gives {"a", "", "b"} and "a," gives {"a", ""}. An empty text gives one
        // empty piece, so the result always holds at least one piece.
        const size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

// The members of a catalogue entry: ":a,b,c" is a chain (empty pieces dropped),
// anything else a chain of one.
std::vector<std::string> chainMembers(const std::string& entry)
{
    // An empty entry comes back as a chain of one empty member, while ":" alone or ":,," gives no
    // members. For example, ":a.lvl,,b.lvl" gives {"a.lvl", "b.lvl"}, but "a.lvl,b.lvl" without
    // the colon stays a single member.
    if (entry.empty() || entry[0] != ':')
        return {entry};
    std::vector<std::string> members;
    for (std::string& piece : splitKeepingEmpty(entry.substr(1), ',')) {
        if (!piece.empty())
            members.push_back(std::move(piece));
    }
    return members;
}

// A comma list of sphere targets (zone or scene names). Empty pieces are kept; a
// piece that is no plain name, or longer than the zone cache holds, becomes empty, so
// that the zone and scene lists stay paired; pieces beyond the cache's count are left
// out. Each kind of fault is logged once, naming the file and the key.
std::vector<std::string> sphereTargetList(const XKKeyValueMap& setup, const char* key, const std::string& path)
{
    // An empty value still yields one empty name. A value such as "a,,b" keeps its middle gap, so
    // entry n of sphere_wz still pairs with entry n of sphere_sc.
    std::vector<std::string> names = splitKeepingEmpty(setup.getString(key), ',');
    if (names.size() > kMaxCacheListEntries) {
        logError("World configuration %s: %s names more than %u targets, the rest are left out\n", path.c_str(), key,
            kMaxCacheListEntries);
        names.resize(kMaxCacheListEntries);
    }
    bool reported = false;
    for (std::string& name : names) {
        // Empty pieces pass untouched. A non-empty piece is kept only when it fits within
        // kMaxCacheNameBytes and isPlainWorldName accepts it.
        if (name.empty() || (name.size() <= kMaxCacheNameBytes && isPlainWorldName(name)))
            continue;
        if (!reported)
            logError("World configuration %s: %s holds a name that is not a plain name, left empty: %s\n",
                path.c_str(), key, name.substr(0, 64).c_str());
        // The flag stays set after the first bad piece, so later bad pieces are still cleared but
        // are not logged again.
        reported = true;
        name.clear();
    }
    return names;
}

// One-digit values are padded: 4 gives "04" and 12 gives "12". The folder and segment names built
// from it, such as "01_normal/03" and "normal_03_buffer2", rely on this.
std::string twoDigits(int32_t n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// The file name of a definition's level file (after the last separator, extension kept).
std::string definitionFileName(const ARoomDef& def)
{
    // This is the key of the chain index in applySceneList, so definitions from different folders
    // with the same file name share one key.
    return getFileName(def.m_levelFile);
}

} // namespace

// Order matters here. loadWorldSetup sets m_loadFromList, and that flag chooses between the scene
// list and the folder scan, so the set-up must be read first. When the set-up is refused, the
// catalogue and the colour lists are not touched, and m_configured is not set by this call.
void AWorldGenerator::configure(const std::string& name)
{
    m_name = name;
    if (!loadWorldSetup())
        return;
    if (m_loadFromList)
        loadSceneList();
    else
        scanRoomFolders();
    loadWorldColors();
    m_configured = true;
}

bool AWorldGenerator::loadWorldSetup()
{
    // Cleared before the name check, so a refused name leaves no entries from an earlier zone
    // behind.
    m_setup.clear();
    // The name is checked before any path is built or any file is read.
    if (!isPlainWorldName(m_name)) {
        logError("World zone name is not a plain name: '%s'\n", m_name.c_str());
        return false;
    }
    const std::string path = makeDataPath(zoneFolder() + "/" + kSetupFileName);
    if (!m_setup.loadFile(path, true))
        return false;
    // Unknown keys are reported one by one but do not stop loading; nothing below reads their
    // values.
    for (const auto& entry : m_setup.entries()) {
        const std::string& key = entry.first;
        if (std::find_if(std::begin(kSetupKeys), std::end(kSetupKeys),
                [&key](const char* known) { return key == known; }) == std::end(kSetupKeys))
            logError("Unknown key in world set-up, ignored: '%s' in %s\n", printableForLog(key).c_str(), path.c_str());
    }

    const std::string setupType = m_setup.getString("setup_type");
    // grid_size seeds both sides, and grid_size_x and grid_size_y can then replace either one. For
    // example, grid_size 12 with grid_size_x 16 gives a 16 x 12 grid.
    int32_t gridX = m_setup.getInt("grid_size");
    int32_t gridY = gridX;
    m_setup.readInt("grid_size_x", gridX);
    m_setup.readInt("grid_size_y", gridY);
    // The layout takes its draws modulo the grid size and its ellipse divides by the
    // half sizes less one: a grid too small for its layout is refused here.
    const int32_t minSide = setupType == "simple" ? kMinSimpleGridSide : kMinGridSide;
    if (gridX < minSide || gridY < minSide || gridX > kMaxGridSide || gridY > kMaxGridSide) {
        logError("World configuration of %s: a grid of %d x %d cells cannot hold its layout (%d to %d cells a side)\n",
            m_name.c_str(), gridX, gridY, minSide, kMaxGridSide);
        return false;
    }

    // The members are assigned only after every check above has passed, so a refused set-up leaves
    // the previous values in place.
    m_setupType = setupType;
    m_gridSizeX = gridX;
    m_gridSizeY = gridY;
    m_blockedCount = m_setup.getInt("blocked");
    m_minorCount = m_setup.getInt("minor");
    m_majorCount = m_setup.getInt("major");
    m_minScenes = m_setup.getInt("require_min_scenes");
    m_maxScenes = m_setup.getInt("require_max_scenes");
    m_sphereZones = sphereTargetList(m_setup, "sphere_wz", path);
    m_sphereScenes = sphereTargetList(m_setup, "sphere_sc", path);
    // The default is written first, and readFloat may then replace it with the file's value.
    m_lessBranch = kDefaultLessBranch;
    m_setup.readFloat("less_branch", m_lessBranch);
    m_startNeedNormal = m_setup.getBool("start_need_normal");
    m_requireLoop = m_setup.getBool("require_loop");
    m_requireNoLoop = m_setup.getBool("require_no_loop");
    m_minorToMajor = m_setup.getInt("require_minor_to_major");
    m_requireUniqueScenes = m_setup.getBool("require_unique_scenes");
    m_loadFromList = m_setup.getBool("load_from_list");
    m_blockFlip = m_setup.getBool("block_flip");
    m_dontSerialize = m_setup.getBool("dont_serialize");
    // A length mismatch is only logged; both lists stay as read and the set-up is still accepted.
    if (m_sphereZones.size() != m_sphereScenes.size())
        logError("world configuration: sphere_wz size is != sphere_sc size!\n");
    return true;
}

bool AWorldGenerator::parseRoomExits(const std::string& levelDataPath, ARoomDef& def)
{
    XKKeyValueBlockList blocks;
    // Only a file that cannot be loaded returns false. Masks are OR-ed into def and counts are
    // added to it, so the caller passes a fresh definition.
    if (!blocks.loadFile(levelDataPath))
        return false;
    // A cut or garbled file gives the exits it still holds, but never silently.
    const std::string damage = blocks.describeDamage();
    if (!damage.empty())
        logError("Damaged level file %s: %s\n", levelDataPath.c_str(), damage.c_str());
    // Several major exits are logged, but each of them still sets its bit in m_majorMask.
    int32_t majorExits = 0;
    for (const XKKeyValueMap& block : blocks.blocks()) {
        if (block.getString("type") != "exit")
            continue;
        const std::string name = block.getString("name");
        const bool prio = block.getBool("prio");
        const bool major = block.getBool("maj");
        if (major) {
            ++majorExits;
            if (majorExits > 1)
                logError("Room has more than one Major Exit:\n %s, %s \n", levelDataPath.c_str(), name.c_str());
        }
        // bit stays 0 for any other name. Such an exit sets no mask bit and is not counted, even
        // when it is marked prio or maj.
        int32_t bit = 0;
        if (name == "right")
            bit = kExitBitRight;
        else if (name == "up")
            bit = kExitBitUp;
        else if (name == "left")
            bit = kExitBitLeft;
        else if (name == "down")
            bit = kExitBitDown;
        if (bit == 0) {
            logError("Exit name is not a valid direction:\n %s, %s \n", levelDataPath.c_str(), name.c_str());
            continue;
        }
        def.m_exitMask |= bit;
        // This counts exits, not directions: two exits both named "right" add 2 to m_exitCount but
        // set only one bit.
        ++def.m_exitCount;
        if (prio)
            def.m_prioMask |= bit;
        if (major)
            def.m_majorMask |= bit;
    }
    return true;
}

void AWorldGenerator::collectRoomDefs(const std::vector<std::string>& entries, const std::string& baseFolder,
    std::vector<ARoomDef>& target)
{
    for (const std::string& entry : entries) {
        // The test looks at the whole entry, so a chain passes when any part of it contains
        // ".lvl". Its members are then taken without this test.
        if (entry.find(kLevelExtension) == std::string::npos)
            continue;
        // The previous member by name, and where its definition is while it exists.
        std::string previousName;
        // A list and an index are kept rather than a pointer to the element, because the push_back
        // calls below can reallocate either vector while an index into it stays valid.
        std::vector<ARoomDef>* previousList = nullptr;
        size_t previousIndex = 0;
        for (const std::string& member : chainMembers(entry)) {
            // Catalogue entries become paths: each must stay inside the catalogue's folder.
            if (!isConfinedWorldPath(member)) {
                logError("Room entry leaves its folder, skipped: %s in %s\n", member.c_str(), baseFolder.c_str());
                // A skipped member leaves the previous member unchanged, so the members on either
                // side of it are linked to each other.
                continue;
            }
            // The earlier member's next link is written before the new definition is pushed, while
            // previousIndex still names that earlier member.
            if (previousList != nullptr)
                (*previousList)[previousIndex].m_nextRoom = getFileBaseName(member);
            ARoomDef def;
            def.m_levelFile = baseFolder + "/" + member;
            if (!previousName.empty())
                def.m_prevRoom = getFileBaseName(previousName);
            previousName = member;
            previousList = nullptr;
            if (member.find(kSubRoomMarker) != std::string::npos) {
                // Sub rooms are linked like any other room, and a link can cross between
                // m_subRooms and target. For example, ":a.lvl,b_sub.lvl,c.lvl" puts a and c into
                // target and b_sub into m_subRooms. Then a's next, b_sub's prev and next, and c's
                // prev are all set from their neighbours' base names.
                m_subRooms.push_back(std::move(def));
                previousList = &m_subRooms;
                previousIndex = m_subRooms.size() - 1;
                continue;
            }
            // m_levelFile keeps the path relative to the data folder; makeDataPath is applied only
            // when the file is read.
            const std::string dataPath = makeDataPath(def.m_levelFile);
            if (!parseRoomExits(dataPath, def)) {
                logError("Failed to read level file for exit parsing: %s\n", dataPath.c_str());
                // A level file that cannot be read drops this member. previousList was reset
                // above, so the next member writes no next link for it.
                continue;
            }
            target.push_back(std::move(def));
            previousList = &target;
            previousIndex = target.size() - 1;
        }
    }
}

void AWorldGenerator::scanRoomFolder(const std::string& folder, std::vector<ARoomDef>& list)
{
    const std::string base = zoneFolder() + "/" + folder;
    std::vector<std::string> names;
    listDirectory(makeDataPath(base), names);
    // The system lists a folder in no fixed order; the name order keeps a seed's
    // world the same on every machine.
    std::sort(names.begin(), names.end());
    collectRoomDefs(names, base, list);
}

void AWorldGenerator::scanRoomFolders()
{
    // This list is cleared once here, because every folder's scan appends its sub rooms to it.
    m_subRooms.clear();
    m_startRooms.clear();
    scanRoomFolder("00_start", m_startRooms);
    // The folders "01_normal/01" to "01_normal/04" fill m_normalRooms[0..3]. The twelve buffer
    // lists are only emptied, since no folder fills them.
    for (int32_t n = 1; n <= 4; ++n) {
        m_normalRooms[static_cast<size_t>(n - 1)].clear();
        scanRoomFolder("01_normal/" + twoDigits(n), m_normalRooms[static_cast<size_t>(n - 1)]);
        for (int32_t k = 1; k <= 3; ++k)
            m_bufferRooms[static_cast<size_t>((k - 1) * 4 + (n - 1))].clear();
    }
    m_minorRooms.clear();
    scanRoomFolder("02_minor", m_minorRooms);
    m_majorRooms.clear();
    scanRoomFolder("03_major", m_majorRooms);
    m_secretRooms.clear();
    scanRoomFolder("04_secret", m_secretRooms);
}

void AWorldGenerator::loadSceneList()
{
    XKSegmentedList list;
    const std::string dataPath = makeDataPath(zoneFolder() + "/" + kSceneListFileName);
    // On failure the room lists keep whatever they held before, because applySceneList, which
    // clears them, is not called.
    if (!isPlainWorldName(m_name) || !list.loadFile(dataPath)) {
        logError("Failed to load scene list: %s\n", dataPath.c_str());
        return;
    }
    applySceneList(list, dataPath);
}

void AWorldGenerator::applySceneList(const XKSegmentedList& list, const std::string& sourceName)
{
    // Twenty-one segment names are known: five fixed ones, plus normal_01 to normal_04 and each of
    // their buffer1 to buffer3. Unknown segments are only reported, and nothing below reads them.
    const auto isKnownSegment = [](const std::string& name) {
        if (name == "start" || name == "minor" || name == "major" || name == "secret" || name == "sets")
            return true;
        for (int32_t n = 1; n <= 4; ++n) {
            const std::string normal = "normal_" + twoDigits(n);
            if (name == normal)
                return true;
            for (int32_t k = 1; k <= 3; ++k) {
                if (name == normal + "_buffer" + std::to_string(k))
                    return true;
            }
        }
        return false;
    };
    for (const auto& [name, entries] : list.segments()) {
        if (!isKnownSegment(name))
            logError("Scene list segment is not known, skipped: '%s' in %s\n", printableForLog(name).c_str(),
                sourceName.c_str());
    }
    // No separator is added here, so m_worldDataPath must end with one for kMasterFolderName to
    // name a subfolder. Every scene-list room is taken from this one folder.
    const std::string base = m_worldDataPath + kMasterFolderName;
    const auto fill = [&](const std::string& segment, std::vector<ARoomDef>& target) {
        // The list is cleared before the lookup, so a segment that is missing from the file leaves
        // its rooms empty.
        target.clear();
        const XKSegmentedList::Entries* entries = list.findSegment(segment);
        if (entries == nullptr)
            return;
        for (const std::string& entry : *entries) {
            // These entries are only reported here; collectRoomDefs skips them itself.
            if (entry.find(kLevelExtension) == std::string::npos)
                logError("Scene list entry is not a level file, skipped: '%s' in %s\n", printableForLog(entry).c_str(),
                    sourceName.c_str());
        }
        collectRoomDefs(*entries, base, target);
    };
    m_subRooms.clear();
    fill("start", m_startRooms);
    for (int32_t n = 1; n <= 4; ++n) {
        fill("normal_" + twoDigits(n), m_normalRooms[static_cast<size_t>(n - 1)]);
        for (int32_t k = 1; k <= 3; ++k) {
            fill("normal_" + twoDigits(n) + "_buffer" + std::to_string(k),
                m_bufferRooms[static_cast<size_t>((k - 1) * 4 + (n - 1))]);
        }
    }
    fill("minor", m_minorRooms);
    fill("major", m_majorRooms);
    fill("secret", m_secretRooms);

    // Room chains: an index from file name to definition, the first of a name wins.
    std::unordered_map<std::string, ARoomDef*> byFileName;
    const auto index = [&](std::vector<ARoomDef>& defs) {
        for (ARoomDef& def : defs)
            byFileName.emplace(definitionFileName(def), &def);
    };
    index(m_startRooms);
    for (int32_t n = 1; n <= 4; ++n) {
        index(m_normalRooms[static_cast<size_t>(n - 1)]);
        for (int32_t k = 1; k <= 3; ++k)
            index(m_bufferRooms[static_cast<size_t>((k - 1) * 4 + (n - 1))]);
    }
    index(m_minorRooms);
    index(m_majorRooms);
    index(m_subRooms);
    index(m_secretRooms);
    const XKSegmentedList::Entries* sets = list.findSegment("sets");
    if (sets == nullptr)
        return;
    for (const std::string& line : *sets) {
        if (line.empty() || line[0] != ':') {
            logError("Scene list chain does not begin with ':', skipped: '%s' in %s\n", printableForLog(line).c_str(),
                sourceName.c_str());
            continue;
        }
        ARoomDef* previous = nullptr;
        std::string previousName;
        for (const std::string& name : chainMembers(line)) {
            // Chain names are kept with the rooms (and in the zone cache): each must
            // be a name inside the catalogue's folder, as the list's entries are.
            if (!isConfinedWorldPath(name)) {
                logError("Room chain entry leaves its folder, skipped: %s in %s\n", printableForLog(name).c_str(),
                    sourceName.c_str());
                continue;
            }
            if (previous != nullptr)
                previous->m_nextRoom = getFileBaseName(name);
            // The name is looked up as written, but the keys are file names after the last
            // separator, so a chain name with a folder part matches no definition.
            const auto found = byFileName.find(name);
            ARoomDef* def = found == byFileName.end() ? nullptr : found->second;
            if (def != nullptr && !previousName.empty())
                def->m_prevRoom = getFileBaseName(previousName);
            // A name with no definition sets previous to null, so no next link is written for it.
            // The links set here replace any that chain entries inside the segments gave.
            previous = def;
            previousName = name;
        }
    }
}

void AWorldGenerator::loadColorList(const std::string& fileName, std::vector<std::string>& list)
{
    // Cleared first, so a file that cannot be read leaves the list empty rather than stale.
    list.clear();
    std::vector<std::string> lines;
    const std::string path = makeDataPath(zoneFolder() + "/" + fileName);
    if (!readTextLines(path, lines)) {
        logError("Couldn't load world color def: %s \n", fileName.c_str());
        return;
    }
    for (std::string& line : lines) {
        removeWhitespace(line);
        if (!line.empty() && line[0] == '#')
            continue;
        // An empty line is a name too (the scene then takes the default scheme).
        if (!line.empty() && (line.size() > kMaxCacheNameBytes || !isPlainWorldName(line))) {
            logError("Colour scheme name in %s/%s is not a plain name, left out: %s\n", m_name.c_str(),
                fileName.c_str(), printableForLog(line.substr(0, 64)).c_str());
            continue;
        }
        // The cap is tested before each push, so the list holds at most kMaxCacheListEntries
        // names. One more valid line triggers the message and ends the read, while refused lines
        // never count toward the cap.
        if (list.size() >= kMaxCacheListEntries) {
            logError("Colour list %s/%s names more than %u schemes, the rest are left out\n", m_name.c_str(),
                fileName.c_str(), kMaxCacheListEntries);
            break;
        }
        list.push_back(std::move(line));
    }
}

void AWorldGenerator::loadWorldColors()
{
    // The three lists are independent; a missing file empties only its own list.
    loadColorList("world_colors.dat", m_worldColors);
    loadColorList("cave_colors.dat", m_caveColors);
    loadColorList("custom_colors.dat", m_customColors);
}
