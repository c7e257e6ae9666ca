// UTF-8 validation and UTF-16 conversion on utf8cpp (see utf8_convert.h).
#include "core/utf8_convert.h"

#include "core/log.h"

#include <utf8.h>

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Length of the leading part of the text that is whole, valid UTF-8. *cutOff is
// set when the rest is one sequence that the end of the text cut short.
size_t validUtf8Prefix(const std::string& text, bool* cutOff)
{
    *cutOff = false;
    // On an error validate_next leaves `it` at the start of the bad sequence, so the length counts
    // only whole sequences. For "A\xE2\x82" it gives 1 with cutOff set.
    std::string::const_iterator it = text.begin();
    while (it != text.end()) {
        std::string::const_iterator next = it;
        const utf8::internal::utf_error error = utf8::internal::validate_next(next, text.end());
        if (error != utf8::internal::UTF8_OK) {
            *cutOff = error == utf8::internal::NOT_ENOUGH_ROOM;
            break;
        }
        it = next;
    }
    return static_cast<size_t>(it - text.begin());
}

} // namespace

bool isValidUtf8Text(const std::string& text)
{
    bool cutOff = false;
    if (validUtf8Prefix(text, &cutOff) == text.size() || cutOff)
        return true;
    logError("Invalid UTF8 string in copyUTF8ToWChar()\n");
    return false;
}

bool copyUTF8ToWChar(const std::string& text, std::u16string& out)
{
    out.clear();
    bool cutOff = false;
    const size_t valid = validUtf8Prefix(text, &cutOff);
    if (valid != text.size() && !cutOff) {
        logError("Invalid UTF8 string in copyUTF8ToWChar()\n");
        return false;
    }
    // Only the validated prefix reaches the unchecked converter; the cut-off tail is never passed
    // to it.
    utf8::unchecked::utf8to16(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(valid),
                              std::back_inserter(out));
    if (cutOff)
        out.push_back(kReplacementCharacter);
    return true;
}

std::string wideToUtf8(const char16_t* text, int32_t length)
{
    std::string result;
    if (text == nullptr || length <= 0)
        return result;
    // Each UTF-16 unit yields at least one byte, so length is a lower bound on the result's size.
    result.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        uint32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            // Worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low
            // unit is consumed.
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = kReplacementCharacter;
        }
        utf8::unchecked::append(codePoint, std::back_inserter(result));
    }
    return result;
}
