// JSON string literals for the analytics requests: values from game code, error
// messages and files are escaped so that no text can break the request body.
#pragma once

#include <string>
#include <string_view>

// Appends the text as the inside of a JSON string (without the quotes): quote
// and backslash are escaped, control characters become \n, \r, \t, \b, \f or
// \u00XX, and bytes that are not valid UTF-8 are replaced by U+FFFD so that
// the body stays valid UTF-8.
void appendJsonEscaped(std::string& out, std::string_view text);

std::string escapeJsonString(std::string_view text);
