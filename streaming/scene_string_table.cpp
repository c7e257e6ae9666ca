// The string table of a scene cache file (see scene_string_table.h).
#include "streaming/scene_string_table.h"

ASceneStringTable::ASceneStringTable()
{
    m_strings.emplace_back();
    m_indices.emplace(std::string(), 0u);
}

uint32_t ASceneStringTable::getIndex(const std::string& text)
{
    const auto found = m_indices.find(text);
    if (found != m_indices.end())
        return found->second;
    const uint32_t index = static_cast<uint32_t>(m_strings.size());
    m_strings.push_back(text);
    m_indices.emplace(text, index);
    return index;
}

const std::string* ASceneStringTable::getString(uint32_t index) const
{
    return index < m_strings.size() ? &m_strings[index] : nullptr;
}
