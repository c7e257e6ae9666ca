// The storyteller text database (see rhetor_text_database.h).
#include "creatures/rhetor_text_database.h"

#include "gameflow/language_texts.h"

#include <atomic>

namespace {

std::atomic<ARhetorTextDatabase*> s_instance{nullptr};

} // namespace

ARhetorTextDatabase* ARhetorTextDatabase::create()
{
    ARhetorTextDatabase* existing = s_instance.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    ARhetorTextDatabase* database = new ARhetorTextDatabase();
    s_instance.store(database, std::memory_order_release);
    return database;
}

ARhetorTextDatabase* ARhetorTextDatabase::instance()
{
    return s_instance.load(std::memory_order_acquire);
}

ARhetorTextDatabase::ARhetorTextDatabase()
{
    const ALanguageTexts* texts = ALanguageTexts::instance();
    m_language = texts != nullptr ? texts->getLanguage() : kDefaultLanguage;
}
