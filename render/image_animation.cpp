// Building image animations from decoded folders and applying their metadata to the
// frames (see image_animation.h).
#include "render/image_animation.h"

#include "core/log.h"
#include "render/image.h"

#include <algorithm>
#include <utility>

// Destroying m_frames runs each entry's destructor, which releases that frame's image.
XKImageAnimation::~XKImageAnimation() = default;

XKImageAnimation* XKImageAnimation::createFromImages(std::vector<XKImage*> images,
                                                     const XKKeyValuePairList* defaults,
                                                     const XKKeyValuePairList& pairs,
                                                     const XKLayerLookup& findLayer)
{
    // Defaults are parsed first and the folder's pairs second into the same members, so a key
    // present in both ends with the folder's value, while keys found only in the defaults (a depth
    // list, for one) survive.
    auto* animation = new XKImageAnimation();
    if (defaults != nullptr)
        animation->parseKeys(*defaults, findLayer);
    animation->parseKeys(pairs, findLayer);
    // Layer index 0 stands for no layer; the animation is still built and returned after the two
    // error lines.
    if (animation->m_layerIndex == 0) {
        // Named by its metadata file, else by its first picture.
        const std::string source = !pairs.empty() ? pairs.front().file()
            : !images.empty() && images.front() != nullptr ? images.front()->m_name
                                                           : std::string("(no file)");
        logError("Animation has no layer name set, will probably not work correctly! %s\n", source.c_str());
        logError("Did you forget to setup a .amf file?\n");
    }
    // Decoding finishes in any order; frames go by file name.
    std::stable_sort(images.begin(), images.end(),
                     [](const XKImage* a, const XKImage* b) { return a->m_name < b->m_name; });
    // Each entry retains its image; setFrames then runs check(), which applies the anchor, scale
    // and depth parsed above.
    std::vector<XKImageEntry> frames;
    frames.reserve(images.size());
    for (XKImage* image : images)
        frames.emplace_back(image);
    animation->setFrames(std::move(frames));
    return animation;
}

void XKImageAnimation::parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer)
{
    // Timing keys go to the base class; the loop below ignores keys it does not know, and a later
    // pair with the same key overwrites an earlier one.
    parseTimingKeys(pairs);
    for (const XKKeyValuePair& pair : pairs) {
        const std::string& key = pair.key();
        if (key == amf::kImageLayer) {
            m_layerIndex = amf::readLayer(pair, findLayer);
        } else if (key == amf::kAnchorX) {
            amf::readFloat(pair, m_anchorX);
        } else if (key == amf::kAnchorY) {
            amf::readFloat(pair, m_anchorY);
        } else if (key == amf::kAnchorY2) {
            amf::readFloat(pair, m_anchorY2);
        } else if (key == amf::kOffsetZ) {
            amf::readFloat(pair, m_depthOffset);
        } else if (key == amf::kScale2d) {
            amf::readFloatInRange(pair, 0.0f, amf::kMaxScale, m_frameScale);
        } else if (key == amf::kAllowBend) {
            amf::readFlag(pair, m_allowBend);
        } else if (key == amf::kZList) {
            // The flag is set only when the read reports success, so a failed z_list leaves
            // m_hasDepthList as it was.
            if (amf::readFloatList(pair, amf::EmptyPieces::skip, m_depthList))
                m_hasDepthList = true;
        }
    }
}

void XKImageAnimation::check()
{
    // A depth list must give one value per frame: with 4 frames and a z_list of 3 values the list
    // is dropped and every frame gets the single offset_z value instead.
    if (m_hasDepthList && m_depthList.size() != m_frames.size()) {
        logError("Height values list in animation not same size as animation frame list.\n");
        m_hasDepthList = false;
    }
    for (size_t i = 0; i < m_frames.size(); ++i) {
        XKImageEntry& frame = m_frames[i];
        // The anchor is written into the image itself, so setAnchor also recomputes its buffer
        // offsets; a null frame image is skipped but its entry still gets scale and depth.
        if (XKImage* image = frame.getImage())
            image->setAnchor(m_anchorX, m_anchorY);
        frame.scale = m_frameScale;
        frame.depthOffset = m_hasDepthList ? m_depthList[i] : m_depthOffset;
    }
}

void XKImageAnimation::setFrames(std::vector<XKImageEntry> frames)
{
    m_frames = std::move(frames);
    // The frame count comes from the new vector before check() applies the settings to it.
    setFrameCount(static_cast<int32_t>(m_frames.size()));
    check();
}

void XKImageAnimation::collectImages(std::vector<XKImage*>& out) const
{
    // Pointers are appended without a retain; they stay valid only while the images are not
    // deleted.
    for (const XKImageEntry& frame : m_frames)
        out.push_back(frame.getImage());
}
