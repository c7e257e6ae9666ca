// The user's locale, read from the environment as Linux programs do (LC_ALL, then
// LC_MESSAGES, then LANG). "de_DE.UTF-8" gives language "de" and region "DE";
// "C" and "POSIX" (and no setting at all) mean no locale: both are empty.
#pragma once

#include <string>

// The locale name without its code set and modifier ("de_DE" for
// "de_DE.UTF-8@euro"); empty when no locale is set or it is "C"/"POSIX".
std::string readLocaleName();

// The name up to the first "_" ("de" for "de_DE"); the whole name when it has none.
std::string localeLanguageOf(const std::string& localeName);
// The two characters after the last "_" ("DE" for "de_DE"); the first two
// characters when there is no "_".
std::string localeRegionOf(const std::string& localeName);

// Language of the current environment, read at every call.
std::string getLocaleLanguage();
// Region of the environment at the first call that finds one; kept for the rest
// of the run.
std::string getLocaleRegion();
// Forgets the region kept so far: the next call reads the environment again. For a
// process whose environment has changed (the tests of the rule above).
void forgetLocaleRegion();
