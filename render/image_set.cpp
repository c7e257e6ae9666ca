// Image sets built from decoded folders (see image_set.h).
#include "render/image_set.h"

#include "render/image.h"

#include <algorithm>

XKImageSet* XKImageSet::createFromImages(std::vector<XKImage*> images, const XKKeyValuePairList& pairs,
                                         const XKLayerLookup& findLayer)
{
    // Keys are parsed before addImages because the anchor and anchorCenter values read here are
    // applied to each image as it is added.
    auto* set = new XKImageSet();
    set->parseKeys(pairs, findLayer);
    // Decoding finishes in any order; the set goes by file name.
    std::stable_sort(images.begin(), images.end(),
                     [](const XKImage* a, const XKImage* b) { return a->m_name < b->m_name; });
    set->addImages(images);
    return set;
}

void XKImageSet::parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer)
{
    for (const XKKeyValuePair& pair : pairs) {
        const std::string& key = pair.key();
        if (key == amf::kImageLayer)
            m_layerIndex = amf::readLayer(pair, findLayer);
        else if (key == amf::kAnchorX)
            amf::readFloat(pair, m_anchorX);
        else if (key == amf::kAnchorY)
            amf::readFloat(pair, m_anchorY);
        else if (key == amf::kAnchorCenter)
            amf::readFlag(pair, m_anchorCenter);
    }
}

void XKImageSet::addImages(const std::vector<XKImage*>& images)
{
    // Null images are skipped without an entry, so the set may hold fewer entries than images
    // given.
    for (XKImage* image : images) {
        if (image == nullptr)
            continue;
        // Centre anchoring uses the size before trimming: a 64 x 48 picture trimmed to 20 x 10
        // still gets anchor (32, 24), the middle of the original picture.
        if (m_anchorCenter)
            image->setAnchor(static_cast<float>(image->m_sourceWidth) * 0.5f,
                             static_cast<float>(image->m_sourceHeight) * 0.5f);
        else
            image->setAnchor(m_anchorX, m_anchorY);
        // The entry retains the image, whose anchor has already been set above.
        m_entries.emplace_back(image);
    }
}
