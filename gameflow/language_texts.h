// The game's interface texts in the player's language: one key=value file per
// language under data/language, read once at start-up. Loading it is also the
// engine's check that the game data is installed at all.
#pragma once

#include "core/service.h"

#include <cstdint>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

constexpr const char* kLanguageFolder = "data/language/";   // relative to the data root
constexpr const char* kGameTextsFilePrefix = "game_texts_"; // + language code + ".dat"
constexpr const char* kDefaultLanguage = "en";
constexpr uint64_t kMaxGameTextsFileBytes = 1u << 20; // bytes of one language's file

class ALanguageTexts : public XKService<ALanguageTexts> {
public:
    // An empty table, then load(). The game makes its table once with create() and
    // never destroys it; tests make their own.
    ALanguageTexts();
    // An empty table of the language that reads nothing (readText fills it).
    explicit ALanguageTexts(const std::string& language);
    ALanguageTexts(const ALanguageTexts&) = delete;
    ALanguageTexts& operator=(const ALanguageTexts&) = delete;

    // Chooses the language (German when the user's locale says so, else English)
    // and reads its file; when that fails, English is tried once more. Does nothing
    // when the table is already loaded.
    void load();
    // Reads the file of the current language into the table. False (one error line
    // naming the language, the file and the reason) when it cannot be read.
    bool readFile();
    // Adds the key=value lines of a language file's text to the table, as readFile
    // does with the file's bytes; nameForLog names the text in error lines.
    void readText(const std::string& content, const std::string& nameForLog);

    // The text of the key, or the key itself when the table has none; a missing key
    // is logged the first time it is asked for, naming the language file, so that a
    // translator sees what the file lacks. Returned by value, so that a text looked
    // up with a temporary key never refers to it. Safe from any thread.
    std::string getText(const std::string& key) const;

    // A file was read; the engine's start-up tests this.
    bool isLoaded() const { return m_loaded; }
    // "en" or "de": the language whose file was read ("en" after a failure).
    const std::string& getLanguage() const { return m_language; }
    size_t size() const { return m_texts.size(); }

    // The path of a language's text file, resolved against the data root.
    static std::string filePathFor(const std::string& language);
    // The language code the user's locale asks for when the game offers it, else
    // "en". The language part of a locale name ends at "_" or "-".
    static std::string chooseLanguage(const std::string& localeName);

private:
    bool m_loaded = false;
    std::string m_language = kDefaultLanguage;
    std::unordered_map<std::string, std::string> m_texts;
    // Keys already reported missing; each is logged once per table.
    mutable std::mutex m_missingMutex;
    mutable std::unordered_set<std::string> m_reportedMissing;
};
