// Fuzz target: PNG bytes of any shape through the decoder and, when they decode, the
// transparent-pixel pass. A damaged file must fail cleanly, never read or write out
// of bounds or allocate for sizes no atlas could hold.
#include "core/png_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XKImageBuffer buffer;
    if (decodePngRGBA(buffer, data, size, "fuzz input"))
        fixTransparentPixels(buffer);
    return 0;
}
