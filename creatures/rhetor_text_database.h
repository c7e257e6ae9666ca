// The storyteller texts: the localised lines that storytellers speak, grouped by
// storyteller type, read once from the language's storyteller file. So far only
// the one process-wide database and the language it serves; reading the file and
// handing out texts come with the storytellers.
#pragma once

#include "core/service.h"

#include <string>

class ARhetorTextDatabase : public XKService<ARhetorTextDatabase> {
public:
    // Takes the language settled by the localised text table ("en" without one).
    ARhetorTextDatabase();
    ARhetorTextDatabase(const ARhetorTextDatabase&) = delete;
    ARhetorTextDatabase& operator=(const ARhetorTextDatabase&) = delete;

    const std::string& getLanguage() const { return m_language; }

private:
    std::string m_language;
};
