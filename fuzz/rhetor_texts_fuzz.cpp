// Fuzzes the storyteller text file: any bytes as the English ".ldt" file of a data
// root of its own (linked to the in-memory input), read into a database that is then
// used as the storytellers use it: texts of every kind picked, taken back by id,
// told and given back, and the free lists refreshed from a save slot.
#include "creatures/rhetor_text_database.h"
#include "fuzz/fuzz_input_file.h"
#include "streaming/save_slot.h"

#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

constexpr int32_t kKinds[] = {kRhetorTypeWolf, kRhetorTypeDeer, kRhetorTypeCat, kRhetorTypeRabbit,
    kRhetorTypeLargeWolf, kRhetorTypeLargeDeer, kRhetorTypeLargeCat, 0, 5};

void removeRoot();

// A data root in the temporary folder whose text file is the input file.
const std::string& dataRoot(const std::string& inputPath)
{
    static const std::string root = [&] {
        const std::filesystem::path base =
            std::filesystem::temp_directory_path() / ("veldrune-rhetor-fuzz-" + std::to_string(getpid()));
        std::error_code error;
        std::filesystem::remove_all(base, error);
        std::filesystem::create_directories(base / "data" / "language", error);
        std::filesystem::create_symlink(inputPath, rhetorTextsPath(base.string(), "en"), error);
        fuzzCheck(!error);
        std::atexit(removeRoot);
        return base.string();
    }();
    return root;
}

void removeRoot()
{
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
        ("veldrune-rhetor-fuzz-" + std::to_string(getpid())), error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& input = writeFuzzInputFile(data, size);
    const std::unique_ptr<ASaveSlot> slot = createSaveSlot(1);
    bool withSlot = size % 2 == 0;
    ARhetorTextDatabase database("en", dataRoot(input), [&] { return withSlot ? slot.get() : nullptr; });
    database.seedRandom(static_cast<uint32_t>(size));
    database.refreshSolvedTexts();
    for (const int32_t kind : kKinds) {
        const std::vector<const ARhetorText*> texts = database.getTexts(kind);
        fuzzCheck(texts.size() == database.getTextCount(kind));
        fuzzCheck(rhetorSectionName(kind) != nullptr || !database.hasGroup(kind));
        for (const ARhetorText* text : texts) {
            fuzzCheck(!text->id.empty() && text->id.find(' ') == std::string::npos);
            fuzzCheck(!text->lines.empty() && text->type == kind);
        }
        // Picks never fail while the kind has texts, and repeat once all are held.
        for (size_t i = 0; i < texts.size() + 2; ++i) {
            const ARhetorText* picked = database.getRandomText(kind);
            fuzzCheck((picked != nullptr) == !texts.empty());
            if (picked == nullptr)
                continue;
            fuzzCheck(database.takeTextById(kind, picked->id) != nullptr);
            if (i % 3 == 0)
                database.setTextSolved(picked);
            else
                database.returnText(picked);
        }
        // A refresh counts every text as free or told, with a slot; without one
        // nothing is free.
        withSlot = !withSlot;
        database.refreshSolvedTexts();
        const size_t free = database.getFreeList(kind).size();
        if (withSlot)
            fuzzCheck(free + database.getSolvedCount(kind) == texts.size());
        else
            fuzzCheck(free == 0 && database.getSolvedCount(kind) == 0);
    }
    return 0;
}
