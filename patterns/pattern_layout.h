// APatternLayout: a set of named locations, each with a point and a colour index,
// and paths between them (by location index). Puzzle patterns are laid out along
// one; world segments build theirs from the pattern locations and paths of their
// level file, the pattern folders read theirs from files.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct APatternLocation {
    std::string name;
    glm::vec2 point{0.0f};
    int32_t colorIndex = 0;
};

// A path between two locations of the same layout.
struct APatternPath {
    int32_t from = -1; // location indices
    int32_t to = -1;
};

class APatternLayout {
public:
    explicit APatternLayout(std::string name = {}) : m_name(std::move(name)) {}

    // Appends a location (names may repeat; lookups find the first).
    void addLocation(const std::string& name, glm::vec2 point, int32_t colorIndex);
    // Appends a path between the locations of those names; false, with nothing
    // added, when either name is not a location of the layout.
    bool addPath(const std::string& fromName, const std::string& toName);
    // The index of the first location of that name, or -1.
    int32_t findLocation(const std::string& name) const;

    const std::string& getName() const { return m_name; }
    const std::vector<APatternLocation>& getLocations() const { return m_locations; }
    const std::vector<APatternPath>& getPaths() const { return m_paths; }

private:
    std::string m_name;
    std::vector<APatternLocation> m_locations;
    std::vector<APatternPath> m_paths;
};
