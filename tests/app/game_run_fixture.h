// What the end-to-end tests of the game share on top of the game session: a fixture
// that gives each test a fresh preference folder and fixed world seeds, the start of
// a new game from the title until the avatar stands outside its arrival portal, and
// the writing of a screenshot. Uses GoogleTest, so tests only (benchmarks use
// game_session.h alone).
#pragma once

#include "app/game_session.h"

#include "core/random.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace gamedriver {

// Each test runs with a preference folder of its own, made empty before and removed
// after it (folderName under $VELDRUNE_TEST_ROOT, else the temp folder), an empty
// error log, and the worlds from kWorldSeed.
class GameRunFixture : public testing::Test {
protected:
    explicit GameRunFixture(std::string folderName) : m_folderName(std::move(folderName)) {}

    void SetUp() override
    {
        namespace fs = std::filesystem;
        const char* root = std::getenv("VELDRUNE_TEST_ROOT");
        m_preferences = (root != nullptr ? fs::path(root) : fs::temp_directory_path()) / m_folderName;
        usePreferenceFolder(m_preferences);
        fixtures::clearErrorLog();
        fixRandomSeed(kWorldSeed);
    }
    void TearDown() override
    {
        releaseRandomSeed();
        std::error_code ignored;
        std::filesystem::remove_all(m_preferences, ignored);
        forgetResolvedFolders();
    }

    std::filesystem::path m_preferences;

private:
    std::string m_folderName;
};

// From the start of the game to its title in the session's step, then the title's
// first kTitleWaitingFrames long frames; the session's step after them.
inline void reachTheTitle(GameSession& game)
{
    ASSERT_TRUE(game.driver().stepUntil([&] { return game.isIn("mainmenu"); }, kScreenFrameLimit));
    const WaitingFrames waiting(game);
    game.driver().step(kTitleWaitingFrames);
}

// A new game that has begun in its arrival portal: a key brings the avatar out.
inline void comeOutOfTheArrivalPortal(GameSession& game)
{
    game.driver().tapKey(SDLK_UP, 1);
    ASSERT_TRUE(game.driver().stepUntil([&] { return !game.avatar()->m_seated; }, kEmergeFrameLimit));
}

// A new game from a fresh start with no saved slot: the title reached, a key on it,
// the play, the avatar out of its arrival portal.
inline void startNewGame(GameSession& game)
{
    ASSERT_NO_FATAL_FAILURE(reachTheTitle(game));
    game.driver().tapKey(SDLK_RETURN, 1);
    ASSERT_TRUE(game.driver().stepUntil([&] { return game.isPlaying(); }, kLoadFrameLimit));
    ASSERT_NO_FATAL_FAILURE(comeOutOfTheArrivalPortal(game));
}

// Writes the picture as <name>.png into the screenshot folder, made where missing.
inline void saveScreenshot(const Screenshot& shot, const std::string& name)
{
    const std::filesystem::path folder = screenshotFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    EXPECT_TRUE(writePng((folder / (name + ".png")).string(), shot)) << folder;
}

} // namespace gamedriver
