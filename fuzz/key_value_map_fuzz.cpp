// Fuzzes flat key=value files: loading with and without value stripping, and
// the number parsing of every value (a float that parses is always finite).
#include "core/key_value_map.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzzText(data, size);
    for (const bool stripValues : {true, false}) {
        XKKeyValueMap map;
        fuzzCheck(map.loadFromMemory(text, stripValues, "fuzz input"));
        for (const auto& [key, value] : map.entries()) {
            fuzzCheck(!fuzzHasWhitespace(key));
            fuzzCheck(!stripValues || !fuzzHasWhitespace(value));
            int32_t i = 0;
            float f = 0.0f;
            parseIntValue(value, i);
            fuzzCheck(!parseFloatValue(value, f) || std::isfinite(f));
        }
    }
    return 0;
}
