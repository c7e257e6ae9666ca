// Static-group templates, their instances and the variations owners draw for them
// (see static_group.h).
#include "render/static_group.h"

#include "core/log.h"
#include "core/random.h"
#include "render/image.h"

#include <algorithm>

namespace {

constexpr float kHalfPi = 1.5707964f;         // radians; angles of randomizeAngleAndScale span +-this
constexpr double kOffsetMinimum = -0.2;       // depth units; lowest change of randomizeOffsets
constexpr double kWordToUnit = 1.0 / 4294967296.0; // a 32-bit draw times this is in [0, 1)

} // namespace

XKStaticGroup::~XKStaticGroup() = default;

XKStaticGroup* XKStaticGroup::createTemplate(const std::string& name, std::vector<XKImage*> images,
                                             const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer)
{
    if (pairs.empty()) {
        logError("No .amf file found for static group: %s.\n", name.c_str());
        return nullptr;
    }
    auto* group = new XKStaticGroup();
    // Keys must be parsed before images are added, because addImages reads the anchor and the
    // heights list; in the other order every image would get anchor 0 and depth offset 0.
    group->parseKeys(pairs, findLayer);
    // Sorting by name makes entry i line up with heights[i] from the metadata; stable_sort keeps
    // images with equal names in their incoming order.
    std::stable_sort(images.begin(), images.end(),
                     [](const XKImage* a, const XKImage* b) { return a->m_name < b->m_name; });
    group->addImages(images);
    return group;
}

XKStaticGroup* XKStaticGroup::createInstance(XKStaticGroup* templateGroup)
{
    auto* instance = new XKStaticGroup();
    instance->m_layerIndex = templateGroup->m_layerIndex;
    instance->m_anchorX = templateGroup->m_anchorX;
    instance->m_anchorY = templateGroup->m_anchorY;
    instance->m_groupId = templateGroup->m_groupId;
    instance->m_entries.reserve(templateGroup->m_entries.size());
    // Each instance starts from the template's depth offsets but from angle 0 and
    // scale 1, whatever was done to the template's own entries.
    for (const XKImageEntry& entry : templateGroup->m_entries)
        instance->m_entries.emplace_back(entry.getImage(), entry.depthOffset);
    // The heights are copied so that addImage on an instance gives later entries the same depth
    // offsets the template would.
    instance->m_heights = templateGroup->m_heights;
    instance->m_template = templateGroup;
    // One count is the instance's hold on its template, given back in releaseInstance; the second
    // retain is the caller's count on the new instance.
    templateGroup->retain();
    instance->retain();
    return instance;
}

void XKStaticGroup::releaseInstance(XKStaticGroup* group)
{
    if (group == nullptr)
        return;
    // A null template pointer is what marks a group as a template, not an instance.
    XKStaticGroup* templateGroup = group->m_template;
    if (templateGroup == nullptr) {
        logError("This should never happen! releaseStaticGroup(). \n");
        templateGroup = group;
    } else if (group->release()) {
        delete group;
    }
    // The template stays cached, also at 0, until the purge removes it.
    templateGroup->release();
}

void XKStaticGroup::parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer)
{
    for (const XKKeyValuePair& pair : pairs) {
        const std::string& key = pair.key();
        if (key == amf::kImageLayer)
            m_layerIndex = amf::readLayer(pair, findLayer);
        else if (key == amf::kAnchorX)
            amf::readFloat(pair, m_anchorX);
        else if (key == amf::kAnchorY)
            amf::readFloat(pair, m_anchorY);
        else if (key == amf::kHeights)
            amf::readFloatList(pair, amf::EmptyPieces::reject, m_heights);
    }
}

void XKStaticGroup::addImages(const std::vector<XKImage*>& images)
{
    for (XKImage* image : images) {
        // A null image is not anchored but still gets an entry, so later entries keep their
        // positions against the heights list.
        if (image != nullptr)
            image->setAnchor(m_anchorX, m_anchorY);
        addImage(image);
    }
}

void XKStaticGroup::addImage(XKImage* image)
{
    const size_t position = m_entries.size();
    // With heights {0.5, 1.0}, the first image gets 0.5, the second 1.0 and a third 0.
    m_entries.emplace_back(image, position < m_heights.size() ? m_heights[position] : 0.0f);
}

void XKStaticGroup::collectImages(std::vector<XKImage*>& out) const
{
    for (const XKImageEntry& entry : m_entries)
        out.push_back(entry.getImage());
}

void XKStaticGroup::removeLastEntry()
{
    if (!m_entries.empty())
        m_entries.pop_back();
}

float XKStaticGroup::getScaleUniform() const
{
    if (m_entries.empty()) {
        logError("XKStaticGroup::getScaleUniform() failed, should never happen!\n");
        return 1.0f;
    }
    return m_entries.front().scale;
}

void XKStaticGroup::getAngleAndScale(float& angle, float& scale) const
{
    if (m_entries.empty())
        return;
    angle = m_entries.front().angle;
    scale = m_entries.front().scale;
}

// The factor multiplies the current offsets, so two calls with 2 quadruple them.
void XKStaticGroup::setAngleAndScale(float angle, float scale, float depthFactor)
{
    for (XKImageEntry& entry : m_entries) {
        entry.angle = angle;
        entry.scale = scale;
        entry.depthOffset *= depthFactor;
    }
}

void XKStaticGroup::randomizeOffsets(float maximum, XKRandom& random)
{
    // With maximum 0.3 the span is 0.5, so each change lies in [-0.2, 0.3); the change is added to
    // the existing offset, not substituted for it.
    const double span = static_cast<double>(maximum) - kOffsetMinimum;
    for (XKImageEntry& entry : m_entries) {
        // The draw is scaled in double, so all 32 bits count before narrowing to float; a draw of
        // 2147483648 gives unit 0.5 and, with maximum 0.3, a change of 0.05.
        const double unit = static_cast<double>(random.nextUInt32()) * kWordToUnit;
        entry.depthOffset = static_cast<float>(entry.depthOffset + (kOffsetMinimum + span * unit));
    }
}

void XKStaticGroup::randomizeAngleAndScale(float minScale, float maxScale, XKRandom& random)
{
    // The angle is drawn before the scale, so the same generator state always yields the same
    // pair.
    const float angle = random.floatRange(-kHalfPi, kHalfPi);
    const float scale = random.floatRange(minScale, maxScale);
    for (XKImageEntry& entry : m_entries) {
        entry.angle = angle;
        entry.scale = scale;
    }
}

void XKStaticGroup::randomizeRanges(float minAngle, float maxAngle, float minScale, float maxScale,
                                    XKRandom& random)
{
    for (XKImageEntry& entry : m_entries) {
        // Draws alternate per entry, so entries get independent angles and scales.
        entry.angle = random.floatRange(minAngle, maxAngle);
        entry.scale = random.floatRange(minScale, maxScale);
    }
}

void XKStaticGroup::draw(glm::vec2 position, float depth, float scale, const uint32_t* colors) const
{
    // An index loop keeps colors[i] paired with entry i, even past entries skipped for a null
    // image, so colors needs one value per entry.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const XKImageEntry& entry = m_entries[i];
        if (entry.getImage() == nullptr)
            continue;
        // The offset is scaled with the group, so a larger copy spreads its images further in
        // depth: depth 10, scale 2 and offset 0.5 give 11.
        entry.getImage()->draw(position, entry.angle, scale * entry.scale, depth + scale * entry.depthOffset,
                               colors != nullptr ? colors[i] : kColorWhite.packed());
    }
}

void XKStaticGroup::drawShadow(glm::vec2 position, float depth, float scale) const
{
    for (const XKImageEntry& entry : m_entries) {
        if (entry.getImage() == nullptr)
            continue;
        // The depth is computed as in draw, so shadow images keep the same depth order as the
        // coloured ones.
        entry.getImage()->drawWhite(position, entry.angle, scale * entry.scale, depth + scale * entry.depthOffset);
    }
}
