// UTF-8 checks and UTF-8 <-> UTF-16 conversion. Paths and texts inside the program
// are UTF-8; UTF-16 is made only for the few consumers that need it. File calls
// take UTF-8 paths directly but check them with isValidUtf8Text first.
#pragma once

#include <cstdint>
#include <string>

// True when the text is UTF-8, where a sequence cut off by the end of the text
// counts as acceptable (the converter turns it into U+FFFD). An invalid sequence
// logs "Invalid UTF8 string in copyUTF8ToWChar()" and gives false.
bool isValidUtf8Text(const std::string& text);

// Converts UTF-8 to UTF-16. False, with one error line, when the text is not
// UTF-8 (see isValidUtf8Text); out is then left empty. An empty text converts to
// an empty string.
bool copyUTF8ToWChar(const std::string& text, std::u16string& out);

// Converts the first `length` UTF-16 units to UTF-8; empty for a length of 0 or
// less. Unpaired surrogates become U+FFFD.
std::string wideToUtf8(const char16_t* text, int32_t length);
