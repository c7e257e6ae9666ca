// The localised text table (see language_texts.h).
#include "gameflow/language_texts.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/locale.h"

namespace {

// Values are trimmed of blanks and tabs only: any other byte, a carriage return
// among them, is part of the text.
std::string trimBlanks(const std::string& text)
{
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

std::string ALanguageTexts::filePathFor(const std::string& language)
{
    return makeDataPath(std::string(kLanguageFolder) + kGameTextsFilePrefix + language + ".dat");
}

std::string ALanguageTexts::chooseLanguage(const std::string& localeName)
{
    const std::string language = localeName.substr(0, localeName.find_first_of("_-"));
    if (language == "en" || language == "de")
        return language;
    return kDefaultLanguage;
}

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
    XKKeyValueMap file;
    if (!file.loadFile(filePathFor(m_language), false)) {
        logError("Failed to read locale file, not good! %s \n", m_language.c_str());
        return false;
    }
    for (const auto& [key, value] : file.entries()) {
        std::string text = trimBlanks(value);
        m_texts[key] = text.empty() ? key : std::move(text);
    }
    return true;
}

std::string ALanguageTexts::getText(const std::string& key) const
{
    const auto it = m_texts.find(key);
    return it == m_texts.end() ? key : it->second;
}
