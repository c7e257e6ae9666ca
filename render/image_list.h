// A list of images with a shared anchor, held through image entries; the base of the
// image sets that the resource manager loads from folders.
#pragma once

#include <string>
#include <vector>

#include "core/ref_counted.h"
#include "render/image_entry.h"

class XKImage;

class XKImageList : public XKRefCounted {
public:
    XKImageList() = default;
    // Releases every entry's image (the entries do).
    ~XKImageList() override;

    XKImageList(const XKImageList&) = delete;
    XKImageList& operator=(const XKImageList&) = delete;

    // Appends every entry's image in order (not retained).
    void collectImages(std::vector<XKImage*>& out) const;

    int32_t getImageCount() const { return static_cast<int32_t>(m_entries.size()); }
    // The image at `index`, or null past the list.
    XKImage* getImage(int32_t index) const;
    const std::vector<XKImageEntry>& getEntries() const { return m_entries; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    float m_anchorX = 0.0f;      // pivot given to every image, source-picture pixels
    float m_anchorY = 0.0f;
    bool m_anchorCenter = false; // each image's pivot at the centre of its source size instead

protected:
    std::string m_name;
    std::vector<XKImageEntry> m_entries;
};
