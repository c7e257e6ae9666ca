// Fuzzes ordered pair lists and the number parsing of their values.
#include "core/key_value_map.h"
#include "core/key_value_pair.h"
#include "fuzz/fuzz_input_file.h"

// Loads any bytes as ordered pairs, then checks each key and value for whitespace and each value's
// number parsing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<XKKeyValuePair> pairs;
    // Success goes unchecked: only the pairs it gave are tested.
    loadKeyValuePairsFromMemory(fuzzText(data, size), "fuzz input", pairs);
    for (const XKKeyValuePair& pair : pairs) {
        fuzzCheck(!fuzzHasWhitespace(pair.key()) && !fuzzHasWhitespace(pair.value()));
        int32_t i = 0;
        float f = 0.0f;
        parseIntValue(pair.value(), i);
        fuzzCheck(!parseFloatValue(pair.value(), f) || std::isfinite(f));
    }
    return 0;
}
