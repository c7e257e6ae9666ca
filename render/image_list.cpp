// Image lists (see image_list.h).
#include "render/image_list.h"

// Destroying m_entries runs each entry's destructor, which releases its image.
XKImageList::~XKImageList() = default;

void XKImageList::collectImages(std::vector<XKImage*>& out) const
{
    for (const XKImageEntry& entry : m_entries)
        out.push_back(entry.getImage());
}

XKImage* XKImageList::getImage(int32_t index) const
{
    // Negative indices and indices past the end both give null, as does an entry holding a null
    // image.
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
        return nullptr;
    return m_entries[static_cast<size_t>(index)].getImage();
}
