// Number reading for ".amf" metadata values (see animation_metadata.h).
#include "render/animation_metadata.h"

#include "core/key_value_map.h"

namespace amf {

bool readInt(const XKKeyValuePair& pair, int32_t& out)
{
    if (parseIntValue(pair.value(), out))
        return true;
    logMalformedNumber(pair.key(), pair.value(), pair.file());
    return false;
}

bool readFloat(const XKKeyValuePair& pair, float& out)
{
    if (parseFloatValue(pair.value(), out))
        return true;
    logMalformedNumber(pair.key(), pair.value(), pair.file());
    return false;
}

bool readFlag(const XKKeyValuePair& pair, bool& out)
{
    int32_t value = 0;
    if (!readInt(pair, value))
        return false;
    out = value != 0;
    return true;
}

bool readFloatList(const XKKeyValuePair& pair, EmptyPieces empty, std::vector<float>& out)
{
    std::string text = pair.value();
    removeWhitespace(text);
    std::vector<float> values;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) {
            if (empty == EmptyPieces::skip)
                continue;
            logMalformedNumber(pair.key(), pair.value(), pair.file());
            return false;
        }
        float value = 0.0f;
        if (!parseFloatValue(piece, value)) {
            logMalformedNumber(pair.key(), pair.value(), pair.file());
            return false;
        }
        values.push_back(value);
    }
    out = std::move(values);
    return true;
}

} // namespace amf
