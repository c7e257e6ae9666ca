// Level files (".lvl"): the text description of one room, read into typed records.
// A level file is a list of "{" ... "}" blocks of key=value lines; each block is one
// record whose "type" selects its kind (scene, location, area, tag, path, exit or
// object-pool entry) and whose "name" names it. AWorldSegmentData holds one parsed
// file for as long as one reader needs it: the segment set-up builds a scene from it,
// the world generator's room info reads where the exits and findable objects are.
// Relies on the block reader of core/ and on XKRandom for location resolution.
//
// Numbers in level data are read with the checked parsers of core/: a value that is
// not a number logs one line naming the file, the record and the key, and the field
// keeps its default. Nothing here throws. Names in level data (pool names, object
// names, pattern layouts) are only data: whoever turns one into a path checks it with
// isConfinedDataName first, so level data never reaches a file outside data/.
#pragma once

#include "core/key_value_block_list.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class AVoronoiCell;
class AVoronoiGraph;
class XKRandom;
class AWorldSegmentData;
class ALevelLocation;
class ALevelArea;
struct ARoomInfo;

// [SECTION] Record kinds and entries

// The record kind of a block, from its "type" value (stored as a 32-bit integer).
enum class LevelRecordKind : int32_t {
    kNone = 0,     // a block without keys, or an unknown "type": kept as an entry, no record
    kScene = 1,    // "scene"
    kLocation = 2, // "loc"
    kArea = 3,     // "area"
    kTag = 4,      // "tag"
    kPath = 5,     // "path"
    kObjects = 6,  // "objects": an object-pool entry
    kExit = 7,     // "exit"
};

// One per block, in file order. The map belongs to the level data's block list.
struct LevelRecordEntry {
    std::string name;                       // the block's "name", empty when missing
    LevelRecordKind kind = LevelRecordKind::kNone;
    const XKKeyValueMap* keys = nullptr;    // the block's pairs
};

// The kind and name of a block (an empty name and kNone for a block without keys).
LevelRecordEntry getLevelRecordKind(const XKKeyValueMap& block);

// Locations by name; a later record of the same name replaces the earlier one here.
using LevelLocationIndex = std::unordered_map<std::string, ALevelLocation*>;
using LevelAreaIndex = std::unordered_map<std::string, ALevelArea*>;

// Value readers for the keys of one record. Each writes out only when the key exists
// and its value reads as asked; a value that does not read logs one line naming the
// level file, the record and the key, and out keeps its value. Integers are the
// value's leading decimal integer; numbers are checked decimal numbers; a flag is
// true when its leading integer is 1.
void readLevelInt(const LevelRecordEntry& entry, const char* key, int32_t& out);
void readLevelFloat(const LevelRecordEntry& entry, const char* key, float& out);
void readLevelFlag(const LevelRecordEntry& entry, const char* key, bool& out);
void readLevelString(const LevelRecordEntry& entry, const char* key, std::string& out);
// The flag reader for keys whose absence means false ("sub", "c", "prio" ...).
bool getLevelFlag(const LevelRecordEntry& entry, const char* key);
// Logs the one line for a value that is not what its key needs.
void logMalformedLevelValue(const LevelRecordEntry& entry, const char* key);

// [SECTION] Room orientation

// How a room turned on the zone grid (quarter turns 0..3, mirror) turns the positions
// of its level file.
struct RoomOrientationFlags {
    bool swapAxes = false;
    bool mirrorX = false;
    bool mirrorY = false;
};

// rotation 0: -, mirror, -; 1: swap, !mirror, -; 2: -, !mirror, mirror y;
// 3: swap, mirror, mirror y; any other rotation: none.
RoomOrientationFlags computeOrientationFlags(int32_t rotation, bool mirror);
// The inverse of computeOrientationFlags.
void orientationFromFlags(const RoomOrientationFlags& flags, int32_t& rotation, bool& mirror);

// The room's rectangle in world units, centred on (0, 0).
struct ARoomRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

constexpr float kLevelCellSize = 512.0f;          // world units per ground cell of a room
constexpr float kDefaultSceneSize = 5120.0f;      // world units, width and height
constexpr float kDefaultCellDensity = 4.0f;

// [SECTION] Records

// Base of every record: the entry it was read from (name and keys).
class ALevelRecord {
public:
    ALevelRecord() = default;
    virtual ~ALevelRecord() = default;
    ALevelRecord(const ALevelRecord&) = delete;
    ALevelRecord& operator=(const ALevelRecord&) = delete;

    // Reads the record; the base only keeps the entry.
    virtual void parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations);
    // Reads the record with the whole level data at hand; the base only keeps the entry.
    virtual void parseInLevel(const LevelRecordEntry& entry, const AWorldSegmentData& level);

    // The record's name ("" before parsing).
    const std::string& getName() const;

    const LevelRecordEntry* m_entry = nullptr;
};

// The "scene" record: size and options of the room.
class ALevelScene : public ALevelRecord {
public:
    virtual void parseScene(const LevelRecordEntry& entry);

    // 1 "sub", 2 "vis", 4 "fdr", 8 "sec" (the segment's kSceneFlag... bits).
    uint32_t getSceneFlags() const;
    // Width and height rounded down to whole 512-unit cells, exchanged when the room
    // is turned by a quarter, centred on (0, 0).
    ARoomRectangle getRoomRectangle(bool swapAxes) const;

    float m_width = kDefaultSceneSize;        // "width", world units
    float m_height = kDefaultSceneSize;       // "height", world units
    float m_cellDensity = kDefaultCellDensity; // "cell_density"; 0 also means 4
    int32_t m_customColor = 0;                // "cc": 1-based index into the custom colours, 0 none
    int32_t m_groundMode = 0;                 // "cm", handed to the ground set-up
    bool m_subScene = false;                  // "sub"
    bool m_vis = false;                       // "vis"
    bool m_fdr = false;                       // "fdr"
    bool m_secret = false;                    // "sec"
};

enum class LocationCoordinateKind : int32_t {
    kAbsolute = 0, // "t" = "a": world units
    kRelative = 1, // fractions of the room's width and height
};

enum class LocationOffsetMode : int32_t {
    kNone = 0,
    kPolar = 1, // "r;a0,a1;r0,r1": angle range (radians) and radius range
    kBox = 2,   // "s;x0,y0;x1,y1": a box of offsets
};

// A named point of the room ("loc"). Its position is resolved when a reader builds
// the room: parent first, own coordinates and a random offset, turned with the room.
class ALevelLocation : public ALevelRecord {
public:
    // Reads "t", "x", "y", "z", "parent", "o", then "c", "pw", "pp", "di", "po", "nt".
    // A malformed "o" logs one line and ends the parse (the later keys keep their
    // defaults).
    void parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations) override;
    // Links the parent named by m_parentName; a child whose weight is below 1 becomes
    // one of the parent's alternatives (once). An unknown name leaves no parent.
    void resolveParent(const LevelLocationIndex& locations);
    void addAlternative(ALevelLocation* child);
    // Resolves this location (its parents first): position, activity, choice among
    // its alternatives. Draws from random in a fixed order.
    void resolve(XKRandom& random, const ARoomRectangle& room, bool mirrorX, bool mirrorY, bool swapAxes);
    // With a cell: the attached cells become that one cell, and a location that snaps
    // to its cell moves to the cell's centre. With null: none attached.
    void attachCell(AVoronoiCell* cell);

    ALevelLocation* m_parent = nullptr;
    std::string m_parentName;                    // "parent"
    float m_x = 0.0f;                            // "x"
    float m_y = 0.0f;                            // "y"
    float m_z = 0.0f;                            // "z", world units, never turned
    float m_firstRangeLow = 0.0f;                // polar: angle low; box: x0
    float m_secondRangeLow = 0.0f;               // polar: radius low; box: y0
    float m_firstRangeHigh = 0.0f;               // polar: angle high; box: x1
    float m_secondRangeHigh = 0.0f;              // polar: radius high; box: y1
    LocationCoordinateKind m_coordinateKind = LocationCoordinateKind::kRelative; // "t"
    LocationOffsetMode m_offsetMode = LocationOffsetMode::kNone;                  // "o"
    float m_resolvedX = 0.0f;
    float m_resolvedY = 0.0f;
    float m_resolvedZ = 0.0f;
    bool m_resolved = false;
    std::vector<ALevelLocation*> m_alternatives; // children with a weight below 1
    int32_t m_chosenAlternative = -1;            // index into m_alternatives, -1 none
    float m_weight = 1.0f;                       // "pw"
    bool m_active = true;
    bool m_snapToCell = false;                   // "c"
    bool m_keepParentPosition = false;           // "pp"
    bool m_ownHeight = false;                    // "di": z does not start at the parent's
    std::string m_patternLayoutName;             // "po"
    int32_t m_patternColor = 0;                  // "nt"
    std::vector<AVoronoiCell*> m_attachedCells;  // at most one, set by the segment set-up
};

enum class LevelAreaShape : int32_t {
    kEllipse = 1,   // "t" = "c" (and any other value)
    kRectangle = 2, // "t" = "r": registered, but touches no cell
};

enum class LevelAreaMode : int32_t {
    kPlain = 1,
    kClear = 2,   // opens the cells
    kFill = 3,    // blocks the cells
    kWater = 4,   // "sh", "sd"
    kObjects = 5, // "op", "os", "h1", "h2"
    kWind = 6,    // "wd", "ws", "wf"
    kBlock = 7,   // blocks the cells hard
};

// An elliptic patch of the room around a location ("area"). Its size is drawn, and
// its cells collected, by the segment set-up.
class ALevelArea : public ALevelRecord {
public:
    void parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations) override;
    // Centre, height and activity from the location; when active the half sizes are
    // drawn (width, then height) and exchanged when the room is turned by a quarter.
    // The area must have a location.
    void resolve(XKRandom& random, bool swapAxes);
    // (x - centre x)^2 / half width^2 + (y - centre y)^2 / half height^2 <= 1.
    bool containsPoint(float x, float y) const;
    // Collects and changes the cells under the area; defined with the segment set-up.
    void applyToCells(AVoronoiGraph& graph);

    ALevelLocation* m_location = nullptr;  // "l"
    float m_minHalfWidth = 1.0f;           // "r", first part
    float m_minHalfHeight = 1.0f;
    float m_maxHalfWidth = 1.0f;           // "r", second part
    float m_maxHalfHeight = 1.0f;
    float m_centerX = 0.0f;
    float m_centerY = 0.0f;
    float m_halfWidth = 0.0f;              // drawn at set-up
    float m_halfHeight = 0.0f;
    float m_height = 0.0f;
    int32_t m_priority = 0;                // "pr"
    std::string m_poolName;                // "op" (objects mode)
    std::string m_settingsName;            // "os" (objects mode)
    float m_lowestHeight = 0.0f;           // "h1" (objects mode)
    float m_highestHeight = 0.0f;          // "h2" (objects mode)
    int32_t m_windDirection = 0;           // "wd", degrees (wind mode)
    int32_t m_windStrength = 0;            // "ws" (wind mode)
    int32_t m_windGust = 0;                // "wf" (wind mode)
    std::vector<AVoronoiCell*> m_cells;    // collected by applyToCells
    LevelAreaShape m_shape = LevelAreaShape::kEllipse; // "t"
    LevelAreaMode m_mode = LevelAreaMode::kPlain;      // "m"
    bool m_active = true;
    bool m_setHeight = false;              // "h"
    bool m_markCells = false;              // "om": cells get flag 32
    bool m_shallowWater = false;           // "sh" (water mode)
    bool m_squareWater = false;            // "sd" (water mode)
};

enum class LevelTagKind : int32_t {
    kNone = 0,
    kStart = 1, // "t" = "start": the scene's start point
    kGate = 2,  // "t" = "gate": a gate spawn point
};

// A marked location ("tag").
class ALevelTag : public ALevelRecord {
public:
    void parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations) override;

    LevelTagKind m_kind = LevelTagKind::kNone;
    ALevelLocation* m_location = nullptr; // "l"
};

// A way between two locations ("path"); its name names the path.
class ALevelPath : public ALevelRecord {
public:
    void parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations) override;

    ALevelLocation* m_start = nullptr; // "s"
    ALevelLocation* m_end = nullptr;   // "e"
    int32_t m_kind = 0;                // "d"
    int32_t m_width = 0;               // "w"
    int32_t m_priority = 0;            // "pr"
};

// A way out of the room ("exit"); its name is the direction ("right", "up", "left",
// "down"), and the way out points from "l" toward "l2".
class ALevelExit : public ALevelRecord {
public:
    void parse(const LevelRecordEntry& entry, const LevelLocationIndex& locations) override;

    ALevelLocation* m_location = nullptr;  // "l"
    ALevelLocation* m_location2 = nullptr; // "l2"
    bool m_priority = false;               // "prio"
    bool m_major = false;                  // "maj"
    bool m_solvable = false;               // "solv"
};

enum class PoolPlacement : int32_t {
    kCellAny = 0,       // "cell_any", any other value, or no key
    kArea = 1,          // "area"
    kCellBlocked = 2,   // "cell_blocked"
    kCellNonBlocked = 3, // "cell_non_blocked"
    kCellBlockedHard = 4, // "cell_blocked_hard"
};

enum class PoolPattern : int32_t {
    kNone = 0,        // places nothing
    kOnce = 1,        // "once"
    kRandom = 2,      // "ro"
    kRandomNonOverlapping = 3, // "rno"
    kCluster = 4,     // "cluster"
    kClusterCont = 5, // "cluster_cont"
};

constexpr const char* kGlobalPoolParent = "global";

// An "objects" record: which objects to place, where and in which pattern. The
// placers (with the object pools) read their further keys from the entry's map.
class AObjectPoolEntry : public ALevelRecord {
public:
    void parseInLevel(const LevelRecordEntry& entry, const AWorldSegmentData& level) override;

    std::vector<std::string> m_objects;          // "objects", split at ",", empty pieces dropped
    std::string m_parent = kGlobalPoolParent;    // "parent"; empty or missing: "global"
    PoolPlacement m_placement = PoolPlacement::kCellAny;
    PoolPattern m_pattern = PoolPattern::kNone;
    float m_density = 0.0f;                      // "density"
    int32_t m_createdCount = 0;                  // objects created in the current placement
};

// [SECTION] Level data

class AWorldSegmentData {
public:
    AWorldSegmentData();
    ~AWorldSegmentData();
    AWorldSegmentData(const AWorldSegmentData&) = delete;
    AWorldSegmentData& operator=(const AWorldSegmentData&) = delete;

    // Reads the file makeDataPath(levelPath) and builds the records. False only when
    // the file cannot be read (the records then stay empty; nothing is logged, the
    // caller reports). A file that is empty, ends inside a block or holds lines that
    // are not key=value pairs is read as far as it goes, with one error line naming
    // it. Load once per level data.
    bool load(const std::string& levelPath);
    // The same over the bytes of a file already in memory; levelPath names it in
    // messages. True.
    bool loadFromMemory(const std::string& text, const std::string& levelPath);

    ALevelLocation* findLocation(const std::string& name) const;
    ALevelArea* findArea(const std::string& name) const;
    // Empty: none. A name beginning with "l" is looked up among the locations first;
    // otherwise (or when it is no location) among the areas.
    ALevelRecord* findParent(const std::string& name) const;

    // Resolves every location on a copy of the random state seeded with seed; the
    // caller's state goes on as if nothing had been drawn.
    void resolveLocations(XKRandom& random, uint32_t seed, const ARoomRectangle& room, bool swapAxes, bool mirrorX,
        bool mirrorY);

    // Fills the room information for the world generator (room_info.cpp): scene
    // flags, rectangle, location bounds, exits and findable objects, resolved with
    // the room seed exactly as the segment set-up resolves them.
    void fillRoomInfo(ARoomInfo& info, uint32_t roomSeed, int32_t rotation, bool mirror);

    const std::string& getLevelPath() const { return m_levelPath; }
    const ALevelScene* getScene() const { return m_scene.get(); }

    std::string m_levelPath;                      // as given to load, for messages
    XKKeyValueBlockList m_blockList;
    std::vector<LevelRecordEntry> m_entries;      // one per block, in file order
    std::unique_ptr<ALevelScene> m_scene;         // the last scene block, or none
    std::vector<std::unique_ptr<ALevelLocation>> m_locations;
    LevelLocationIndex m_locationIndex;
    std::vector<std::unique_ptr<ALevelArea>> m_areas;
    LevelAreaIndex m_areaIndex;
    std::vector<std::unique_ptr<ALevelPath>> m_paths;
    std::vector<std::unique_ptr<ALevelTag>> m_tags;
    std::vector<std::unique_ptr<ALevelExit>> m_exits;
    std::vector<std::unique_ptr<AObjectPoolEntry>> m_poolEntries;
    // Scratch lists of the segment set-up: the areas in objects, water and wind mode.
    std::vector<ALevelArea*> m_objectAreas;
    std::vector<ALevelArea*> m_waterAreas;
    std::vector<ALevelArea*> m_windAreas;

private:
    void buildRecords();
    // Logs the one line for a damaged file (see load).
    void reportDamage(const std::string& path) const;
};
