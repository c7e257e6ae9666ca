// XKCString: the zero-terminated, heap-allocated text members that some records keep
// instead of a std::string (null for an empty text), and the one way to replace them.
#pragma once

#include <string>

struct XKCString {
    // Replaces `member` (allocated with new[] or null) by a copy of `text`: false, with
    // nothing changed, when the texts are equal; an empty text leaves the member null;
    // otherwise length + 1 bytes are allocated and the old text is freed.
    static bool assign(char*& member, const std::string& text);
};
