// Helpers for tests of the image-folder resources (animations, groups, static
// groups, image sets): small PNG fixtures written on the spot, in-memory images, the
// engine's layer names and the folder decoder; text files and the error log come
// from test_files.h.
#pragma once

#include "render/animation_metadata.h"
#include "support/test_files.h"

#include <cstdint>
#include <string>
#include <vector>

class XKImage;
class XKResourceMgr;

namespace fixtures {

// The layer table the engine defines at start-up ("main_char" 1 ... "gui" 6).
XKLayerLookup engineLayers();
// Defines that table on the resource manager, as the engine does at start-up.
void defineEngineLayers(XKResourceMgr& resources);

// Writes a width x height RGBA PNG whose pixels are all `rgba` (0xAABBGGRR, red in
// the lowest byte), creating missing folders.
void writePng(const std::string& path, int width, int height, uint32_t rgba = 0xFFFFFFFFu);

// A new image (count 0) of the given size, cleared, with the given name.
XKImage* makeImage(const std::string& name, int width = 4, int height = 4);

// Decodes a data folder with the resource manager's folder loader, on this thread:
// every name containing ".png" is loaded, named "<folder>/<file>" and trimmed;
// every other name containing ".amf" appends its pairs. False when the folder
// cannot be listed. Images come out unretained.
bool decodeImageFolder(const std::string& folder, std::vector<XKImage*>& images, XKKeyValuePairList& pairs);

// Deletes images that nothing holds any more, as the manager's removal does.
void deleteImages(std::vector<XKImage*>& images);

} // namespace fixtures
