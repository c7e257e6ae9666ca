// Heap text members (see c_string.h).
#include "render/c_string.h"

#include <cstring>

bool XKCString::assign(char*& member, const std::string& text)
{
    // A null member compares equal to the empty text, so assigning "" to null returns false and
    // allocates nothing.
    const char* current = member != nullptr ? member : "";
    if (text == current)
        return false;
    char* copy = nullptr;
    if (!text.empty()) {
        copy = new char[text.size() + 1];
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    // delete[] on null does nothing.
    delete[] member;
    member = copy;
    return true;
}
