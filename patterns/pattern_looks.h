// The looks the ground patterns share: a palette view onto a colour table inside the
// scene's colour scheme, sets of particle animations taken from the resource manager,
// and the gathering particle that spirals toward a solved pattern's centre.
// Everything degrades quietly: a missing table leaves an empty view (colour white),
// a missing animation is left out of its set and a set without animations spawns
// nothing.
#pragma once

#include "core/color_grid.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <vector>

class AWorldSegment;
class XKImageAnimation;

// The eight animations of the gathering after a solve.
extern const char* const kPatternGatherAnimations[8];

// A view of the colour table's rectangle inside the segment's colour scheme image;
// empty when there is no resource manager, no such table or no scheme image, or the
// rectangle does not lie inside the image.
XKColorGrid loadPatternPalette(const char* tablePath, const AWorldSegment* segment);
// The palette colour at the column and row fraction; white for an empty view.
uint32_t patternPaletteColor(const XKColorGrid& palette, int32_t column, float rowFraction);

// Appends the animations of the names that load (each retained).
void loadPatternAnimations(std::span<const char* const> names, std::vector<XKImageAnimation*>& out);
// Gives every animation of the set back and empties it.
void releasePatternAnimations(std::vector<XKImageAnimation*>& animations);
// One animation of the set drawn with the global generator; null for an empty set.
const XKImageAnimation* pickPatternAnimation(const std::vector<XKImageAnimation*>& animations);

// One gathering particle: a random animation of the set, in a circle of 4 to 42
// units round the point, scale 0.9 to 1.35, animation speed 0.9 to 1.1.
void emitPatternGatherParticle(AWorldSegment& segment, const std::vector<XKImageAnimation*>& animations,
    glm::vec2 point, float height, uint32_t color);
