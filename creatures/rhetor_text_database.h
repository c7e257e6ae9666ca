// The storyteller texts: the localised lines that storytellers speak, grouped by
// storyteller type, read once from the language's storyteller file. So far only
// the one process-wide database and the language it serves; reading the file and
// handing out texts come with the storytellers.
#pragma once

#include <string>

class ARhetorTextDatabase {
public:
    // Makes the process-wide database when there is none (later calls do nothing).
    static ARhetorTextDatabase* create();
    // The process-wide database, or null before create().
    static ARhetorTextDatabase* instance();

    // Takes the language settled by the localised text table ("en" without one).
    ARhetorTextDatabase();
    ARhetorTextDatabase(const ARhetorTextDatabase&) = delete;
    ARhetorTextDatabase& operator=(const ARhetorTextDatabase&) = delete;

    const std::string& getLanguage() const { return m_language; }

private:
    std::string m_language;
};
