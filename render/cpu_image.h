// CPU images: pictures kept in memory and never put into an atlas, so their pixels
// can be read (a world segment's colour-scheme image). The resource manager caches
// them by file name; this is the loader it calls on a miss.
#pragma once

#include <string>

class XKImage;

// Loads "<data root>/<name>" as an image named `name` (a name starting with "/" is
// still taken under the data root). Count 0; null when the file does not decode
// (the PNG reader has logged why).
XKImage* loadCpuImage(const std::string& name);
