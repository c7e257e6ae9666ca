// The localised text table (see language_texts.h).
#include "gameflow/language_texts.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/locale.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Values are trimmed of blanks and tabs only: any other byte, a carriage return
// among them, is part of the text.
std::string trimBlanks(const std::string& text)
{
    // A value made only of blanks becomes empty, which readText then replaces with its key.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

ALanguageTexts::ALanguageTexts()
{
    load();
}

ALanguageTexts::ALanguageTexts(const std::string& language) : m_language(language) {}

// Example: "de" gives data/language/game_texts_de.dat, which makeDataPath then resolves.
std::string ALanguageTexts::filePathFor(const std::string& language)
{
    std::string path = kLanguageFolder;
    path.append(kGameTextsFilePrefix).append(language).append(".dat");
    return makeDataPath(path);
}

std::string ALanguageTexts::chooseLanguage(const std::string& localeName)
{
    // Example: "de_DE.UTF-8" → "de"; "pt-BR" → "pt" → "en". A name without "_" or "-" is taken
    // whole.
    const std::string language = localeName.substr(0, localeName.find_first_of("_-"));
    if (language == "en" || language == "de")
        return language;
    return kDefaultLanguage;
}

// A failure leaves m_loaded false, so a later call tries again; when the first choice is already
// "en", the same file is read twice.
void ALanguageTexts::load()
{
    if (m_loaded)
        return;
    m_language = chooseLanguage(readLocaleName());
    if (readFile()) {
        m_loaded = true;
        return;
    }
    m_language = kDefaultLanguage;
    if (readFile()) {
        m_loaded = true;
        return;
    }
    logError("Critical failure loading language strings, data-files are missing!\n");
}

bool ALanguageTexts::readFile()
{
    const std::string path = filePathFor(m_language);
    std::string content;
    const XKBoundedRead read = readBoundedFile(path, kMaxGameTextsFileBytes, content);
    if (read != XKBoundedRead::kRead) {
        // errno still tells why the file could not be opened, read or was refused.
        const int reason = errno;
        logError("Failed to read locale file, not good! %s %s: %s\n", m_language.c_str(), path.c_str(),
                 std::strerror(reason));
        return false;
    }
    readText(content, path);
    return true;
}

void ALanguageTexts::readText(const std::string& content, const std::string& nameForLog)
{
    XKKeyValueMap file;
    file.loadFromMemory(content, false, nameForLog);
    for (const auto& [key, value] : file.entries()) {
        std::string text = trimBlanks(value);
        // A later line overwrites an earlier one with the same key, also across readText calls; an
        // empty value stores the key itself.
        m_texts[key] = text.empty() ? key : std::move(text);
    }
}

std::string ALanguageTexts::getText(const std::string& key) const
{
    const auto it = m_texts.find(key);
    if (it != m_texts.end())
        return it->second;
    // Only the set of reported keys is written here, under the mutex, so concurrent callers log
    // each missing key once.
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(m_missingMutex);
        first = m_reportedMissing.insert(key).second;
    }
    if (first)
        logError("Text key '%s' is missing from %s, showing the key.\n", key.c_str(),
                 filePathFor(m_language).c_str());
    return key;
}
