// Drawing helpers shared by the menus, the front-end screens, the credits and the
// ending: one blitter for screen fills, rectangles and textures (window pixels, y
// down), and the unrotated image draw through the global sprite batch. The blitter
// is made by the first owner that sets up on the GL thread and freed with the last.
#pragma once

#include "core/color.h"

#include <cstdint>
#include <string>
#include <vector>

class XKBlitter;
class XKImage;
class XKTexture;
class XKTypeface;

// One reference to the shared blitter; the first acquisition makes it (GL thread).
void acquireScreenBlitter();
void releaseScreenBlitter();
// Null before the first acquisition or when its programs did not load.
XKBlitter* getScreenBlitter();

// Blends the colour over the whole window, alpha scaled by the factor.
void screenFill(const Color& color, float alphaFactor);
// A filled rectangle (x0, y0)-(x1, y1), window pixels, blended.
void screenFillRect(float x0, float y0, float x1, float y1, const Color& color);
// An outline of bars `thickness` pixels wide inside (x0, y0)-(x1, y1).
void screenOutline(float x0, float y0, float x1, float y1, float thickness, const Color& color);
// A whole texture with its top-left at (x, y), scaled and tinted.
void screenDrawTexture(float x, float y, XKTexture* texture, float scale, const Color& color);

// Queues one unrotated quad of the image in the global sprite batch: its anchor at
// (x, y) in sprite-batch coordinates (y up), scaled; nothing when the batch is full.
void drawImageScaled(const XKImage& image, float x, float y, float scale, const Color& color);
// The sprite batch around a group of draws.
void beginSprites();
void endSprites();

// Whole-pixel thickness of interface bars at UI scale c: 5 c rounded, at least 2.
float barThickness(float uiScale);

// The text broken into lines at its blanks, each as wide as the face draws it at
// most maxWidth pixels; a word wider than that keeps a line of its own.
std::vector<std::string> wrapTextLines(XKTypeface& face, const std::string& text, float maxWidth);

// Takes a freshly rendered image (count 0): retains it and adds it to the interface
// image layer when there is a resource manager. Null stays null.
XKImage* holdInterfaceImage(XKImage* image);
// Removes it from the interface layer, gives up the hold and deletes it when it was
// the last; the pointer becomes null.
void dropInterfaceImage(XKImage*& image);
