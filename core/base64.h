// Base64 text of binary data (the standard alphabet with "=" padding), used for
// the signature header of analytics requests. Pure function, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Every three bytes become four characters; a final group of one or two bytes
// gives two or three characters followed by "==" or "=". Zero bytes give "".
std::string base64Encode(const std::uint8_t* bytes, std::size_t count);
