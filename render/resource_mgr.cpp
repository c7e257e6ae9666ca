// The resource manager (see resource_mgr.h). Every cache operation holds the one
// manager lock, so the loader thread building scenes and the main thread playing
// never change a map, a layer's pack list or a count check under each other's feet.
// Folder decoding runs outside the lock (see the gets below).
#include "render/resource_mgr.h"

#include "core/file_system.h"
#include "core/job_pool.h"
#include "core/log.h"
#include "core/paths.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/cpu_image.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_layer.h"
#include "render/image_set.h"
#include "render/mesh_file.h"
#include "render/shader_binder.h"
#include "render/shader_program.h"
#include "render/static_group.h"
#include "render/texture.h"
#include "render/typeface.h"

#include <algorithm>

namespace {

// A substring test anywhere in the name, case-sensitive: "a.png" and "a.png.bak" both match,
// "a.PNG" does not.
bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Decodes one picture of a folder on a worker thread and hands it to the folder's
// list under the list's lock.
class PngFolderJob : public XKJob {
public:
    // The job keeps references to the folder path and name, the mutex and the list, so they must
    // outlive it; loadImageFolder keeps them alive until runAndWait or the inline run returns.
    PngFolderJob(std::string fileName, const std::string& folderPath, const std::string& folderName, bool trim,
                 std::mutex& listMutex, std::vector<XKImage*>& images)
        : m_fileName(std::move(fileName)), m_folderPath(folderPath), m_folderName(folderName), m_trim(trim),
          m_listMutex(listMutex), m_images(images)
    {
    }

    void run() override
    {
        // Decoding runs without the list lock, so several jobs decode at once; only the push below
        // is serialised.
        XKImage* image = XKImage::loadFromFile(m_folderPath + "/" + m_fileName);
        if (image == nullptr)
            return; // the decoder has logged why
        // The cached name is folder and file joined, e.g. "trees/oak.png" for folder "trees".
        image->m_name = m_folderName + "/" + m_fileName;
        if (m_trim)
            image->trimTransparentBorder();
        std::lock_guard<std::mutex> lock(m_listMutex);
        // With a pool the list grows in completion order, not directory order.
        m_images.push_back(image);
    }

private:
    std::string m_fileName;
    const std::string& m_folderPath;
    const std::string& m_folderName;
    bool m_trim;
    std::mutex& m_listMutex;
    std::vector<XKImage*>& m_images;
};

template <class Object>
Object* findIn(const std::map<std::string, Object*>& cache, const std::string& key)
{
    const auto found = cache.find(key);
    return found != cache.end() ? found->second : nullptr;
}

// Whether nobody holds the object, answered so that the caller may delete it: the
// last holder's release may have happened on another thread without the lock, and
// reading the count through a retain and release (both atomic read-modify-writes)
// orders everything that thread did to the object before the caller's deletion. No
// other holder can appear meanwhile: gets take the lock the caller holds.
bool isUnheld(XKRefCounted* object)
{
    // Held objects answer at once, without touching the count.
    if (object->getRetainCount() != 0)
        return false;
    // From zero, retain makes the count 1 and release brings it back to 0 and answers true; the
    // count ends where it started.
    object->retain();
    return object->release();
}

// The objects nobody holds, in key order.
template <class Object>
std::vector<Object*> unheld(const std::map<std::string, Object*>& cache)
{
    // Candidates are gathered first and removed by the caller afterwards, because the removals
    // erase from the very map being walked.
    std::vector<Object*> result;
    for (const auto& [key, object] : cache)
        if (isUnheld(object))
            result.push_back(object);
    return result;
}

} // namespace

// [SECTION] Creation and layers

XKResourceMgr::XKResourceMgr() = default;

XKResourceMgr::~XKResourceMgr()
{
    // The lock is recursive because the removals below take it again on this thread. An animation
    // whose id does not lead back to it is taken out of the map without being deleted, so that
    // loop always shrinks the map.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Everything goes, held or not: the removals take the images off their layers.
    while (!m_imageAnimations.empty())
        if (!releaseAnimation(m_imageAnimations.begin()->second))
            m_imageAnimations.erase(m_imageAnimations.begin());
    // Each group is looked up again by its own name inside releaseAnimationGroup.
    while (!m_animationGroups.empty())
        releaseAnimationGroup(m_animationGroups.begin()->second);
    // removeStaticGroupTemplate sweeps every key that holds the template, so each pass shrinks the
    // map.
    while (!m_staticGroupTemplates.empty())
        removeStaticGroupTemplate(m_staticGroupTemplates.begin()->second);
    while (!m_imageSets.empty())
        releaseImageSet(m_imageSets.begin()->second);
    // Objects of these caches are never put on a layer here, so they are deleted directly, held or
    // not.
    for (auto& [name, image] : m_cpuImages)
        delete image;
    for (auto& [name, texture] : m_textures)
        delete texture;
    for (auto& [name, table] : m_colorTables)
        delete table;
    for (auto& [name, typeface] : m_typefaces)
        delete typeface;
    for (auto& [name, program] : m_shaderPrograms)
        delete program;
    // The layers go last, after every removal above has taken its images off them.
    m_layers.clear();
}

void XKResourceMgr::defineLayer(const std::string& name, int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A name defines one layer only; a second definition is logged and ignored.
    if (m_layerTable.count(name) != 0) {
        logError("Layer already defined: %s\n", name.c_str());
        return;
    }
    // Indices are 1-based and each slot is taken once: with three slots, index 2 is refused when
    // filled, and index 5 grows the list to five, leaving slot 4 empty.
    if (index < 1 || (static_cast<size_t>(index) <= m_layers.size() && m_layers[static_cast<size_t>(index) - 1])) {
        logError("Layer %s cannot take index %d: not a free index from 1.\n", name.c_str(), index);
        return;
    }
    m_layerTable[name] = index;
    if (m_layers.size() < static_cast<size_t>(index))
        m_layers.resize(static_cast<size_t>(index));
    // Every layer shares the manager's sprite batch.
    m_layers[static_cast<size_t>(index) - 1] = std::make_unique<XKImageLayer>(name, m_spriteBatch);
}

void XKResourceMgr::setLayerSettings(int32_t index, const XKImageLayerSettings& settings)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImageLayer* layer = getLayer(index))
        layer->setSettings(settings);
}

void XKResourceMgr::setLayerProgram(int32_t index, XKShaderProgram* program)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImageLayer* layer = getLayer(index))
        layer->setProgram(program);
}

int32_t XKResourceMgr::findLayerIndex(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_layerTable.find(name);
    // 0 stands for an unknown name, and getLayer answers null for it.
    return found != m_layerTable.end() ? found->second : 0;
}

XKImageLayer* XKResourceMgr::getLayer(int32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Out-of-range indices and empty slots both answer null. The pointer stays valid while the
    // list grows, since resizing moves the unique_ptrs, not the layers.
    if (index < 1 || static_cast<size_t>(index) > m_layers.size())
        return nullptr;
    return m_layers[static_cast<size_t>(index) - 1].get();
}

void XKResourceMgr::addImagesToExistingLayer(const std::vector<XKImage*>& images, int32_t layerIndex)
{
    // No lock of its own; callers hold m_mutex. Images for an unknown layer index are put nowhere
    // and stay the caller's.
    if (XKImageLayer* layer = getLayer(layerIndex))
        for (XKImage* image : images)
            layer->addImage(image);
}

void XKResourceMgr::addImagesToLayer(const std::vector<XKImage*>& images, int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    addImagesToExistingLayer(images, index);
}

void XKResourceMgr::removeImagesFromLayer(const std::vector<XKImage*>& images, int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImageLayer* layer = getLayer(index))
        for (XKImage* image : images)
            layer->removeImage(image);
}

void XKResourceMgr::addImagesToStaticLayer(const std::vector<XKImage*>& images)
{
    addImagesToLayer(images, kLayerStatic);
}

void XKResourceMgr::removeImagesFromStaticLayer(const std::vector<XKImage*>& images)
{
    removeImagesFromLayer(images, kLayerStatic);
}

void XKResourceMgr::addImageToGuiLayer(XKImage* image)
{
    addImagesToLayer(std::vector<XKImage*>{image}, kLayerGui);
}

void XKResourceMgr::dropImages(const std::vector<XKImage*>& images, int32_t layerIndex)
{
    // Images come off the layer before they are deleted, so the layer never keeps a pointer to a
    // freed image.
    if (XKImageLayer* layer = getLayer(layerIndex))
        for (XKImage* image : images)
            layer->removeImage(image);
    for (XKImage* image : images)
        delete image;
}

int32_t XKResourceMgr::nextFreeId(const std::map<int32_t, std::string>& ids)
{
    // Starts at the map's size and steps up past taken ids: with ids 0, 1 and 3 it tries 3, then
    // answers 4; with 0 and 2 it answers 3.
    int32_t id = static_cast<int32_t>(ids.size());
    while (ids.count(id) != 0)
        ++id;
    return id;
}

// [SECTION] Gets and releases

// Decoding a folder is the slow part of every folder get; it runs without the lock,
// so that the other thread's gets (hits above all) never wait for it. The caches
// are looked at again under the lock before a result goes in: when the other thread
// cached the same name meanwhile, its object is used and the fresh one dropped.

XKImageAnimation* XKResourceMgr::buildImageAnimation(const std::string& name, const XKKeyValuePairList* defaults)
{
    // Runs without the lock; the result is neither cached nor on a layer, and the caller owns it
    // and its images.
    std::vector<XKImage*> images;
    XKKeyValuePairList pairs;
    if (!loadImageFolder(name, images, pairs))
        return nullptr;
    return XKImageAnimation::createFromImages(images, defaults, pairs,
                                              [this](const std::string& layer) { return findLayerIndex(layer); });
}

void XKResourceMgr::deleteUnusedAnimation(XKImageAnimation* animation)
{
    std::vector<XKImage*> images;
    // The images are reached only through the animation, so they are collected before it is
    // deleted and freed after.
    animation->collectImages(images);
    delete animation;
    for (XKImage* image : images)
        delete image;
}

XKImageAnimation* XKResourceMgr::loadImageAnimation(const std::string& name, const XKKeyValuePairList* defaults)
{
    // Uncached: no id, no retain and no cache entry, but its images go on the layer; the caller
    // owns it.
    XKImageAnimation* animation = buildImageAnimation(name, defaults);
    if (animation != nullptr) {
        std::vector<XKImage*> images;
        animation->collectImages(images);
        addImagesToLayer(images, animation->getLayerIndex());
    }
    return animation;
}

XKImageAnimation* XKResourceMgr::getImageAnimation(const std::string& name)
{
    // Empty names are refused before any lock or folder access.
    if (name.empty()) {
        logError("XKResourceMgr::getImageAnimation(): empty filename.\n");
        return nullptr;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (XKImageAnimation* cached = findIn(m_imageAnimations, name)) {
            cached->retain();
            return cached;
        }
    }
    // Two threads missing at once both build; the recheck under the lock below keeps one copy.
    XKImageAnimation* animation = buildImageAnimation(name, nullptr);
    if (animation == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImageAnimation* cached = findIn(m_imageAnimations, name)) {
        deleteUnusedAnimation(animation);
        cached->retain();
        return cached;
    }
    std::vector<XKImage*> images;
    animation->collectImages(images);
    // The lock is already held here, so the images go on without the locking wrapper.
    addImagesToExistingLayer(images, animation->getLayerIndex());
    // The id maps back to the name, which releaseAnimation uses to find the cache entry again.
    const int32_t id = nextFreeId(m_animationIds);
    animation->setAnimationId(id);
    m_animationIds[id] = name;
    m_imageAnimations[name] = animation;
    // The cache entry itself holds nothing: this retain is the first caller's, so a fresh
    // animation leaves with count 1.
    animation->retain();
    return animation;
}

void XKResourceMgr::releaseAnimations(std::vector<XKImageAnimation*>& animations)
{
    // Releases only lower counts; deleting unheld animations waits for purgeUnused. Null entries
    // are skipped, and the list is cleared so no pointer is released twice through it.
    for (XKImageAnimation* animation : animations)
        if (animation != nullptr)
            animation->release();
    animations.clear();
}

XKAnimationGroup* XKResourceMgr::getAnimationGroup(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (XKAnimationGroup* cached = findIn(m_animationGroups, name)) {
            cached->retain();
            return cached;
        }
    }
    // The folder's animations are built without the lock through buildImageAnimation, with layer
    // names resolved by findLayerIndex.
    XKAnimationGroup* group = XKAnimationGroup::loadFromFolder(
        name,
        [this](const std::string& folder, const XKKeyValuePairList* defaults) {
            return buildImageAnimation(folder, defaults);
        },
        [this](const std::string& layer) { return findLayerIndex(layer); });
    if (group == nullptr)
        return nullptr;
    // The group's animations, each with its images, to be put into their layers or,
    // when the other thread was first, deleted with the group.
    std::vector<std::pair<int32_t, std::vector<XKImage*>>> layerImages;
    // Images are collected before taking the lock, so the lost-race path can free them and the
    // winning path can layer them without walking the group again.
    for (int32_t i = 0; i < group->getAnimationCount(); ++i) {
        if (const XKImageAnimation* animation = group->getImageAnimation(i)) {
            layerImages.emplace_back(animation->getLayerIndex(), std::vector<XKImage*>());
            animation->collectImages(layerImages.back().second);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKAnimationGroup* cached = findIn(m_animationGroups, name)) {
        // The group goes first, then its images, which are deleted separately here as on the other
        // removal paths.
        delete group;
        for (const auto& [layerIndex, images] : layerImages)
            for (XKImage* image : images)
                delete image;
        cached->retain();
        return cached;
    }
    for (const auto& [layerIndex, images] : layerImages)
        addImagesToExistingLayer(images, layerIndex);
    // The name is the key releaseAnimationGroup looks the group up by.
    group->setName(name);
    m_animationGroups[name] = group;
    group->retain();
    return group;
}

XKStaticGroup* XKResourceMgr::getStaticGroup(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // A hit returns a new instance made from the cached template; no retain is taken on the
        // template here.
        if (XKStaticGroup* cached = findIn(m_staticGroupTemplates, name))
            return XKStaticGroup::createInstance(cached);
    }
    std::vector<XKImage*> images;
    XKKeyValuePairList pairs;
    if (!loadImageFolder(name, images, pairs))
        return nullptr;
    XKStaticGroup* templateGroup = XKStaticGroup::createTemplate(
        name, images, pairs, [this](const std::string& layer) { return findLayerIndex(layer); });
    // A failed template leaves the decoded images with no owner but this call.
    if (templateGroup == nullptr) {
        for (XKImage* image : images)
            delete image; // decoded for nothing; nobody holds them
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKStaticGroup* cached = findIn(m_staticGroupTemplates, name)) {
        delete templateGroup;
        for (XKImage* image : images)
            delete image;
        return XKStaticGroup::createInstance(cached);
    }
    // Templates carry an id mapped back to the name, like animations, for
    // removeStaticGroupTemplate to find the entry.
    addImagesToExistingLayer(images, templateGroup->getLayerIndex());
    const int32_t id = nextFreeId(m_staticGroupIds);
    templateGroup->setGroupId(id);
    m_staticGroupIds[id] = name;
    m_staticGroupTemplates[name] = templateGroup;
    return XKStaticGroup::createInstance(templateGroup);
}

void XKResourceMgr::releaseStaticGroup(XKStaticGroup* group)
{
    if (group == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The instance is released under the lock, so it never overlaps a purge, which holds the same
    // lock.
    XKStaticGroup::releaseInstance(group);
}

XKImageSet* XKResourceMgr::getImageSet(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (XKImageSet* cached = findIn(m_imageSets, name)) {
            cached->retain();
            return cached;
        }
    }
    std::vector<XKImage*> images;
    XKKeyValuePairList pairs;
    if (!loadImageFolder(name, images, pairs))
        return nullptr;
    // Built outside the lock, with layer names from the folder's pairs resolved by findLayerIndex.
    XKImageSet* set = XKImageSet::createFromImages(images, pairs,
                                                   [this](const std::string& layer) { return findLayerIndex(layer); });
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImageSet* cached = findIn(m_imageSets, name)) {
        delete set;
        for (XKImage* image : images)
            delete image;
        cached->retain();
        return cached;
    }
    addImagesToExistingLayer(images, set->getLayerIndex());
    // The name is what releaseImageSet matches the cache entry by.
    set->setName(name);
    m_imageSets[name] = set;
    set->retain();
    return set;
}

XKTexture* XKResourceMgr::getTexture(const std::string& name, bool fixTransparentPixels)
{
    // Unlike the folder gets, the whole texture load runs under the lock. A failed load (GL name
    // 0) caches nothing, so the next get tries the file again.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKTexture* cached = findIn(m_textures, name)) {
        cached->retain();
        return cached;
    }
    int32_t width = 0;
    int32_t height = 0;
    const uint32_t glId = loadTextureFile(name, width, height, fixTransparentPixels);
    if (glId == 0)
        return nullptr;
    auto* texture = new XKTexture(glId, width, height, name);
    m_textures[name] = texture;
    texture->retain();
    return texture;
}

XKColorTable* XKResourceMgr::getColorTable(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (XKColorTable* cached = findIn(m_colorTables, name)) {
            cached->retain();
            return cached;
        }
    }
    // Loaded outside the lock like the folder gets; the recheck below decides which copy stays.
    XKColorTable* table = XKColorTable::loadFromFile(name);
    table->setName(name);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKColorTable* cached = findIn(m_colorTables, name)) {
        delete table;
        cached->retain();
        return cached;
    }
    m_colorTables[name] = table;
    table->retain();
    return table;
}

XKImage* XKResourceMgr::getImage(const std::string& name)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (XKImage* cached = findIn(m_cpuImages, name)) {
            cached->retain();
            return cached;
        }
    }
    XKImage* image = loadCpuImage(name);
    if (image == nullptr)
        return nullptr;
    // The name set here is the key purgeUnused erases the image by.
    image->m_name = name;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImage* cached = findIn(m_cpuImages, name)) {
        delete image;
        cached->retain();
        return cached;
    }
    m_cpuImages[name] = image;
    image->retain();
    return image;
}

XKTypeface* XKResourceMgr::getTypeface(const std::string& name, int32_t pixelSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The key is the name with the size appended, e.g. "sans" at 12 gives "sans12", so each size
    // is its own typeface; failed loads cache nothing.
    const std::string key = name + std::to_string(pixelSize);
    if (XKTypeface* cached = findIn(m_typefaces, key)) {
        cached->retain();
        return cached;
    }
    auto* typeface = new XKTypeface();
    if (!typeface->load(name, pixelSize)) {
        logError("Failed to load typeface: %s\n", name.c_str());
        delete typeface;
        return nullptr;
    }
    m_typefaces[key] = typeface;
    typeface->retain();
    return typeface;
}

XKShaderProgram* XKResourceMgr::getShaderProgram(const std::string& vertexName, const std::string& fragmentName,
                                                 XKShaderBinder* binder)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The key is the two file names joined. The binder is given to the program only when it is
    // first created; on a hit the existing program keeps its own binder.
    const std::string key = vertexName + fragmentName;
    XKShaderProgram* program = findIn(m_shaderPrograms, key);
    if (program == nullptr) {
        program = new XKShaderProgram();
        if (binder != nullptr)
            program->setBinder(binder);
        const std::string folder = getDataRoot() + "/" + kShaderFolder;
        if (!program->load(folder + vertexName, folder + fragmentName)) {
            logError("Failed to load shader %s, %s.\n", vertexName.c_str(), fragmentName.c_str());
            delete program;
            return nullptr;
        }
        program->setName(key);
        m_shaderPrograms[key] = program;
    }
    // Every call, hit or not, lets the given binder read its locations from the program, and every
    // call adds one holder.
    if (binder != nullptr)
        binder->getLocations(*program);
    program->retain();
    return program;
}

// Releases only lower the count; purgeUnused deletes textures, CPU images and the folder resources
// nobody holds, while colour tables, typefaces and shader programs stay until the manager goes.
void XKResourceMgr::releaseTexture(XKTexture* texture)
{
    if (texture != nullptr)
        texture->release();
}

void XKResourceMgr::releaseColorTable(XKColorTable* table)
{
    if (table != nullptr)
        table->release();
}

void XKResourceMgr::releaseImage(XKImage* image)
{
    if (image != nullptr)
        image->release();
}

void XKResourceMgr::releaseTypeface(XKTypeface* typeface)
{
    if (typeface == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The key is rebuilt as getTypeface makes it; only the object cached under it is released, so
    // a typeface not from this cache is left alone.
    const std::string key = typeface->getFileName() + std::to_string(typeface->getPixelSize());
    if (findIn(m_typefaces, key) == typeface)
        typeface->release();
}

void XKResourceMgr::releaseShaderProgram(XKShaderProgram* program)
{
    if (program != nullptr)
        program->release();
}

std::string XKResourceMgr::getAnimationName(int32_t animationId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_animationIds.find(animationId);
    // Unknown ids answer an empty string.
    return found != m_animationIds.end() ? found->second : std::string();
}

std::string XKResourceMgr::getStaticGroupName(int32_t groupId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_staticGroupIds.find(groupId);
    return found != m_staticGroupIds.end() ? found->second : std::string();
}

size_t XKResourceMgr::getCachedCount(XKResourceKind kind) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    switch (kind) {
    case XKResourceKind::imageAnimation: return m_imageAnimations.size();
    case XKResourceKind::animationGroup: return m_animationGroups.size();
    case XKResourceKind::staticGroupTemplate: return m_staticGroupTemplates.size();
    case XKResourceKind::imageSet: return m_imageSets.size();
    case XKResourceKind::texture: return m_textures.size();
    case XKResourceKind::colorTable: return m_colorTables.size();
    case XKResourceKind::cpuImage: return m_cpuImages.size();
    case XKResourceKind::typeface: return m_typefaces.size();
    case XKResourceKind::shaderProgram: return m_shaderPrograms.size();
    }
    // Reached only for a value outside the listed kinds.
    return 0;
}

// [SECTION] Folder loaders

bool XKResourceMgr::loadImageFolder(const std::string& name, std::vector<XKImage*>& images,
                                    XKKeyValuePairList& pairs)
{
    const std::string folder = makeDataPath(name);
    std::vector<std::string> entries;
    // A folder that cannot be listed answers false with both lists untouched.
    if (!listDirectory(folder, entries))
        return false;

    // The jobs refer to this mutex and to images, so the wait below must finish before the
    // function returns.
    std::mutex listMutex;
    XKJobPool* pool = XKJobPool::instance();
    if (pool != nullptr)
        pool->beginBatch();
    for (const std::string& entry : entries) {
        if (contains(entry, ".png")) {
            // Every picture is trimmed of its transparent border. Without a pool the job runs at
            // once on this thread.
            auto job = std::make_unique<PngFolderJob>(entry, folder, name, true, listMutex, images);
            if (pool != nullptr)
                pool->submit(std::move(job));
            else
                job->run(); // no pool (tools, tests): decode here
        } else if (contains(entry, ".amf")) {
            // Key-value files are read on this thread, in directory order, while pictures decode;
            // all of them append to one list.
            amf::readFile(folder + "/" + entry, pairs);
        }
    }
    if (pool != nullptr)
        pool->runAndWait();
    // True even when some pictures failed to decode; those are simply missing from the list.
    return true;
}

bool XKResourceMgr::loadMeshFolder(const std::string& name, std::vector<XKMesh*>& meshes,
                                   XKKeyValuePairList& pairs)
{
    const std::string folder = makeDataPath(name);
    std::vector<std::string> entries;
    if (!listDirectory(folder, entries))
        return false;
    // Meshes load one after another on this thread; a file that fails to load is skipped.
    for (const std::string& entry : entries) {
        if (contains(entry, ".som")) {
            if (XKMesh* mesh = loadSomFile(folder + "/" + entry))
                meshes.push_back(mesh);
        } else if (contains(entry, ".amf")) {
            amf::readFile(folder + "/" + entry, pairs);
        }
    }
    return true;
}

XKMeshSet* XKResourceMgr::loadMeshSet(const std::string& name)
{
    auto* set = new XKMeshSet();
    if (!loadMeshFolder(name, set->meshes, set->pairs)) {
        // A folder that cannot be listed still leaves a new set, freed here before null is
        // returned.
        destroyMeshSet(set);
        return nullptr;
    }
    return set;
}

void XKResourceMgr::readKeyValuePairs(const std::string& name, XKKeyValuePairList& pairs) const
{
    // The name is resolved under the data root; readKeyValuePairsAt takes its path as given.
    amf::readFile(makeDataPath(name), pairs);
}

void XKResourceMgr::readKeyValuePairsAt(const std::string& path, XKKeyValuePairList& pairs) const
{
    amf::readFile(path, pairs);
}

// [SECTION] Removal and purge

bool XKResourceMgr::releaseAnimation(XKImageAnimation* animation)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The animation is found through its id, then the id's name, and must be the very object
    // cached under that name; any mismatch is logged and nothing is changed.
    const auto id = m_animationIds.find(animation->getAnimationId());
    const auto cached = id != m_animationIds.end() ? m_imageAnimations.find(id->second) : m_imageAnimations.end();
    if (id == m_animationIds.end() || cached == m_imageAnimations.end() || cached->second != animation) {
        logError("Misconfiguration in XKResourceMgr::releaseAnimation. Investigate! \n");
        return false;
    }
    // Taken out of both maps before deletion; images and layer index are read through the
    // animation, so they are collected before it goes.
    m_imageAnimations.erase(cached);
    m_animationIds.erase(id);
    std::vector<XKImage*> images;
    animation->collectImages(images);
    const int32_t layerIndex = animation->getLayerIndex();
    delete animation;
    dropImages(images, layerIndex);
    return true;
}

void XKResourceMgr::releaseAnimationGroup(XKAnimationGroup* group)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto cached = m_animationGroups.find(group->getName());
    // An unmatched group is still deleted, but its images stay where they are.
    if (cached == m_animationGroups.end() || cached->second != group) {
        logError("Misconfiguration in XKResourceMgr::releaseAnimationGroup. Investigate. \n");
        delete group;
        return;
    }
    m_animationGroups.erase(cached);
    std::vector<XKImage*> all;
    for (int32_t i = 0; i < group->getAnimationCount(); ++i) {
        const XKImageAnimation* animation = group->getImageAnimation(i);
        if (animation == nullptr)
            continue;
        std::vector<XKImage*> images;
        animation->collectImages(images);
        // Each animation's images leave their own layer, since a group's animations can sit on
        // different layers, unlike dropImages, which takes one.
        if (XKImageLayer* layer = getLayer(animation->getLayerIndex()))
            for (XKImage* image : images)
                layer->removeImage(image);
        all.insert(all.end(), images.begin(), images.end());
    }
    // The group goes before its images, which are deleted afterwards as in the other removals.
    delete group;
    for (XKImage* image : all)
        delete image;
}

void XKResourceMgr::removeStaticGroupTemplate(XKStaticGroup* templateGroup)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto id = m_staticGroupIds.find(templateGroup->getGroupId());
    if (id != m_staticGroupIds.end()) {
        const auto cached = m_staticGroupTemplates.find(id->second);
        if (cached != m_staticGroupTemplates.end() && cached->second == templateGroup) {
            m_staticGroupTemplates.erase(cached);
            m_staticGroupIds.erase(id);
        }
    }
    // A template that is still in the cache under another key must not stay there
    // once deleted.
    for (auto it = m_staticGroupTemplates.begin(); it != m_staticGroupTemplates.end();)
        it = it->second == templateGroup ? m_staticGroupTemplates.erase(it) : std::next(it);
    std::vector<XKImage*> images;
    templateGroup->collectImages(images);
    const int32_t layerIndex = templateGroup->getLayerIndex();
    delete templateGroup;
    dropImages(images, layerIndex);
}

void XKResourceMgr::releaseImageSet(XKImageSet* set)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<XKImage*> images;
    set->collectImages(images);
    const int32_t layerIndex = set->getLayerIndex();
    const auto cached = m_imageSets.find(set->getName());
    // The set is deleted even when the cache holds another object under its name; only a matching
    // entry is erased.
    if (cached != m_imageSets.end() && cached->second == set)
        m_imageSets.erase(cached);
    delete set;
    dropImages(images, layerIndex);
}

bool XKResourceMgr::reportFailedLoad(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // True the first time a name is reported, false after, so a failure can be logged once per
    // name.
    return m_reportedFailures.insert(name).second;
}

void XKResourceMgr::purgeUnused()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Each kind is gathered by unheld first and then removed, so no map changes while it is
    // walked.
    for (XKImageAnimation* animation : unheld(m_imageAnimations))
        releaseAnimation(animation);
    for (XKAnimationGroup* group : unheld(m_animationGroups))
        releaseAnimationGroup(group);
    for (XKStaticGroup* templateGroup : unheld(m_staticGroupTemplates))
        removeStaticGroupTemplate(templateGroup);
    for (XKImageSet* set : unheld(m_imageSets))
        releaseImageSet(set);
    for (XKImage* image : unheld(m_cpuImages)) {
        // Erased by the name getImage gave it, then deleted.
        m_cpuImages.erase(image->m_name);
        delete image;
    }
    for (XKTexture* texture : unheld(m_textures)) {
        // Erased by the texture's name, the key getTexture cached it under.
        m_textures.erase(texture->getName());
        delete texture; // off the GL thread its GL name is deleted later, on the GL thread
    }
}

// [SECTION] Packing and uploading

void XKResourceMgr::packLayers()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // packImages(false) packs without uploading.
    for (const auto& layer : m_layers)
        if (layer)
            layer->packImages(false);
}

void XKResourceMgr::packAndUploadLayers()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Only a layer whose packImages(true) answers true uploads its textures.
    for (const auto& layer : m_layers)
        if (layer && layer->packImages(true))
            layer->uploadTextures();
}

void XKResourceMgr::packAndUploadGuiLayer()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XKImageLayer* layer = getLayer(kLayerGui))
        if (layer->packImages(true))
            layer->uploadTextures();
}

bool XKResourceMgr::hasBackgroundUploadLayers()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // True when any defined layer is set to upload off the GL thread.
    for (const auto& layer : m_layers)
        if (layer && layer->getSettings().uploadOffThread)
            return true;
    return false;
}

void XKResourceMgr::uploadLayers()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Uploads every defined layer without packing first.
    for (const auto& layer : m_layers)
        if (layer)
            layer->uploadTextures();
}
