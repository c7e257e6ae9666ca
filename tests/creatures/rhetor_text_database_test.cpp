// The storyteller texts follow the language that the localised text table settled.
#include "creatures/rhetor_text_database.h"
#include "gameflow/language_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(RhetorTextDatabase, servesTheLanguageOfTheTextTable)
{
    ARhetorTextDatabase beforeTheTable; // no table yet: English
    EXPECT_EQ(beforeTheTable.getLanguage(), "en");

    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ALanguageTexts::create();
    unsetenv("LC_ALL");
    ARhetorTextDatabase* database = ARhetorTextDatabase::create();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->getLanguage(), "de");
    EXPECT_EQ(ARhetorTextDatabase::create(), database);
}
