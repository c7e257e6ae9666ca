// Fuzzes named-segment files, both from a file (entries stripped) and from text
// in memory (entries kept as they stand).
#include "core/segmented_list.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XKSegmentedList fromFile;
    fuzzCheck(fromFile.loadFile(writeFuzzInputFile(data, size)));
    for (const auto& [name, entries] : fromFile.segments()) {
        fuzzCheck(!name.empty() && !fuzzHasWhitespace(name));
        fuzzCheck(fromFile.findSegment(name) == &entries);
        for (const std::string& entry : entries)
            fuzzCheck(!entry.empty() && !fuzzHasWhitespace(entry));
    }

    XKSegmentedList fromText;
    fuzzCheck(fromText.parseText(std::string(reinterpret_cast<const char*>(data), size)));
    // Stripping only removes blanks: both readings find the same segment names.
    fuzzCheck(fromText.segments().size() == fromFile.segments().size());
    return 0;
}
