// Random UUIDs (version 4) in their 36-character lower-case text form, from the
// system's random source; session and user ids are made with it.
#pragma once

#include <cstddef>
#include <string>

constexpr std::size_t kUuidTextLength = 36; // 8-4-4-4-12 hexadecimal digits with hyphens

// Replaces the text with a new random UUID such as 1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b.
void makeUuidString(std::string& out);

// True when the text has the 36-character lower-case form that makeUuidString gives.
bool isUuidString(const std::string& text);
