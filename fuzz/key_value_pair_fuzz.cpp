// Fuzzes ordered pair lists and the number parsing of their values.
#include "core/key_value_map.h"
#include "core/key_value_pair.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<XKKeyValuePair> pairs;
    loadKeyValuePairs(writeFuzzInputFile(data, size), pairs);
    for (const XKKeyValuePair& pair : pairs) {
        fuzzCheck(!fuzzHasWhitespace(pair.key()) && !fuzzHasWhitespace(pair.value()));
        int32_t i = 0;
        float f = 0.0f;
        parseIntValue(pair.value(), i);
        parseFloatValue(pair.value(), f);
    }
    return 0;
}
