// APatternLayout: the figure of a puzzle: named locations, each with a code, and paths
// that join two of them. File layouts are read from the ".ptr" files of the pattern
// groups (layout units, scaled and turned by the pattern that lays them out); a world
// segment fills its external layouts from the pattern locations and paths of its
// level file (world units, used as they are). APatternLayoutRef is a pattern set's
// choice of a layout with the placement values drawn for it.
#pragma once

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr uint64_t kMaxLayoutFileBytes = 1u << 20;  // bytes of one ".ptr" file
constexpr size_t kMaxLayoutLocations = 1024;        // locations read from one file
constexpr size_t kMaxLayoutPaths = 4096;            // paths read from one file
constexpr size_t kMaxLayoutNameBytes = 256;         // bytes of a location name in a file
constexpr float kMaxLayoutCoordinate = 100000.0f;   // layout units from the origin

// A location of a layout.
struct APatternLocation {
    float x = 0.0f;    // layout units (world units in an external layout)
    float y = 0.0f;
    int32_t c = 0;     // 0: a plain path point; other values are node kinds of the pattern kinds
    int32_t index = 0; // position in the layout's location list
    std::string name;  // what paths name it by
};

// A path between two locations, by their names; an index is 0 when its name did not
// resolve (so such a path ends at the first location).
struct APatternPath {
    APatternPath() = default;
    APatternPath(std::string start, std::string end) : s(std::move(start)), e(std::move(end)) {}

    std::string s;
    std::string e;
    int32_t startIndex = 0;
    int32_t endIndex = 0;
};

class APatternLayout {
public:
    APatternLayout() = default;

    // Appends a location with index = the count before; the name's entry points at it
    // (an earlier location of the same name stays in the list). Returns the record.
    const APatternLocation& addLocation(const std::string& name, glm::vec2 position, int32_t c);
    // Appends a path and resolves both names at once: a path added before the
    // locations it names keeps indices 0.
    void addPath(const std::string& start, const std::string& end);

    // Fills an empty layout from the ".ptr" file at makeDataPath(path): its "loc" and
    // "path" blocks in file order, the paths resolved after the last block, then the
    // bounds; blocks of another type or none are passed over. An unreadable file
    // leaves the layout empty without a message; so does one without a block or cut
    // inside a block, with one line naming the file. A file over
    // kMaxLayoutFileBytes is not read; lines that are not key=value pairs (inside a
    // block or outside any) are ignored, entries beyond the bounds above dropped and
    // values that are not numbers read as 0; each of these says so in one line
    // naming the file.
    void loadFile(const std::string& path);
    // The same over a file's text; sourceName names it in the log line.
    void loadFromMemory(const std::string& text, const std::string& sourceName);

    // The box of the locations, always holding the origin; all 0 without locations.
    void updateBounds();

    size_t getLocationCount() const { return m_locations.size(); }
    const std::vector<APatternLocation>& getLocations() const { return m_locations; }
    const std::vector<APatternPath>& getPaths() const { return m_paths; }
    // The last location added under the name, or null.
    const APatternLocation* findLocation(const std::string& name) const;

    std::string m_groupName; // the group folder that holds the file; empty for an external layout
    std::string m_fileName;  // the file's name with its extension; empty for an external layout
    float m_minX = 0.0f;
    float m_minY = 0.0f;
    float m_maxX = 0.0f;
    float m_maxY = 0.0f;

private:
    void resolvePath(APatternPath& path) const;

    std::vector<APatternLocation> m_locations;
    std::vector<APatternPath> m_paths;
    std::map<std::string, size_t> m_locationsByName; // name -> position in m_locations
};

// A layout chosen by a pattern set with the placement values drawn for it (by value:
// the layout lives as long as the program, so a copy stays valid whatever the set
// does afterwards).
struct APatternLayoutRef {
    const APatternLayout* layout = nullptr; // null: a large choice that leaves the layout to the scene
    float angle = 0.0f;                     // radians
    float scale = 1.0f;                     // extra scale of a complex pattern
    int32_t randomValue = 0;                // 0..100: picks a complex pattern's pool entry
    int32_t blockerMode = 0;                // 0..3: size class of a complex pattern's blocker; 0 none
    bool regularPool = false;               // the regular pool segment, not the "_hard" one
    bool keepRandomState = false;           // pool objects drawn on a copy of the scene's generator
    bool snapToPath = false;                // moved onto the path curve through its cell
    bool decorated = false;                 // a ring of decoration objects around it
};
