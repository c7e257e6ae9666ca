// Fuzzes the achievements-file reader ("achievements.dat") from memory: a file
// is refused with every achievement locked, or read; either way the store
// answers for exactly the twelve numbers.
#include "fuzz/fuzz_input_file.h"
#include "fuzz/save_file_input.h"
#include "gameflow/achievements.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fileFromFuzzInput(data, size);
    AAchievements store("/nonexistent/achievements.dat", [] { return int64_t(0); });
    store.setFlag(kAchievementPractice);
    std::istringstream in(file, std::ios::binary);
    const bool read = store.loadFromStream(in, "fuzz input");
    int unlocked = 0;
    for (int32_t number = 1; number <= kAchievementCount; ++number)
        unlocked += store.isUnlocked(number) ? 1 : 0;
    fuzzCheck(read || unlocked == 0);
    fuzzCheck(!store.isUnlocked(0) && !store.isUnlocked(kAchievementCount + 1));
    return 0;
}
