// Locale names from the environment (see locale.h).
#include "platform/locale.h"

#include <cstdlib>
#include <mutex>

namespace {

constexpr char kLocaleSeparator = '_';
constexpr size_t kRegionLength = 2; // characters

std::mutex s_regionMutex;
std::string s_region;

} // namespace

std::string readLocaleName()
{
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            name = value;
            break;
        }
    }
    // "language_REGION.codeset@modifier": only language and region matter here.
    const size_t end = name.find_first_of(".@");
    if (end != std::string::npos)
        name.resize(end);
    if (name == "C" || name == "POSIX")
        name.clear();
    return name;
}

std::string localeLanguageOf(const std::string& localeName)
{
    return localeName.substr(0, localeName.find(kLocaleSeparator));
}

std::string localeRegionOf(const std::string& localeName)
{
    const size_t separator = localeName.rfind(kLocaleSeparator);
    if (separator == std::string::npos)
        return localeName.substr(0, kRegionLength);
    return localeName.substr(separator + 1, kRegionLength);
}

std::string getLocaleLanguage()
{
    return localeLanguageOf(readLocaleName());
}

std::string getLocaleRegion()
{
    // Kept once known; an empty answer is asked again next time. The loader thread
    // may ask as well, so the fill is locked.
    const std::lock_guard<std::mutex> lock(s_regionMutex);
    if (s_region.empty())
        s_region = localeRegionOf(readLocaleName());
    return s_region;
}

void forgetLocaleRegion()
{
    const std::lock_guard<std::mutex> lock(s_regionMutex);
    s_region.clear();
}
