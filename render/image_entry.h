// One image of an image list, an animation frame or a static-group entry: the image
// it holds (retained for as long as the entry lives) and how it is drawn relative to
// its owner (depth offset, angle, scale).
#pragma once

class XKImage;

// A move-only record: copying would need a second retain, which the owners never
// want; moving hands the hold on the image over.
struct XKImageEntry {
    XKImageEntry() = default;
    // Retains the image (which may be null).
    explicit XKImageEntry(XKImage* image, float depthOffset = 0.0f);
    // Releases the image; deleting it is left to whoever owns images (the resource
    // manager's removal, or the owner of an uncached image).
    ~XKImageEntry();

    XKImageEntry(XKImageEntry&& other) noexcept;
    XKImageEntry& operator=(XKImageEntry&& other) noexcept;
    XKImageEntry(const XKImageEntry&) = delete;
    XKImageEntry& operator=(const XKImageEntry&) = delete;

    XKImage* getImage() const { return m_image; }

    float depthOffset = 0.0f; // added, times the drawing scale, to the sprite's depth key
    float angle = 0.0f;       // radians, added to the drawing angle
    float scale = 1.0f;       // multiplied into the drawing scale

private:
    XKImage* m_image = nullptr;
};
