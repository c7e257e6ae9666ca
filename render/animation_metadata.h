// Reading the ".amf" metadata of image folders: the key names shared by image
// animations, animation groups, static groups and image sets, and number reading
// that turns a malformed value into one error line instead of an exception, so a
// damaged metadata file degrades to the defaults of the keys it spoiled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/key_value_pair.h"

// The pairs of one or more ".amf" files, in file order, duplicates kept.
using XKKeyValuePairList = std::vector<XKKeyValuePair>;

// Turns an "image_layer" name into a layer index (0: not a defined layer). The
// resource manager passes its own look-up; tests pass a table of their own.
using XKLayerLookup = std::function<int32_t(const std::string& layerName)>;

namespace amf {

constexpr const char* kFrameTime = "frame_time";
constexpr const char* kLoop = "loop";
constexpr const char* kTimes = "times";
constexpr const char* kImageLayer = "image_layer";
constexpr const char* kAnchorX = "anchor_pos_x";
constexpr const char* kAnchorY = "anchor_pos_y";
constexpr const char* kAnchorY2 = "anchor_pos_y2";
constexpr const char* kOffsetZ = "offset_z";
constexpr const char* kScale2d = "scale2d";
constexpr const char* kAllowBend = "allow_bend";
constexpr const char* kZList = "z_list";
constexpr const char* kHeights = "heights";
constexpr const char* kAnchorCenter = "anchor_center";
constexpr const char* kAnchorZ = "anchor_pos_z";
constexpr const char* kScale3d = "scale3d";
constexpr const char* kMeshType = "type";

constexpr float kMaxFrameTime = 60.0f; // seconds one frame may show
constexpr float kMaxScale = 100.0f;    // of a drawn frame or mesh

// Appends the pairs of one ".amf" file (see loadKeyValuePairs) and logs one line for
// each key that no metadata reader knows (a damaged or misspelt key would
// otherwise leave its value at the default without a word).
void readFile(const std::string& path, XKKeyValuePairList& pairs);

// How a list value treats empty pieces (from ",," or a trailing ","): animation
// lists skip them; a static group's "heights" gives each entry its place in the
// list, so an empty piece there spoils the whole value.
enum class EmptyPieces { skip, reject };

// Each reads the pair's value as the text-data readers read numbers. On a value
// that is not a number (or is out of range) it logs one line naming the key, the
// value and the file, leaves out untouched and answers false, so the key keeps the
// value it had.
bool readInt(const XKKeyValuePair& pair, int32_t& out);
bool readFloat(const XKKeyValuePair& pair, float& out);
// An integer read as a flag: true when not 0.
bool readFlag(const XKKeyValuePair& pair, bool& out);
// A list of floats separated by ","; out is replaced as a whole only when every
// piece reads.
bool readFloatList(const XKKeyValuePair& pair, EmptyPieces empty, std::vector<float>& out);

// The same for values that must lie in [low, high] (every piece of a list): a
// value outside logs one line naming the key, the value, the file and the range,
// and leaves out untouched.
bool readIntInRange(const XKKeyValuePair& pair, int32_t low, int32_t high, int32_t& out);
bool readFloatInRange(const XKKeyValuePair& pair, float low, float high, float& out);
bool readFloatListInRange(const XKKeyValuePair& pair, EmptyPieces empty, float low, float high,
                          std::vector<float>& out);
// The layer index of an "image_layer" value; a name that is not a defined layer
// logs one line naming it and the file and gives 0 (no layer).
int32_t readLayer(const XKKeyValuePair& pair, const XKLayerLookup& findLayer);

} // namespace amf
