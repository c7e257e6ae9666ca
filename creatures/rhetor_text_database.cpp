// The storyteller text database (see rhetor_text_database.h).
#include "creatures/rhetor_text_database.h"

#include "gameflow/language_texts.h"

ARhetorTextDatabase::ARhetorTextDatabase()
{
    const ALanguageTexts* texts = ALanguageTexts::instance();
    m_language = texts != nullptr ? texts->getLanguage() : kDefaultLanguage;
}
