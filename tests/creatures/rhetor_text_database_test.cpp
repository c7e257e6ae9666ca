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
    const XKServiceScope<ALanguageTexts> texts;
    unsetenv("LC_ALL");
    const XKServiceScope<ARhetorTextDatabase> database;
    EXPECT_EQ(ARhetorTextDatabase::instance(), database.get());
    EXPECT_EQ(database->getLanguage(), "de");
}
