// The localised text table: the file rules of the game-text files, the choice of
// language with its fall-back to English, and the shipped English and German files.
#include "gameflow/language_texts.h"
#include "core/log.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets the locale the way the user's environment would; null means no locale.
void setLocale(const char* name)
{
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    if (name != nullptr)
        setenv("LC_ALL", name, 1);
    else
        unsetenv("LC_ALL");
}

void writeFile(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs each test in a folder of its own whose data/language holds only what the
// test writes there; the process's working folder is restored afterwards.
class LanguageTextsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        m_folder = m_previous / ("language_case_" + std::to_string(s_counter++));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "data" / "language");
        fs::current_path(m_folder);
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
        fs::remove_all(m_folder);
        setLocale(nullptr);
    }

    void writeTexts(const std::string& language, const std::string& content)
    {
        writeFile(m_folder / "data" / "language" / ("game_texts_" + language + ".dat"), content);
    }
    void removeTexts(const std::string& language)
    {
        fs::remove(m_folder / "data" / "language" / ("game_texts_" + language + ".dat"));
    }
    std::string errorLog() const { return readFile(m_folder / kErrorLogFileName); }

    fs::path m_previous;
    fs::path m_folder;
    static inline int s_counter = 0;
};

} // namespace

TEST_F(LanguageTextsTest, readsTextsByTheFileRules)
{
    struct Case {
        const char* content;
        const char* key;
        const char* expected; // what getText answers
        size_t entries;       // keys in the table (0: the line was not taken)
    };
    const Case kCases[] = {
        {"a=b\n", "a", "a", 0},                                   // 3 characters: ignored
        {"ab=c\n", "ab", "c", 1},                                 // 4 characters: taken
        {"#ok=Fine\n", "#ok", "#ok", 0},                          // comment
        {"#ok=Fine\nok=Good\n", "ok", "Good", 1},
        {"no equals sign here\n", "noequalssignhere", "noequalssignhere", 0},
        {"title = a=b=c \n", "title", "a=b=c", 1},                // key stripped, "=" kept in the value
        {"new game = New Game\n", "newgame", "New Game", 1},      // blanks removed from the key only
        {"k=first\nk=second\n", "k", "second", 1},                // the later line wins
        {"k=\t  Hello  World \t\n", "k", "Hello  World", 1},      // blanks and tabs trimmed at both ends
        {"k=v\r\n", "k", "v\r", 1},                               // a carriage return is not trimmed
        {"empty=   \t \n", "empty", "empty", 1},                  // blank value: the key itself
        {"empty=\n", "empty", "empty", 1},
        {"back=Zur\xc3\xbc" "ck\n", "back", "Zur\xc3\xbc" "ck", 1}, // UTF-8 passes unchanged
        {"\n\n\nquit=Quit", "quit", "Quit", 1},                   // empty lines, no final line feed
        {"ok=OK\nmissing_key_asked=\n", "absent", "absent", 2},   // a key the file lacks
    };
    setLocale("en_GB.UTF-8");
    for (const Case& c : kCases) {
        writeTexts("en", c.content);
        ALanguageTexts texts;
        ASSERT_TRUE(texts.isLoaded()) << c.content;
        EXPECT_EQ(texts.getText(c.key), c.expected) << c.content;
        EXPECT_EQ(texts.size(), c.entries) << c.content;
    }
}

TEST_F(LanguageTextsTest, choosesTheLanguageAndFallsBackToEnglish)
{
    struct Case {
        const char* locale; // null: no locale set
        bool englishFile;
        bool germanFile;
        bool loaded;
        const char* language;
        const char* marker;      // getText("marker")
        int germanFailures;      // "Failed to read locale file, not good! de " lines
        int englishFailures;     // the same with "en"
        bool critical;           // the line that stops the game
    };
    const Case kCases[] = {
        {"en_US.UTF-8", true, true, true, "en", "English", 0, 0, false},
        {"en_GB", true, true, true, "en", "English", 0, 0, false},
        {"de_DE.UTF-8", true, true, true, "de", "Deutsch", 0, 0, false},
        {"de_AT", true, true, true, "de", "Deutsch", 0, 0, false},
        {"de-AT", true, true, true, "de", "Deutsch", 0, 0, false},
        {"en-GB", true, true, true, "en", "English", 0, 0, false},
        {"fr-FR", true, true, true, "en", "English", 0, 0, false},
        {"de", true, true, true, "de", "Deutsch", 0, 0, false},
        {"fr_FR.UTF-8", true, true, true, "en", "English", 0, 0, false},
        {"deu", true, true, true, "en", "English", 0, 0, false},  // three letters: not offered
        {"d", true, true, true, "en", "English", 0, 0, false},
        {"C", true, true, true, "en", "English", 0, 0, false},
        {nullptr, true, true, true, "en", "English", 0, 0, false},
        {"de_DE.UTF-8", true, false, true, "en", "English", 1, 0, false}, // German missing
        {"de_DE.UTF-8", false, false, false, "en", "marker", 1, 1, true},
        {"en_US.UTF-8", false, true, false, "en", "marker", 0, 2, true},   // English asked twice
        {nullptr, false, false, false, "en", "marker", 0, 2, true},
    };
    for (const Case& c : kCases) {
        const std::string label = c.locale ? c.locale : "(no locale)";
        removeTexts("en");
        removeTexts("de");
        if (c.englishFile)
            writeTexts("en", "marker=English\n");
        if (c.germanFile)
            writeTexts("de", "marker=Deutsch\n");
        fs::remove(m_folder / kErrorLogFileName);
        setLocale(c.locale);

        ALanguageTexts texts;
        EXPECT_EQ(texts.isLoaded(), c.loaded) << label;
        EXPECT_EQ(texts.getLanguage(), c.language) << label;
        EXPECT_EQ(texts.getText("marker"), c.marker) << label;
        const std::string log = errorLog();
        // Each failure names the language, the file and the reason.
        EXPECT_EQ(fixtures::countOccurrences(log, "Failed to read locale file, not good! de "
                      "./data/language/game_texts_de.dat: No such file or directory\n"), c.germanFailures) << label;
        EXPECT_EQ(fixtures::countOccurrences(log, "Failed to read locale file, not good! en "
                      "./data/language/game_texts_en.dat: No such file or directory\n"), c.englishFailures) << label;
        EXPECT_EQ(fixtures::countOccurrences(log, "Critical failure loading language strings, data-files are missing!\n"),
            c.critical ? 1 : 0) << label;
    }
}

TEST_F(LanguageTextsTest, aFolderInPlaceOfTheFileIsNamedWithItsReason)
{
    setLocale("de_DE.UTF-8");
    fs::create_directories(m_folder / "data" / "language" / "game_texts_de.dat");
    writeTexts("en", "marker=English\n");
    ALanguageTexts texts;
    EXPECT_TRUE(texts.isLoaded());
    EXPECT_EQ(texts.getLanguage(), "en");
    const std::string log = errorLog();
    EXPECT_EQ(fixtures::countOccurrences(log, "Failed to read locale file, not good! de "
                  "./data/language/game_texts_de.dat: Is a directory\n"), 1) << log;
    EXPECT_EQ(fixtures::countOccurrences(log, "too large"), 0) << log;
}

TEST_F(LanguageTextsTest, eachMissingKeyIsLoggedOnceNamingTheFile)
{
    setLocale("de_DE.UTF-8");
    writeTexts("de", "ok=Gut\n");
    ALanguageTexts texts;
    ASSERT_TRUE(texts.isLoaded());
    fs::remove(m_folder / kErrorLogFileName);
    const char* const kLookups[] = {"ok", "quit", "quit", "back", "quit", "ok", "back"};
    for (const char* key : kLookups)
        texts.getText(key);
    EXPECT_EQ(texts.getText("quit"), "quit"); // the key is still what is shown
    const std::string log = errorLog();
    for (const char* key : {"quit", "back"}) {
        EXPECT_EQ(fixtures::countOccurrences(log, std::string("Text key '") + key + "' is missing from "
                      "./data/language/game_texts_de.dat"), 1) << key << "\n" << log;
    }
    EXPECT_EQ(fixtures::countOccurrences(log, "'ok'"), 0) << log;
    EXPECT_EQ(fixtures::countOccurrences(log, "\n"), 2) << log;

    // Another table reports its own missing keys again.
    ALanguageTexts other;
    fs::remove(m_folder / kErrorLogFileName);
    other.getText("quit");
    EXPECT_EQ(fixtures::countOccurrences(errorLog(), "Text key 'quit' is missing"), 1) << errorLog();
}

TEST_F(LanguageTextsTest, loadsOnceAndKeepsItsTable)
{
    setLocale("de_DE.UTF-8");
    writeTexts("de", "marker=Deutsch\n");
    writeTexts("en", "marker=English\n");
    ALanguageTexts texts;
    ASSERT_TRUE(texts.isLoaded());
    // The table is filled once: a later load with other files and another locale changes nothing.
    writeTexts("de", "marker=Anders\n");
    setLocale("en_US.UTF-8");
    texts.load();
    EXPECT_EQ(texts.getLanguage(), "de");
    EXPECT_EQ(texts.getText("marker"), "Deutsch");
    EXPECT_EQ(texts.size(), 1u);
}

TEST_F(LanguageTextsTest, aNamedTextOutlivesItsTemporaryKey)
{
    setLocale("en_US.UTF-8");
    writeTexts("en", "ok=Fine\n");
    ALanguageTexts texts;
    const std::string found = texts.getText(std::string("ok"));
    const std::string missing = texts.getText(std::string("not_there"));
    EXPECT_EQ(found, "Fine");
    EXPECT_EQ(missing, "not_there");
}

TEST_F(LanguageTextsTest, processTableLivesFromCreationToDestruction)
{
    setLocale("en_US.UTF-8");
    writeTexts("en", "ok=Fine\n");
    EXPECT_EQ(ALanguageTexts::instance(), nullptr);
    {
        const XKServiceScope<ALanguageTexts> texts;
        EXPECT_EQ(ALanguageTexts::instance(), texts.get());
        EXPECT_EQ(texts->getText("ok"), "Fine");
    }
    EXPECT_EQ(ALanguageTexts::instance(), nullptr);
}

// The files shipped in data/language: every key the program looks up, in both
// languages, each with a text of its own.
TEST(LanguageTextsData, shippedFilesHoldEveryKey)
{
    const char* const kKeys[] = {"ok", "cancel", "back", "resume", "new_game", "load_game", "restart_world",
        "unstuck", "settings", "quit", "restart_sure", "graphics", "fullscreen", "music", "sound_fx", "credits",
        "low", "medium", "high", "ultra", "on", "off", "new_game_title", "load_game_title", "existing_data",
        "saving", "save_failed", "save_corrupted", "scene_load_failed", "press_any",
        // The credits file's words.
        "credits_made_by", "credits_roles", "credits_team", "credits_pictures_sounds", "credits_generated",
        "credits_made_with", "credits_build_tools", "credits_test_tools", "credits_typeface", "credits_sound_engine",
        "credits_sound_layer", "credits_open_source", "credits_thanks"};
    const char* const kLocales[] = {"en_US.UTF-8", "de_DE.UTF-8"};
    const char* const kLanguages[] = {"en", "de"};
    for (int i = 0; i < 2; ++i) {
        setLocale(kLocales[i]);
        ALanguageTexts texts;
        ASSERT_TRUE(texts.isLoaded()) << kLanguages[i];
        EXPECT_EQ(texts.getLanguage(), kLanguages[i]);
        for (const char* key : kKeys) {
            const std::string text = texts.getText(key);
            EXPECT_NE(text, key) << kLanguages[i] << ": no text for " << key;
            EXPECT_EQ(text.find('\r'), std::string::npos) << kLanguages[i] << ": " << key;
        }
        EXPECT_EQ(texts.size(), std::size(kKeys)) << kLanguages[i] << ": keys the program does not look up";
    }
    setLocale(nullptr);
    // The German texts are German: a sample differs from the English one.
    setLocale("en_US.UTF-8");
    const std::string englishBack = ALanguageTexts().getText("back");
    setLocale("de_DE.UTF-8");
    const std::string germanBack = ALanguageTexts().getText("back");
    setLocale(nullptr);
    EXPECT_EQ(englishBack, "Back");
    EXPECT_EQ(germanBack, "Zur\xc3\xbc" "ck");
}
