// JSON string escaping over UTF-8 text (utf8-cpp repairs broken sequences).
#include "core/json_string.h"

#include <utf8.h>

#include <cstdio>
#include <iterator>

void appendJsonEscaped(std::string& out, std::string_view text)
{
    std::string valid;
    // The repaired copy is built only when invalid bytes are found. text then views valid, which
    // lives until the function returns.
    if (utf8::find_invalid(text.begin(), text.end()) != text.end()) {
        utf8::replace_invalid(text.begin(), text.end(), std::back_inserter(valid));
        text = valid;
    }
    // Every input byte yields at least one output byte, so this is a lower bound on the final
    // size.
    out.reserve(out.size() + text.size());
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += code;
            } else {
                out += c;
            }
        }
    }
}

std::string escapeJsonString(std::string_view text)
{
    std::string out;
    appendJsonEscaped(out, text);
    return out;
}
