// Fuzzes named-segment files, both as a file's bytes (entries stripped) and as
// text in memory (entries kept as they stand).
#include "core/segmented_list.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzzText(data, size);
    XKSegmentedList fromFile;
    fuzzCheck(fromFile.loadFromMemory(text));
    for (const auto& [name, entries] : fromFile.segments()) {
        fuzzCheck(!name.empty() && !fuzzHasWhitespace(name));
        fuzzCheck(fromFile.findSegment(name) == &entries);
        for (const std::string& entry : entries)
            fuzzCheck(!entry.empty() && !fuzzHasWhitespace(entry));
    }

    XKSegmentedList fromText;
    fuzzCheck(fromText.parseText(text));
    // Stripping only removes blanks: both readings find the same segment names.
    fuzzCheck(fromText.segments().size() == fromFile.segments().size());
    return 0;
}
