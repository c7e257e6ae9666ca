// Image entries hold their image for as long as they live (see image_entry.h).
#include "render/image_entry.h"

#include "render/image.h"

#include <utility>

XKImageEntry::XKImageEntry(XKImage* image, float depthOffsetValue) : depthOffset(depthOffsetValue), m_image(image)
{
    // A null image is allowed; the entry then holds nothing and its destructor releases nothing.
    if (m_image != nullptr)
        m_image->retain();
}

XKImageEntry::~XKImageEntry()
{
    if (m_image != nullptr)
        m_image->release();
}

// The source gives up its pointer, so only this entry releases the image and a move leaves the
// count unchanged.
XKImageEntry::XKImageEntry(XKImageEntry&& other) noexcept
    : depthOffset(other.depthOffset), angle(other.angle), scale(other.scale),
      m_image(std::exchange(other.m_image, nullptr))
{
}

XKImageEntry& XKImageEntry::operator=(XKImageEntry&& other) noexcept
{
    // Self-assignment is skipped: releasing first would drop the hold this entry is meant to keep.
    if (this != &other) {
        if (m_image != nullptr)
            m_image->release();
        m_image = std::exchange(other.m_image, nullptr);
        depthOffset = other.depthOffset;
        angle = other.angle;
        scale = other.scale;
    }
    return *this;
}
