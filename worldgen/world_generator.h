// AWorldGenerator: the room grid of one world zone. It reads the zone's set-up file,
// room catalogue and colour lists from "data/world/<zone>/", lays the rooms out on a
// seeded grid inside an ellipse (start, blocked cells, major and minor rooms on the
// most remote cells, normal rooms grown from the open exits, each turned and mirrored
// so that its exits meet its neighbours'), validates the layout against the zone's
// rules and retries with the next seed, and then answers every question about the
// grid: which room lies behind an exit, where a gate or a sub-entrance leads, which
// colour scheme a room uses. The grid is kept in the zone cache file (".gen").
//
// Every random number comes from the generator's own XKRandom, so a seed, the
// catalogue and the save slot's solved scenes give the same world every time.
// Nothing here takes a lock: the world manager's loader thread builds zones.
//
// [SECTION] index: data model (world_generator.cpp), configuration and catalogue
// (world_config.cpp), layout (world_layout.cpp), driver, validation and colours
// (world_generation.cpp), zone cache (world_cache.cpp), room links (room_links.cpp).
#pragma once

#include "core/key_value_map.h"
#include "core/random.h"
#include "core/segmented_list.h"
#include "worldgen/room_def.h"
#include "worldgen/room_links.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_types.h"

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

class DeflateWriter;
class InflateReader;

// What the generator asks about the player's progress (the current save slot).
class ASolvedSceneQuery {
public:
    // Whether the base name of the level file is among the solved scenes.
    virtual bool isSceneSolved(const std::string& levelPath) const = 0;
    // Whether exactly this name is among the solved scenes.
    virtual bool hasSolvedScene(const std::string& name) const = 0;

protected:
    ~ASolvedSceneQuery() = default;
};

// Told when the player has passed the zone's last configured sphere (the world
// select of the current save slot records the zone's progress).
class AWorldProgressListener {
public:
    virtual void reportWorldProgress(const std::string& zoneName, const class AWorldGenerator& generator) = 0;

protected:
    ~AWorldProgressListener() = default;
};

// A cell of the grid.
struct AGridCell {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const AGridCell&) const = default;
};

// Why a layout attempt was rejected; the driver names the most frequent one when
// it gives up.
enum class LayoutFault : int32_t {
    kNone = 0,
    kStartRoom,          // no cell for the start room
    kNotEnoughRooms,     // fewer major or minor definitions than asked for
    kMajorMinorPlacement, // no remote cell left for a major or minor room
    kUniqueScenes,       // a normal room had to be used twice
    kTooFewScenes,
    kTooManyScenes,
    kDisconnected,       // an exit into nothing, an unanswered exit, or an unreachable room
    kLoopRequired,
    kNoLoopRequired,
    kMinorToMajor,
    kPriorityExits,
    kStartNextToNormal,
    kCount
};

const char* layoutFaultText(LayoutFault fault);

constexpr int32_t kRoomPlacementAttempts = 5000;      // tries for the start room, random rooms, blocked cells
constexpr int32_t kRemoteRoomAttempts = 10000;        // tries per major or minor room
constexpr int32_t kMaxGenerationAttempts = 4096;      // layout attempts (consecutive seeds) before giving up
constexpr int32_t kMinGenerationAttempts = 16;        // attempts even the largest grid gets
constexpr int64_t kGenerationCellBudget = 1 << 20;    // grid cells laid out over all attempts of one generation
constexpr int32_t kMinGridSide = 3;                   // cells, full layout (the ellipse needs a ring)
constexpr int32_t kMinSimpleGridSide = 1;             // cells, simple layout
constexpr int32_t kMaxGridSide = 64;                  // cells: a larger zone takes seconds to lay out
constexpr float kDefaultLessBranch = 30.0f;           // percent
constexpr float kNearGateDistance = 2.8f;             // grid cells: the 5 x 5 square without its corners
constexpr int32_t kGateFallbackAttempts = 64;
constexpr int32_t kSecretColorRedraws = 32;
constexpr uint32_t kZoneCacheVersion = 1;
constexpr uint32_t kMaxCacheListEntries = 4096;       // definitions, special nodes, names per list
constexpr size_t kMaxCacheNameBytes = 1024;           // any name or path read from the cache

// The layout attempts one generation may take: kMaxGenerationAttempts, fewer on
// grids so large that as many attempts would keep the loader busy for minutes (the
// budget of cells, at least kMinGenerationAttempts). Fixed by the grid's size, so a
// seed still gives the same world on every machine.
int32_t generationAttemptLimit(int32_t width, int32_t height);

class AWorldGenerator {
public:
    AWorldGenerator();
    ~AWorldGenerator();
    AWorldGenerator(const AWorldGenerator&) = delete;
    AWorldGenerator& operator=(const AWorldGenerator&) = delete;

    // [SECTION] Data model

    // The node of a cell; a cell outside the grid logs one line and gives null.
    AWorldGridNode* getGridNode(int32_t x, int32_t y);
    const AWorldGridNode* getGridNode(int32_t x, int32_t y) const;
    // The same without the line.
    AWorldGridNode* getGridNodeSafe(int32_t x, int32_t y);
    const AWorldGridNode* getGridNodeSafe(int32_t x, int32_t y) const;
    // ".start" gives the first start cell; "." x "." y the cell (decimal, leading
    // blanks and a sign allowed, reading stops at the first other character).
    bool parseSceneName(const std::string& name, int32_t& x, int32_t& y) const;
    // A dotted name's cell inside the grid, or the first special node of that name.
    AWorldGridNode* getGridNodeByScene(const std::string& name);
    AWorldGridNode* getStartNode();
    const std::string& getWorldColorName(int32_t index) const;
    const std::string& getCustomColorName(int32_t index) const;
    const std::string& getCaveColorName(int32_t index) const;
    // Sets the zone name and forgets that the zone was configured.
    void setName(const std::string& name);
    void countVisitedRooms(int32_t& visited, int32_t& rooms) const;
    void clearVisited();

    // [SECTION] Configuration and catalogue

    // Sets the name; reads the set-up file, then the catalogue (list or folders) and
    // the colour lists, and marks the zone configured. A set-up that cannot be read or
    // is refused leaves the rest unread and the configured flag as it was.
    void configure(const std::string& name);
    // Reads "setup.wrl" into the settings. False when the file cannot be read, or
    // when its grid cannot hold a layout (logged): then no setting changes.
    bool loadWorldSetup();
    // Reads "scenes.wrs": room lists naming level files under "master", and chains.
    void loadSceneList();
    // The same over a scene list already read (sourceName names it in error lines).
    // A segment of no known name and an entry that names no level file are
    // skipped, each with one line naming it and the file.
    void applySceneList(const XKSegmentedList& list, const std::string& sourceName);
    // Scans the room folders "00_start", "01_normal/01".."04", "02_minor",
    // "03_major", "04_secret" (entries in name order).
    void scanRoomFolders();
    void scanRoomFolder(const std::string& folder, std::vector<ARoomDef>& list);
    void loadWorldColors();
    // Reads one colour list: a scheme name per line (blanks removed, "#" lines
    // skipped). A name that could leave the scheme folder or is longer than the zone
    // cache holds, and names beyond the cache's count, are left out with one line
    // naming the file, so that every zone written to its cache reads back.
    void loadColorList(const std::string& fileName, std::vector<std::string>& list);
    // Reads the exits of a level file into the definition; false when unreadable.
    static bool parseRoomExits(const std::string& levelDataPath, ARoomDef& def);

    // [SECTION] Layout (one attempt)

    bool placeRooms();
    void placeSimpleLayout();
    void applyEllipseMask();
    void fillEmptyCells();
    // Fitting orientations of the definition for the cell (rotation, mirror pairs).
    bool findFittingOrientations(AGridCell cell, const ARoomDef& def, std::vector<std::pair<int32_t, bool>>* options);
    bool hasOnlyEmptyNeighbours(int32_t x, int32_t y) const;
    int32_t countRoomNeighbours(int32_t x, int32_t y) const;
    bool placeRoomAt(const ARoomDef& def, int32_t type, AGridCell cell);
    // The definitions chooseRoomDef draws from: the available ones, else the unplaced
    // ones that lead on in a room chain, else the whole list.
    std::vector<const ARoomDef*> roomChoices(const std::vector<ARoomDef>& list) const;
    const ARoomDef& chooseRoomDef(const std::vector<ARoomDef>& list);
    bool placeStartRoom();
    bool placeRandomRooms(int32_t count, int32_t type, bool fitCheck, bool halfTurnsOnly,
        const std::vector<ARoomDef>* list, std::vector<AGridCell>* cells);
    std::vector<AGridCell> findRemoteCells(const std::vector<AGridCell>& references, const ARoomDef& def);
    bool placeMajorMinorRooms(int32_t count, int32_t type, const std::vector<ARoomDef>& list,
        std::vector<AGridCell>& cells);
    bool isRoomUnplaced(const ARoomDef& def) const;
    bool isRoomAvailable(const ARoomDef& def) const;
    void refillRoomPool(int32_t exitCount);
    void refillRoomPools();
    void removeFromRoomPool(const ARoomDef& def);
    std::vector<const ARoomDef*> getRoomCandidates(const ARoomDef& pattern);
    void growNormalRooms();
    void assignRoomToCell(const ARoomDef& def, const ARoomDef& pattern, AGridCell cell);

    // [SECTION] Driver, validation, colours, instantiation

    // Lays out the zone from a clock seed. False (one line naming the zone and the
    // set-up's fault) when no layout is accepted within generationAttemptLimit.
    bool generate();
    // The same from the given first seed.
    bool generate(uint32_t firstSeed);
    void createGrid();
    void clearCellLists();
    bool validateLayout();
    int32_t getPathLength(const AWorldGridNode* from, const AWorldGridNode* to, const AWorldGridNode* avoided) const;
    int32_t getDistanceToNearestMajor(const AWorldGridNode* from, const AWorldGridNode* avoided,
        const AWorldGridNode** major) const;
    int32_t countMinorGatedMajors();
    bool checkPriorityExits() const;
    bool checkStartNextToNormal() const;
    bool isReachableAroundUnsolvedMinors(const AWorldGridNode* node);
    void assignColorRegions();
    void assignSingleColor();
    void instanciateRoomInfo();
    void advanceSphereProgress();

    // [SECTION] Zone cache

    // Writes the zone cache file atomically (a failed write keeps the old file).
    // True without writing for a zone that is never cached.
    bool serialize();
    // Reads it back. False when it is missing (silently), damaged or hostile (one
    // line): the caller then generates the zone anew.
    bool deserialize();
    // The cache bytes, and reading them from memory (the file readers use these).
    bool serializeToBytes(std::string& bytes) const;
    bool deserializeFromBytes(const std::string& bytes, const std::string& sourceName);
    // temp folder + "cache/" + name + ".gen"; empty when there is no temp folder or
    // the zone's name could leave the cache folder.
    std::string getCachePath() const;
    void clearSpecialNodes();

    // [SECTION] Room links

    void getNeighbourScenes(const std::string& sceneName, bool turnUnvisited, std::vector<AWorldGridNode*>& neighbours,
        std::vector<AWorldGridNode*>& turned);
    void setSceneVisited(const std::string& sceneName);
    bool getSceneByExit(const std::string& sceneName, const std::string& exitName, std::string& targetScene,
        std::string& entranceName);
    AWorldGridNode* findNextRoomInDirection(const std::string& sceneName, int32_t direction);
    void connectGate(AGateLink& gate);
    void connectSubEntrance(ASubEntranceLink& subEntrance, const std::string& parentScene);
    void checkSphereConfig(ASphereLink& sphere);
    void recordSphereUse(const ASphereLink& sphere);

    // [SECTION] Services and test seams

    // The folder that holds the zone folders ("data/world/" unless a test says
    // otherwise); level paths of the catalogue begin with it.
    void setWorldDataPath(const std::string& path) { m_worldDataPath = path; }
    const std::string& getWorldDataPath() const { return m_worldDataPath; }
    // The solved scenes of the current save slot; none: nothing is solved.
    void setSolvedScenes(const ASolvedSceneQuery* solved) { m_solvedScenes = solved; }
    void setProgressListener(AWorldProgressListener* listener) { m_progressListener = listener; }
    // Layout attempts of the last generate (the accepted one included).
    int32_t getLastAttemptCount() const { return m_lastAttemptCount; }
    // Layout attempts before generate gives up, at most generationAttemptLimit
    // (kMaxGenerationAttempts unless a test or a fuzz target, which must stay quick
    // on hopeless set-ups, asks for fewer).
    void setMaxAttempts(int32_t attempts) { m_maxAttempts = attempts; }

    // [SECTION] Members

    // Identity and progress.
    std::string m_name;
    int32_t m_seed = 0;
    int32_t m_sphereCount = 0;
    std::string m_lastSphereScene;
    std::string m_lastSphereName;

    // Grid.
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<AWorldGridNode> m_nodes;                        // x + y * m_width
    std::vector<std::unique_ptr<AWorldGridNode>> m_specialNodes;

    // Sphere targets.
    std::vector<std::string> m_sphereZones;
    std::vector<std::string> m_sphereScenes;

    // Colour scheme names.
    std::vector<std::string> m_worldColors;
    std::vector<std::string> m_caveColors;
    std::vector<std::string> m_customColors;

    // Room catalogue.
    std::vector<ARoomDef> m_startRooms;
    std::vector<ARoomDef> m_minorRooms;
    std::vector<ARoomDef> m_majorRooms;
    std::vector<ARoomDef> m_secretRooms;
    std::vector<ARoomDef> m_subRooms;
    std::array<std::vector<ARoomDef>, 4> m_normalRooms;   // 1..4 exits
    std::array<std::vector<ARoomDef>, 12> m_bufferRooms;  // buffer k of set n at (k - 1) * 4 + (n - 1)

    // Room pools: references into the normal and buffer lists, by exit count.
    std::array<std::vector<const ARoomDef*>, 4> m_roomPools;
    bool m_roomReused = false;

    // Cell lists, in placement order.
    std::vector<AGridCell> m_startCells;
    std::vector<AGridCell> m_normalCells;
    std::vector<AGridCell> m_minorCells;
    std::vector<AGridCell> m_majorCells;
    std::vector<AGridCell> m_keyCells;

    // Configuration ("setup.wrl").
    XKKeyValueMap m_setup;
    std::string m_setupType;
    int32_t m_gridSizeX = 0;
    int32_t m_gridSizeY = 0;
    int32_t m_blockedCount = 0;
    int32_t m_minorCount = 0;
    int32_t m_majorCount = 0;
    int32_t m_minScenes = 0;
    int32_t m_maxScenes = 0;
    float m_lessBranch = 0.0f;
    bool m_startNeedNormal = false;
    bool m_requireLoop = false;
    bool m_requireNoLoop = false;
    int32_t m_minorToMajor = 0;
    bool m_requireUniqueScenes = false;
    bool m_loadFromList = false;
    bool m_blockFlip = false;
    bool m_dontSerialize = false;

    XKRandom m_random;
    bool m_configured = false;

private:
    bool isSolved(const std::string& levelPath) const;
    bool hasSolved(const std::string& name) const;
    std::string zoneFolder() const;
    void collectRoomDefs(const std::vector<std::string>& entries, const std::string& baseFolder,
        std::vector<ARoomDef>& target);
    bool placeBlockedCells(int32_t count);
    // Whether a start room of the catalogue fits some cell of the masked grid.
    bool canPlaceStartRoom();
    // The messages of the layout steps; each is logged once per generation (the
    // driver may try thousands of seeds).
    enum class LayoutMessage : uint32_t {
        kStartRoom,
        kNotEnoughRooms,
        kNoCandidates,
        kExitCount,
        kNoMatch,
        kColorsRunOut,
    };
    void logLayoutOnce(LayoutMessage message, const std::string& text);
    void noteFault(LayoutFault fault);
    bool isSimpleSetup() const { return m_setupType == "simple"; }
    void rebuildCellLists();
    std::string makeSpecialName(const std::string& parentScene, const std::string& kind) const;

    std::string m_worldDataPath = kWorldDataPath;
    const ASolvedSceneQuery* m_solvedScenes = nullptr;
    AWorldProgressListener* m_progressListener = nullptr;
    int32_t m_lastAttemptCount = 0;
    int32_t m_maxAttempts = kMaxGenerationAttempts;
    LayoutFault m_attemptFault = LayoutFault::kNone;
    uint32_t m_loggedMessages = 0; // bits of LayoutMessage logged in this generation
    bool m_generating = false;
};

// Whether a name read from outside (a cache, a level file) may stand in a scene or
// zone name or a file name: not empty, no "/", "\", "..", control characters.
bool isPlainWorldName(const std::string& name);
// Whether a relative path read from outside stays inside the folder it is appended
// to (isConfinedDataName) and holds no control characters; sub-folders are allowed.
bool isConfinedWorldPath(const std::string& path);
