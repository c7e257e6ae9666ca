// Fuzzes brace-block files and the number parsing of their values.
#include "core/key_value_block_list.h"
#include "fuzz/fuzz_input_file.h"

// Reads any bytes as brace blocks, which must always load, then checks each block's keys and
// values for whitespace and parses every value as both numbers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XKKeyValueBlockList list;
    fuzzCheck(list.loadFromMemory(fuzzText(data, size), "fuzz input"));
    for (const XKKeyValueMap& block : list.blocks()) {
        for (const auto& [key, value] : block.entries()) {
            fuzzCheck(!fuzzHasWhitespace(key) && !fuzzHasWhitespace(value));
            int32_t i = 0;
            float f = 0.0f;
            // Unchecked result: only a crash counts here.
            parseIntValue(value, i);
            fuzzCheck(!parseFloatValue(value, f) || std::isfinite(f));
        }
    }
    return 0;
}
