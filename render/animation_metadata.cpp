// Number reading for ".amf" metadata values (see animation_metadata.h).
#include "render/animation_metadata.h"

#include "core/key_value_map.h"
#include "core/log.h"

#include <algorithm>
#include <iterator>

namespace amf {

namespace {

// Every key some metadata reader understands; a key missing from this list is logged as unknown by
// readFile even if a reader handles it.
constexpr const char* kKnownKeys[] = {kFrameTime, kLoop, kTimes, kImageLayer, kAnchorX, kAnchorY, kAnchorY2,
    kOffsetZ, kScale2d, kAllowBend, kZList, kHeights, kAnchorCenter, kAnchorZ, kScale3d, kMeshType};

void logOutOfRange(const XKKeyValuePair& pair, double low, double high)
{
    // An empty file name prints "(no file)"; the bounds print with %g, so integer ranges show as
    // whole numbers.
    logError("Value of key '%s' in %s is out of range: '%s' (allowed %g to %g)\n", pair.key().c_str(),
        pair.file().empty() ? "(no file)" : pair.file().c_str(), printableForLog(pair.value()).c_str(), low, high);
}

} // namespace

void readFile(const std::string& path, XKKeyValuePairList& pairs)
{
    // Remembering the old size means only this file's new pairs are checked, and pairs already in
    // the list are not logged again.
    const size_t first = pairs.size();
    loadKeyValuePairs(path, pairs);
    for (size_t i = first; i < pairs.size(); ++i) {
        const std::string& key = pairs[i].key();
        // An unknown key is only logged; its pair stays in the list.
        if (std::find_if(std::begin(kKnownKeys), std::end(kKnownKeys), [&key](const char* known) {
                return key == known;
            }) == std::end(kKnownKeys))
            logError("Unknown key in animation metadata, ignored: '%s' in %s\n", printableForLog(key).c_str(),
                path.c_str());
    }
}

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
    // Any non-zero value, such as "2" or "-1", reads as true.
    out = value != 0;
    return true;
}

bool readFloatList(const XKKeyValuePair& pair, EmptyPieces empty, std::vector<float>& out)
{
    std::string text = pair.value();
    // Whitespace goes first, so "1, 2" reads as "1,2".
    removeWhitespace(text);
    std::vector<float> values;
    size_t start = 0;
    // The "<=" visits the piece after the last comma too: "1,,2," yields "1", "", "2", "". An
    // empty value gives one empty piece, so skip returns true with an empty list and reject fails.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        // After the last piece comma equals text.size(), so start passes the end and the loop
        // stops.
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
    // out changes only after every piece has read; any failure above leaves it as it was.
    out = std::move(values);
    return true;
}

bool readIntInRange(const XKKeyValuePair& pair, int32_t low, int32_t high, int32_t& out)
{
    int32_t value = 0;
    if (!readInt(pair, value))
        return false;
    // Both bounds are inclusive.
    if (value < low || value > high) {
        logOutOfRange(pair, low, high);
        return false;
    }
    out = value;
    return true;
}

bool readFloatInRange(const XKKeyValuePair& pair, float low, float high, float& out)
{
    float value = 0.0f;
    if (!readFloat(pair, value))
        return false;
    // The negated form makes NaN fail the range check.
    if (!(value >= low && value <= high)) {
        logOutOfRange(pair, low, high);
        return false;
    }
    out = value;
    return true;
}

bool readFloatListInRange(const XKKeyValuePair& pair, EmptyPieces empty, float low, float high,
                          std::vector<float>& out)
{
    std::vector<float> values;
    if (!readFloatList(pair, empty, values))
        return false;
    for (const float value : values) {
        // One piece out of range rejects the whole list.
        if (!(value >= low && value <= high)) {
            logOutOfRange(pair, low, high);
            return false;
        }
    }
    out = std::move(values);
    return true;
}

int32_t readLayer(const XKKeyValuePair& pair, const XKLayerLookup& findLayer)
{
    // Without a look-up the result is 0 and nothing is logged.
    const int32_t index = findLayer ? findLayer(pair.value()) : 0;
    // A look-up answer of 0 means the name is not a layer, whatever the name.
    if (index == 0 && findLayer)
        logError("Image layer of key '%s' in %s is not a defined layer: '%s'\n", pair.key().c_str(),
            pair.file().empty() ? "(no file)" : pair.file().c_str(), printableForLog(pair.value()).c_str());
    return index;
}

} // namespace amf
