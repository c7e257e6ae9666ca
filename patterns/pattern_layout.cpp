// Named locations and paths of a pattern (see pattern_layout.h).
#include "patterns/pattern_layout.h"

void APatternLayout::addLocation(const std::string& name, glm::vec2 point, int32_t colorIndex)
{
    m_locations.push_back({name, point, colorIndex});
}

bool APatternLayout::addPath(const std::string& fromName, const std::string& toName)
{
    const int32_t from = findLocation(fromName);
    const int32_t to = findLocation(toName);
    if (from < 0 || to < 0)
        return false;
    m_paths.push_back({from, to});
    return true;
}

int32_t APatternLayout::findLocation(const std::string& name) const
{
    for (size_t i = 0; i < m_locations.size(); ++i) {
        if (m_locations[i].name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}
