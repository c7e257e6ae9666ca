// Fuzzes the ".amf" metadata readers: the same bytes are read as the metadata of an
// image animation (with frames, so the settings reach them), an animation group, a
// static group (template, instance and its randomisers) and an image set, and as a
// ".clr" colour table (which reads only from a path: an in-memory file).
#include "core/key_value_pair.h"
#include "core/random.h"
#include "fuzz/fuzz_input_file.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_set.h"
#include "render/static_group.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 3; // pictures per resource, enough for list-length checks

int32_t findLayer(const std::string& name)
{
    static const std::map<std::string, int32_t> kLayers{{"main_char", 1}, {"static", 2}, {"ground", 3},
                                                        {"water", 4},     {"map", 5},    {"gui", 6}};
    const auto it = kLayers.find(name);
    return it == kLayers.end() ? 0 : it->second;
}

std::vector<XKImage*> makeImages()
{
    std::vector<XKImage*> images;
    for (int i = 0; i < kFrames; ++i) {
        auto* image = new XKImage(2, 2);
        image->clearPixels();
        image->m_name = "f/" + std::to_string(kFrames - i) + ".png";
        images.push_back(image);
    }
    return images;
}

void deleteImages(std::vector<XKImage*>& images)
{
    for (XKImage* image : images)
        delete image;
    images.clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XKKeyValuePairList pairs;
    loadKeyValuePairsFromMemory(fuzzText(data, size), "fuzz input", pairs);
    const XKLayerLookup layers = findLayer;

    std::vector<XKImage*> images = makeImages();
    {
        std::unique_ptr<XKImageAnimation> animation(
            XKImageAnimation::createFromImages(images, &pairs, pairs, layers));
        fuzzCheck(animation->getFrameCount() == kFrames);
        fuzzCheck(!animation->hasDepthList() || animation->getDepthList().size() == kFrames);
        for (int i = -1; i <= kFrames; ++i)
            animation->getFrameDuration(i);
        fuzzCheck(animation->getLayerIndex() >= 0 && animation->getLayerIndex() <= 6);
        // Malformed numbers keep the defaults: what reaches frame times and scales is finite.
        fuzzCheck(std::isfinite(animation->getFrameTime()) && std::isfinite(animation->getFrameScale()));
        for (const float time : animation->getFrameTimes())
            fuzzCheck(std::isfinite(time));
    }
    {
        XKAnimationGroup group;
        group.parseKeys(pairs, layers);
    }
    {
        std::unique_ptr<XKStaticGroup> templateGroup(XKStaticGroup::createTemplate("f", images, pairs, layers));
        fuzzCheck((templateGroup == nullptr) == pairs.empty());
        if (templateGroup != nullptr) {
            fuzzCheck(templateGroup->getEntries().size() == kFrames);
            XKStaticGroup* instance = XKStaticGroup::createInstance(templateGroup.get());
            XKRandom random(static_cast<uint32_t>(size));
            instance->randomizeOffsets(0.5f, random);
            instance->randomizeAngleAndScale(0.8f, 1.2f, random);
            instance->randomizeRanges(-1.0f, 1.0f, 0.9f, 1.1f, random);
            instance->getScaleUniform();
            XKStaticGroup::releaseInstance(instance);
            fuzzCheck(templateGroup->getRetainCount() == 0);
        }
    }
    {
        std::unique_ptr<XKImageSet> set(XKImageSet::createFromImages(images, pairs, layers));
        fuzzCheck(set->getImageCount() == kFrames);
    }
    for (const XKImage* image : images)
        fuzzCheck(image->getRetainCount() == 0);
    deleteImages(images);

    std::unique_ptr<XKColorTable> table(XKColorTable::loadFromFile(writeFuzzInputFile(data, size)));
    fuzzCheck(table->getW() != 0 && table->getH() != 0);
    return 0;
}
