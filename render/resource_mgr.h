// XKResourceMgr: the one owner of the engine's shared resources. Image animations,
// animation groups, static groups, image sets, textures, colour tables, CPU images,
// typefaces and shader programs are got by name (retained; loaded on the first request) and
// released by their holders; a resource nobody holds stays cached until purgeUnused.
// It also owns the image layers (atlases) and the sprite batch that every image draw
// fills. A process-wide service (created by the engine root). The main
// thread and the world loader thread both use it: one lock guards the caches, the
// layers' pack lists, the purge and the packing; decoding runs outside it.
#pragma once

#include "core/service.h"
#include "render/animation_metadata.h"
#include "render/sprite_batch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class XKAnimationGroup;
class XKColorTable;
class XKImage;
class XKImageAnimation;
class XKImageLayer;
class XKImageSet;
struct XKMesh;
class XKShaderBinder;
class XKShaderProgram;
class XKStaticGroup;
class XKTexture;
class XKTypeface;
struct XKImageLayerSettings;
struct XKMeshSet;

// The six layers the engine defines at start-up, by index.
constexpr int32_t kLayerMainChar = 1;
constexpr int32_t kLayerStatic = 2;
constexpr int32_t kLayerGround = 3;
constexpr int32_t kLayerWater = 4;
constexpr int32_t kLayerMap = 5;
constexpr int32_t kLayerGui = 6;

// The caches, for the counts that tests and diagnostics read.
enum class XKResourceKind {
    imageAnimation,
    animationGroup,
    staticGroupTemplate,
    imageSet,
    texture,
    colorTable,
    cpuImage,
    typeface,
    shaderProgram,
};

class XKResourceMgr : public XKService<XKResourceMgr> {
public:
    // Destroying the manager deletes every resource still cached.
    XKResourceMgr();
    ~XKResourceMgr();
    XKResourceMgr(const XKResourceMgr&) = delete;
    XKResourceMgr& operator=(const XKResourceMgr&) = delete;

    // Layers. Defining a name twice logs "Layer already defined: <name>" and keeps the
    // first definition.
    void defineLayer(const std::string& name, int32_t index);
    void setLayerSettings(int32_t index, const XKImageLayerSettings& settings);
    void setLayerProgram(int32_t index, XKShaderProgram* program);
    // The layer's index, or 0 when the name is not defined.
    int32_t findLayerIndex(const std::string& name) const;
    // The layer of that index (from 1), or null.
    XKImageLayer* getLayer(int32_t index) const;
    // Add (retaining) or remove (releasing) images on a layer; nothing when the layer
    // does not exist. The next pack of that layer follows the change.
    void addImagesToLayer(const std::vector<XKImage*>& images, int32_t index);
    void removeImagesFromLayer(const std::vector<XKImage*>& images, int32_t index);
    void addImagesToStaticLayer(const std::vector<XKImage*>& images);
    void removeImagesFromStaticLayer(const std::vector<XKImage*>& images);
    void addImageToGuiLayer(XKImage* image);

    XKSpriteBatch& getSpriteBatch() { return m_spriteBatch; }
    void flushSprites() { m_spriteBatch.flush(); }
    void clearSprites() { m_spriteBatch.clear(); }

    // Gets: the cached object retained, or the resource loaded, cached and retained;
    // null when it cannot be loaded (nothing is cached, so a later get tries again).
    // Names are data-relative ("data/animations/deer/walk").
    XKImageAnimation* getImageAnimation(const std::string& name);
    XKAnimationGroup* getAnimationGroup(const std::string& name);
    // Every get returns a new instance (count 1) of the cached template.
    XKStaticGroup* getStaticGroup(const std::string& name);
    XKImageSet* getImageSet(const std::string& name);
    // GL thread only: the picture becomes a texture of its own, not an atlas entry.
    XKTexture* getTexture(const std::string& name, bool fixTransparentPixels);
    // Never null: a missing or incomplete file gives the one-cell table at (0, 0).
    XKColorTable* getColorTable(const std::string& name);
    XKImage* getImage(const std::string& name);
    // Cached under the file name followed by the pixel size in decimal
    // ("data/fonts/a.ttf36"); a failed load logs "Failed to load typeface: <name>".
    XKTypeface* getTypeface(const std::string& name, int32_t pixelSize);
    // GL thread only. The program is cached under vertex name + fragment name; a
    // binder, when given, looks up its locations in the program on every get.
    XKShaderProgram* getShaderProgram(const std::string& vertexName, const std::string& fragmentName,
                                      XKShaderBinder* binder);

    // Releases: one count given back; the object stays cached, also at 0. Null is
    // ignored. Animations, groups and image sets are released by their holders with
    // XKRefCounted::release.
    void releaseAnimations(std::vector<XKImageAnimation*>& animations);
    void releaseStaticGroup(XKStaticGroup* group);
    void releaseTexture(XKTexture* texture);
    void releaseColorTable(XKColorTable* table);
    void releaseImage(XKImage* image);
    // Only a typeface that the cache holds under its own key is released.
    void releaseTypeface(XKTypeface* typeface);
    void releaseShaderProgram(XKShaderProgram* program);

    // The folder an animation id or static-group id stands for; empty when unused.
    std::string getAnimationName(int32_t animationId) const;
    std::string getStaticGroupName(int32_t groupId) const;

    // An uncached image animation (count 0) from a folder, with `defaults` applied
    // before the folder's own metadata; its images are added to its layer. Null when
    // the folder cannot be listed.
    XKImageAnimation* loadImageAnimation(const std::string& name, const XKKeyValuePairList* defaults);

    // Decodes every ".png" of a folder in parallel on the job pool (each named folder
    // + "/" + file and trimmed to its visible pixels; count 0, in the order decoding
    // finished) and appends the pairs of its ".amf" files. False, adding nothing,
    // when the folder cannot be listed; true also when no picture decodes.
    bool loadImageFolder(const std::string& name, std::vector<XKImage*>& images, XKKeyValuePairList& pairs);
    // Reads every ".som" of a folder in listing order (files that fail are skipped)
    // and appends the pairs of its ".amf" files. False when it cannot be listed.
    bool loadMeshFolder(const std::string& name, std::vector<XKMesh*>& meshes, XKKeyValuePairList& pairs);
    // A new, uncached mesh set owned by the caller (destroyMeshSet), or null.
    XKMeshSet* loadMeshSet(const std::string& name);
    // The pairs of a metadata file: data-relative, or a path taken as it stands.
    void readKeyValuePairs(const std::string& name, XKKeyValuePairList& pairs) const;
    void readKeyValuePairsAt(const std::string& path, XKKeyValuePairList& pairs) const;

    // Removes every cached image animation, animation group, static-group template,
    // image set, CPU image and texture whose count is 0, in that order (their images
    // leave their layers). Colour tables, typefaces and shader programs stay. Any thread; GL
    // names of removed textures are deleted later on the GL thread.
    void purgeUnused();
    // Packs every layer on the CPU (the loader thread, before the scene is shown).
    void packLayers();
    // GL thread: packs and uploads every layer (or only "gui").
    void packAndUploadLayers();
    void packAndUploadGuiLayer();
    // Whether a layer uploads off the GL thread; none does in the game.
    bool hasBackgroundUploadLayers();
    // GL thread, once at start-up: placeholder textures and vertex buffers.
    void uploadLayers();

    // Number of entries in one cache.
    size_t getCachedCount(XKResourceKind kind) const;

    // True the first time a resource name is reported as failed to load in this
    // manager's life, false after: objects that fail alike (every tree of a kind)
    // log their line once per file rather than once per object. Any thread.
    bool reportFailedLoad(const std::string& name);

    // The removals the purge uses, one object each (the lock is taken again inside).
    bool releaseAnimation(XKImageAnimation* animation);
    void releaseAnimationGroup(XKAnimationGroup* group);
    void removeStaticGroupTemplate(XKStaticGroup* templateGroup);
    void releaseImageSet(XKImageSet* set);

private:
    // Lowest id not in use, searched from the number of ids in use upwards.
    static int32_t nextFreeId(const std::map<int32_t, std::string>& ids);
    // Takes images off a layer (when it exists) and deletes them: the end of every
    // removal that frees images.
    void dropImages(const std::vector<XKImage*>& images, int32_t layerIndex);
    void addImagesToExistingLayer(const std::vector<XKImage*>& images, int32_t layerIndex);
    // An image animation decoded from its folder, in no layer and uncached; null when
    // the folder cannot be listed. Runs without the lock.
    XKImageAnimation* buildImageAnimation(const std::string& name, const XKKeyValuePairList* defaults);
    // Deletes an animation that never went into a cache or layer, with its images.
    static void deleteUnusedAnimation(XKImageAnimation* animation);

    // Re-entrant: removals call one another and the layer look-ups while holding it.
    mutable std::recursive_mutex m_mutex;
    std::map<std::string, int32_t> m_layerTable;
    std::vector<std::unique_ptr<XKImageLayer>> m_layers; // index n is element n - 1; may hold null
    std::map<std::string, XKShaderProgram*> m_shaderPrograms;
    std::map<std::string, XKTexture*> m_textures;
    std::map<std::string, XKStaticGroup*> m_staticGroupTemplates;
    std::map<int32_t, std::string> m_staticGroupIds;
    std::map<std::string, XKImageSet*> m_imageSets;
    std::map<std::string, XKImageAnimation*> m_imageAnimations;
    std::map<int32_t, std::string> m_animationIds;
    std::map<std::string, XKAnimationGroup*> m_animationGroups;
    std::map<std::string, XKColorTable*> m_colorTables;
    std::map<std::string, XKImage*> m_cpuImages;
    std::map<std::string, XKTypeface*> m_typefaces;
    std::set<std::string> m_reportedFailures; // names whose failed load was reported
    XKSpriteBatch m_spriteBatch;
};
