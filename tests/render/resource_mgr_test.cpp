// The resource manager: get, release and purge counts for every cached kind, a purge
// that keeps what is held, names resolved under the data root, animation and group
// ids, the folder loader, and gets, releases and purges racing on two threads (run
// under the sanitizer build). GL-backed kinds (textures, shader programs) and the
// atlas upload are checked under a GL context.
#include "render/resource_mgr.h"

#include "core/job_pool.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_layer.h"
#include "render/image_set.h"
#include "render/shader_binder.h"
#include "render/shader_program.h"
#include "render/static_group.h"
#include "render/texture.h"
#include "render/typeface.h"
#include "render/vertex_buffer.h"
#include "support/gl_test_context.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <png.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A width x height RGBA PNG filled by a function of (x, y).
void writePatternPng(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& at)
{
    // libpng does not create folders, so the parent folder is made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Pixels are stored row-major, with the pixel at (x, y) at index y * width + x.
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] = at(x, y);
    // The simplified libpng API requires a zeroed png_image with its version set before writing.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng derive the stride from the width and format. This ASSERT
    // returns only from this helper, not from the calling test.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0) << path;
}

void defineEngineLayers(XKResourceMgr& manager)
{
    // Indices run from 1 to 6 in definition order, so main_char is 1, static is 2 and gui is 6.
    // Index 0 is left unused; findLayerIndex returns 0 for an unknown name.
    const char* names[] = {"main_char", "static", "ground", "water", "map", "gui"};
    for (int i = 0; i < 6; ++i)
        manager.defineLayer(names[i], i + 1);
}

// The data set of these tests, written once per process under the working folder.
void writeResourceFixtures()
{
    // Each test's SetUp calls this, and the static flag writes the files only on the first call.
    // Every later test reuses the same files on disk.
    static bool written = false;
    if (written)
        return;
    written = true;
    fixtures::writePng("res/anim/walk/01.png", 4, 4, 0xFF0000FFu);
    fixtures::writePng("res/anim/walk/02.png", 4, 4, 0xFF00FF00u);
    fixtures::writeText("res/anim/walk/walk.amf", "image_layer=main_char\nframe_time=0.2\n");
    for (const char* name : {"a", "b", "c", "d"}) {
        fixtures::writePng(std::string("res/anim/") + name + "/01.png", 2, 2, 0xFFFFFFFFu);
        fixtures::writeText(std::string("res/anim/") + name + "/x.amf", "image_layer=static\n");
    }
    fixtures::writeText("res/group/deer/group.amf", "image_layer=main_char\nanchor_pos_y=3\n");
    fixtures::writePng("res/group/deer/body/01.png", 3, 3, 0xFF808080u);
    fixtures::writePng("res/group/deer/head/01.png", 2, 2, 0xFF404040u);
    fixtures::writePng("res/static/fern/1.png", 5, 5, 0xFF00AA00u);
    fixtures::writePng("res/static/fern/2.png", 5, 5, 0xFF00BB00u);
    fixtures::writeText("res/static/fern/fern.amf", "image_layer=static\nheights=0.5,0.1\n");
    fixtures::writePng("res/static/bare/1.png", 5, 5, 0xFF00AA00u); // no metadata
    fixtures::writePng("res/set/icons/a.png", 6, 6, 0xFFAA0000u);
    fixtures::writeText("res/set/icons/set.amf", "image_layer=gui\nanchor_center=1\n");
    fixtures::writeText("res/colors/ground.clr", "x = 4\ny = 10\nw = 8\nh = 3\n");
    fixtures::writePng("res/scheme.png", 8, 2, 0xFF123456u);
    // A folder with a picture, its metadata and a file of another kind; the picture
    // has a transparent border that loading trims away.
    writePatternPng("res/folder/a.png", 6, 5, [](int x, int y) {
        // Only x 2..3 and y 1..3 get a nonzero value. That makes a visible block 2 wide and 3 tall
        // at offset (2, 1) inside the 6 x 5 picture, which the folder-loader test checks after
        // trimming.
        return (x >= 2 && x <= 3 && y >= 1 && y <= 3) ? 0xFF0000FFu : 0x00000000u;
    });
    fixtures::writeText("res/folder/a.amf", "loop=0\n");
    fixtures::writeText("res/folder/readme.txt", "not loaded\n");
}

class ResourceMgrTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Fixtures come first so that loads can find their files. Clearing the error log last lets
        // each test count only the errors that it causes itself.
        writeResourceFixtures();
        defineEngineLayers(m_manager);
        fixtures::clearErrorLog();
    }
    // gtest builds a new fixture for each test, so every test starts with an empty cache.
    XKResourceMgr m_manager;
};

// How one cached kind is got and given back.
struct KindCase {
    const char* name;
    XKResourceKind kind;
    // Every kind is returned through its XKRefCounted base, so one loop can drive them all.
    std::function<XKRefCounted*(XKResourceMgr&)> get;
    // Some kinds are given back through a manager call and others through release() on the object
    // itself; each entry records the call its kind uses.
    std::function<void(XKResourceMgr&, XKRefCounted*)> release;
    bool sameObjectEachGet; // static groups hand out a new instance every time
    bool purged;            // colour tables stay for good
};

std::vector<KindCase> kindCases()
{
    return {
        {"image animation", XKResourceKind::imageAnimation,
         [](XKResourceMgr& m) { return m.getImageAnimation("res/anim/walk"); },
         [](XKResourceMgr&, XKRefCounted* o) { o->release(); }, true, true},
        {"animation group", XKResourceKind::animationGroup,
         [](XKResourceMgr& m) { return m.getAnimationGroup("res/group/deer"); },
         [](XKResourceMgr&, XKRefCounted* o) { o->release(); }, true, true},
        {"static group", XKResourceKind::staticGroupTemplate,
         [](XKResourceMgr& m) { return m.getStaticGroup("res/static/fern"); },
         [](XKResourceMgr& m, XKRefCounted* o) { m.releaseStaticGroup(static_cast<XKStaticGroup*>(o)); }, false, true},
        {"image set", XKResourceKind::imageSet, [](XKResourceMgr& m) { return m.getImageSet("res/set/icons"); },
         [](XKResourceMgr&, XKRefCounted* o) { o->release(); }, true, true},
        {"colour table", XKResourceKind::colorTable,
         [](XKResourceMgr& m) { return m.getColorTable("res/colors/ground.clr"); },
         [](XKResourceMgr& m, XKRefCounted* o) { m.releaseColorTable(static_cast<XKColorTable*>(o)); }, true, false},
        {"cpu image", XKResourceKind::cpuImage, [](XKResourceMgr& m) { return m.getImage("res/scheme.png"); },
         [](XKResourceMgr& m, XKRefCounted* o) { m.releaseImage(static_cast<XKImage*>(o)); }, true, true},
    };
}

} // namespace

TEST_F(ResourceMgrTest, getReleaseAndPurgeCountsForEveryKind)
{
    for (const KindCase& c : kindCases()) {
        XKRefCounted* first = c.get(m_manager);
        ASSERT_NE(first, nullptr) << c.name;
        XKRefCounted* second = c.get(m_manager);
        ASSERT_NE(second, nullptr) << c.name;
        EXPECT_EQ(first == second, c.sameObjectEachGet) << c.name;
        // Even with two different static-group instances, only one entry is cached, because the
        // cached object is the shared template.
        EXPECT_EQ(m_manager.getCachedCount(c.kind), 1u) << c.name;
        // A static group's retain count lives on its template, since each get hands out a separate
        // instance.
        const XKRefCounted* counted =
            c.sameObjectEachGet ? first : static_cast<XKStaticGroup*>(first)->getTemplate();
        EXPECT_EQ(counted->getRetainCount(), 2) << c.name;

        c.release(m_manager, first);
        c.release(m_manager, second);
        // Dropping the count to zero does not evict an entry; only purgeUnused removes it.
        EXPECT_EQ(m_manager.getCachedCount(c.kind), 1u) << c.name << ": still cached at count 0";

        // A third get hands out the cached object again without loading.
        XKRefCounted* third = c.get(m_manager);
        if (c.sameObjectEachGet) {
            EXPECT_EQ(third, first) << c.name;
        }
        c.release(m_manager, third);

        m_manager.purgeUnused();
        // The purge removes every kind except the colour table, which stays at one entry.
        EXPECT_EQ(m_manager.getCachedCount(c.kind), c.purged ? 0u : 1u) << c.name;
    }
    // The whole log is printed on failure so that the failing load can be seen.
    EXPECT_EQ(fixtures::countInErrorLog("Error: "), 0) << fixtures::errorLog();
}

TEST_F(ResourceMgrTest, purgeKeepsWhatIsHeldAndTakesTheRestOffItsLayer)
{
    XKImageAnimation* held = m_manager.getImageAnimation("res/anim/a");
    XKImageAnimation* dropped = m_manager.getImageAnimation("res/anim/b");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(dropped, nullptr);
    // Both a and b name image_layer=static in their .amf files, and each has one frame, so layer 2
    // packs two images.
    XKImageLayer* staticLayer = m_manager.getLayer(2);
    ASSERT_NE(staticLayer, nullptr);
    EXPECT_EQ(staticLayer->getPackList().size(), 2u);
    // Packing clears the repack flag, so the later true value can only come from the purge.
    staticLayer->packImages(false);
    EXPECT_FALSE(staticLayer->needsRepack());

    dropped->release();
    // Only b is at zero, so only b is purged; a keeps its count of 1 and its single frame.
    m_manager.purgeUnused();
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::imageAnimation), 1u);
    EXPECT_EQ(held->getRetainCount(), 1);
    EXPECT_EQ(held->getFrameCount(), 1);
    EXPECT_EQ(staticLayer->getPackList().size(), 1u);
    EXPECT_EQ(staticLayer->getPackList()[0]->m_name, "res/anim/a/01.png");
    // Taking b's image off the layer marks the layer for repacking.
    EXPECT_TRUE(staticLayer->needsRepack());

    // A later get of the purged one loads it anew.
    XKImageAnimation* again = m_manager.getImageAnimation("res/anim/b");
    ASSERT_NE(again, nullptr);
    // The reload is a new object that starts at one retain from this get.
    EXPECT_EQ(again->getRetainCount(), 1);
    again->release();
    held->release();
}

TEST_F(ResourceMgrTest, animationIdsStartTheirSearchAtTheNumberInUse)
{
    const char* names[] = {"res/anim/a", "res/anim/b", "res/anim/c"};
    std::vector<XKImageAnimation*> animations;
    for (const char* name : names)
        animations.push_back(m_manager.getImageAnimation(name));
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(animations[static_cast<size_t>(i)], nullptr);
        // Ids are handed out in get order, 0, 1 and 2, and each id maps back to its name.
        EXPECT_EQ(animations[static_cast<size_t>(i)]->getAnimationId(), i);
        EXPECT_EQ(m_manager.getAnimationName(i), names[i]);
    }
    // Free id 1: ids 0 and 2 in use, the search starts at 2 and finds 3.
    animations[1]->release();
    m_manager.purgeUnused();
    // The purge frees the id's name slot, so looking up id 1 gives an empty string.
    EXPECT_EQ(m_manager.getAnimationName(1), "");
    XKImageAnimation* next = m_manager.getImageAnimation("res/anim/d");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getAnimationId(), 3);
    // An id that was never handed out also gives an empty name.
    EXPECT_EQ(m_manager.getAnimationName(99), "");
    next->release();
    animations[0]->release();
    animations[2]->release();

    // Static groups number their templates the same way.
    XKStaticGroup* fern = m_manager.getStaticGroup("res/static/fern");
    ASSERT_NE(fern, nullptr);
    // The template's group id maps back to the folder name, just as animation ids do.
    EXPECT_EQ(m_manager.getStaticGroupName(fern->getGroupId()), "res/static/fern");
    m_manager.releaseStaticGroup(fern);
}

TEST_F(ResourceMgrTest, failedLoadsCacheNothingAndSayWhy)
{
    // An empty name is rejected with its own logged message before any load is tried.
    EXPECT_EQ(m_manager.getImageAnimation(""), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("XKResourceMgr::getImageAnimation(): empty filename."), 1);
    EXPECT_EQ(m_manager.getImageAnimation("res/anim/missing"), nullptr);
    EXPECT_EQ(m_manager.getAnimationGroup("res/group/missing"), nullptr);
    EXPECT_EQ(m_manager.getImageSet("res/set/missing"), nullptr);
    EXPECT_EQ(m_manager.getStaticGroup("res/static/missing"), nullptr);
    // bare has pictures but no .amf file, and without one the static group is refused.
    EXPECT_EQ(m_manager.getStaticGroup("res/static/bare"), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("No .amf file found for static group: res/static/bare."), 1);
    EXPECT_EQ(m_manager.getImage("res/missing.png"), nullptr);
    // Failed loads add no entries for any kind that can fail.
    for (XKResourceKind kind : {XKResourceKind::imageAnimation, XKResourceKind::animationGroup,
                                XKResourceKind::imageSet, XKResourceKind::staticGroupTemplate,
                                XKResourceKind::cpuImage})
        EXPECT_EQ(m_manager.getCachedCount(kind), 0u);
    // A colour table is made (and cached) even without its file.
    XKColorTable* table = m_manager.getColorTable("res/colors/missing.clr");
    ASSERT_NE(table, nullptr);
    // With no file to read, the table is built with width 1 instead of the 8 given in ground.clr.
    EXPECT_EQ(table->getW(), 1);
    m_manager.releaseColorTable(table);
}

TEST_F(ResourceMgrTest, namesResolveUnderTheDataRoot)
{
    // The working folder is the data root; a name beginning with "/" is a path of its
    // own for folders, while a CPU image is always under the data root.
    const std::string absolute = std::filesystem::absolute("res/set/icons").string();
    // For a folder kind, an absolute name is used as given and kept as the object's name.
    XKImageSet* set = m_manager.getImageSet(absolute);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getName(), absolute);
    set->release();
    // The same absolute path does not resolve for a CPU image, so the get returns null.
    EXPECT_EQ(m_manager.getImage(std::filesystem::absolute("res/scheme.png").string()), nullptr);
    XKImage* scheme = m_manager.getImage("res/scheme.png");
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->m_name, "res/scheme.png");
    m_manager.releaseImage(scheme);
}

TEST_F(ResourceMgrTest, layersAreDefinedOnceAndFoundByName)
{
    // Unknown names map to 0, and 0 and 7 fall outside the defined indices 1 to 6, so both
    // getLayer calls return null.
    EXPECT_EQ(m_manager.findLayerIndex("gui"), 6);
    EXPECT_EQ(m_manager.findLayerIndex("nowhere"), 0);
    EXPECT_EQ(m_manager.getLayer(0), nullptr);
    EXPECT_EQ(m_manager.getLayer(7), nullptr);
    XKImageLayer* before = m_manager.getLayer(2);
    // Defining a name a second time logs an error. The layer keeps index 2, and nothing is created
    // at 9.
    m_manager.defineLayer("static", 9);
    EXPECT_EQ(fixtures::countInErrorLog("Layer already defined: static"), 1);
    EXPECT_EQ(m_manager.getLayer(2), before);
    EXPECT_EQ(m_manager.getLayer(9), nullptr);
    // Layers register their buffers in definition order.
    EXPECT_EQ(m_manager.getSpriteBatch().getLayerBuffers().size(), 6u);
    // Buffer indices follow definition order from 0, one less than the layer index here.
    EXPECT_EQ(m_manager.getLayer(1)->getBufferIndex(), 0);
    EXPECT_EQ(m_manager.getLayer(6)->getBufferIndex(), 5);

    XKImage image(2, 2);
    m_manager.addImageToGuiLayer(&image);
    // Adding to the gui layer retains the image once and records the gui layer's buffer index, 5.
    EXPECT_EQ(image.getRetainCount(), 1);
    EXPECT_EQ(image.m_bufferIndex, 5);
    // An add and a remove on the static layer cancel each other out. Removing from layer 6 then
    // drops the gui layer's retain, so the count returns to 0.
    m_manager.addImagesToStaticLayer({&image});
    m_manager.removeImagesFromStaticLayer({&image});
    m_manager.removeImagesFromLayer({&image}, 6);
    EXPECT_EQ(image.getRetainCount(), 0);
    // A layer index that was never defined is ignored, and the retain count stays at 0.
    m_manager.addImagesToLayer({&image}, 42); // no such layer: nothing
    EXPECT_EQ(image.getRetainCount(), 0);
}

TEST_F(ResourceMgrTest, folderLoaderDecodesPicturesReadsMetadataAndIgnoresTheRest)
{
    std::vector<XKImage*> images;
    XKKeyValuePairList pairs;
    // Only a.png is decoded, and readme.txt is skipped. Images come back at retain count 0 and
    // belong to the caller, which deletes them below.
    ASSERT_TRUE(m_manager.loadImageFolder("res/folder", images, pairs));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->m_name, "res/folder/a.png");
    EXPECT_EQ(images[0]->getRetainCount(), 0);
    // Trimmed to its visible pixels, keeping where they sat.
    EXPECT_EQ(images[0]->m_width, 2);
    EXPECT_EQ(images[0]->m_height, 3);
    EXPECT_EQ(images[0]->m_trimX, 2);
    EXPECT_EQ(images[0]->m_trimY, 1);
    EXPECT_EQ(images[0]->m_sourceWidth, 6);
    ASSERT_EQ(pairs.size(), 1u);
    // The one key-value pair comes from a.amf, which holds only loop=0.
    EXPECT_EQ(pairs[0].key(), "loop");
    for (XKImage* image : images)
        delete image;

    images.clear();
    // A missing folder returns false and adds nothing to the cleared vector.
    EXPECT_FALSE(m_manager.loadImageFolder("res/no_such_folder", images, pairs));
    EXPECT_TRUE(images.empty());
}

TEST_F(ResourceMgrTest, getsReleasesAndPurgesFromTwoThreadsAtOnce)
{
    // The scope provides a job pool for the length of this test. With workers started, decodes run
    // on the pool while both test threads use the manager.
    const XKServiceScope<XKJobPool> pool; // decode on the pool, as the game does
    pool->startWorkers();
    std::atomic<bool> failed{false};
    // The player thread takes and returns one of each kind per round, switching between animations
    // a and c. fern has two pictures, so it must always show two entries.
    auto player = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            XKImageAnimation* animation = m_manager.getImageAnimation(i % 2 ? "res/anim/a" : "res/anim/c");
            XKStaticGroup* fern = m_manager.getStaticGroup("res/static/fern");
            XKImageSet* set = m_manager.getImageSet("res/set/icons");
            XKColorTable* table = m_manager.getColorTable("res/colors/ground.clr");
            if (animation == nullptr || fern == nullptr || set == nullptr || table == nullptr) {
                failed = true;
                return;
            }
            if (animation->getFrameCount() != 1 || fern->getEntries().size() != 2)
                failed = true;
            animation->release();
            m_manager.releaseStaticGroup(fern);
            set->release();
            m_manager.releaseColorTable(table);
        }
    };
    // The loader thread purges and packs while the player may still hold objects, so the purge
    // must skip anything that is held.
    auto loader = [&](int rounds) {
        for (int i = 0; i < rounds; ++i) {
            XKImageAnimation* animation = m_manager.getImageAnimation("res/anim/a");
            if (animation == nullptr) {
                failed = true;
                return;
            }
            m_manager.purgeUnused();
            m_manager.packLayers();
            animation->release();
            m_manager.purgeUnused();
        }
    };
    // 150 rounds each. The atomic flag carries any failure out of the threads, because gtest
    // assertions are not made inside them.
    std::thread mainThread(player, 150);
    std::thread loaderThread(loader, 150);
    mainThread.join();
    loaderThread.join();
    EXPECT_FALSE(failed);
    m_manager.purgeUnused();
    // After both threads finish, every held object has been released, so this purge empties these
    // kinds. The colour table stays for good, as the kind table records.
    for (XKResourceKind kind : {XKResourceKind::imageAnimation, XKResourceKind::staticGroupTemplate,
                                XKResourceKind::imageSet})
        EXPECT_EQ(m_manager.getCachedCount(kind), 0u);
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::colorTable), 1u);
    // a, c and fern all use the static layer, so once they are purged it has nothing left to pack.
    EXPECT_EQ(m_manager.getLayer(2)->getPackList().size(), 0u);
    EXPECT_EQ(fixtures::countInErrorLog("Error: "), 0) << fixtures::errorLog();
}

TEST_F(ResourceMgrTest, typefacesAreCachedPerFileAndSizeAndNeverPurged)
{
    initFreeType();
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The test depends on a system font file and on FreeType starting up, so it skips instead of
    // failing when either is missing.
    if (!std::filesystem::exists(font) || !isFreeTypeReady())
        GTEST_SKIP() << "no FreeType or no " << font;
    XKTypeface* small = m_manager.getTypeface(font, 36);
    ASSERT_NE(small, nullptr);
    // Typefaces are keyed by file and size: asking for size 36 again returns the same object,
    // while 54 makes a second entry.
    EXPECT_EQ(m_manager.getTypeface(font, 36), small);
    XKTypeface* large = m_manager.getTypeface(font, 54);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(large, small);
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::typeface), 2u);
    EXPECT_EQ(small->getRetainCount(), 2);

    // A typeface the cache does not hold under its key is left alone.
    XKTypeface stranger;
    ASSERT_TRUE(stranger.load(font, 36));
    stranger.retain();
    m_manager.releaseTypeface(&stranger);
    EXPECT_EQ(stranger.getRetainCount(), 1);

    // Two releases bring small to 0. A null release is accepted without any effect.
    m_manager.releaseTypeface(small);
    m_manager.releaseTypeface(small);
    m_manager.releaseTypeface(large);
    m_manager.releaseTypeface(nullptr);
    EXPECT_EQ(small->getRetainCount(), 0);
    m_manager.purgeUnused();
    // Typefaces are never purged, so both entries stay at zero retains.
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::typeface), 2u);

    EXPECT_EQ(m_manager.getTypeface("res/no_such_font.ttf", 12), nullptr);
    // A failed load logs the file name and adds no entry.
    EXPECT_EQ(fixtures::countInErrorLog("Failed to load typeface: res/no_such_font.ttf"), 1);
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::typeface), 2u);
}

TEST_F(ResourceMgrTest, twoThreadsMissingTheSameNameShareOneCachedObject)
{
    // Both threads ask for the same freshly purged names at once: both may decode,
    // but one object per name is cached and both get it; the other copy is dropped.
    constexpr int kRounds = 60;
    // Each round has three barrier phases: both threads get at once, both release at once, then
    // side 0 purges while side 1 waits at the next round's first barrier. This way every round
    // starts with nothing cached.
    std::barrier sync(2);
    std::vector<const void*> seen[2];
    auto worker = [&](int side) {
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait();
            XKImageAnimation* animation = m_manager.getImageAnimation("res/anim/walk");
            XKImageSet* set = m_manager.getImageSet("res/set/icons");
            XKAnimationGroup* group = m_manager.getAnimationGroup("res/group/deer");
            XKStaticGroup* fern = m_manager.getStaticGroup("res/static/fern");
            seen[side].push_back(animation);
            seen[side].push_back(set);
            seen[side].push_back(group);
            // A static group is recorded by its template, since each get returns a separate
            // instance.
            seen[side].push_back(fern != nullptr ? fern->getTemplate() : nullptr);
            sync.arrive_and_wait();
            animation->release();
            set->release();
            group->release();
            m_manager.releaseStaticGroup(fern);
            sync.arrive_and_wait();
            if (side == 0)
                m_manager.purgeUnused();
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);
    first.join();
    second.join();
    // Equal sequences mean both threads received the same object for each name in every round.
    EXPECT_EQ(seen[0], seen[1]);
    m_manager.purgeUnused();
    // walk and deer use layer 1, fern layer 2 and icons layer 6. After the final purge none of
    // those layers has anything to pack.
    EXPECT_EQ(m_manager.getLayer(1)->getPackList().size(), 0u);
    EXPECT_EQ(m_manager.getLayer(2)->getPackList().size(), 0u);
    EXPECT_EQ(m_manager.getLayer(6)->getPackList().size(), 0u);
}

// [SECTION] With a GL context

namespace {

struct CountingBinder : XKShaderBinder {
    // Counts every getLocations call, including calls made when the program is already cached.
    int locations = 0;
    void getLocations(XKShaderProgram& /*program*/) override { ++locations; }
};

} // namespace

TEST_F(ResourceMgrTest, texturesAndShaderProgramsAreCachedOnTheGLThread)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    XKTexture* texture = m_manager.getTexture("res/scheme.png", true);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 8);
    // The second argument does not change which texture comes back; both gets return the cached
    // object, leaving it at count 2.
    EXPECT_EQ(m_manager.getTexture("res/scheme.png", false), texture);
    EXPECT_EQ(texture->getRetainCount(), 2);
    EXPECT_EQ(m_manager.getTexture("res/missing.png", false), nullptr);
    m_manager.releaseTexture(texture);
    m_manager.releaseTexture(texture);

    // The data set's own start-up shader.
    CountingBinder binder;
    // The name and retain count below show that the cache key is the two shader names joined
    // together.
    XKShaderProgram* program = m_manager.getShaderProgram("validate", "validate", &binder);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(m_manager.getShaderProgram("validate", "validate", &binder), program);
    // The count of 2 shows the binder runs on the cache hit as well as on the first load.
    EXPECT_EQ(binder.locations, 2);
    EXPECT_EQ(program->getRetainCount(), 2);
    EXPECT_EQ(program->getName(), "validatevalidate");
    EXPECT_EQ(m_manager.getShaderProgram("no_such", "shader", nullptr), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("Failed to load shader no_such, shader."), 1);
    m_manager.releaseShaderProgram(program);
    m_manager.releaseShaderProgram(program);

    // The purge takes the texture at 0 and leaves the program.
    m_manager.purgeUnused();
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::texture), 0u);
    EXPECT_EQ(m_manager.getCachedCount(XKResourceKind::shaderProgram), 1u);
}

TEST_F(ResourceMgrTest, uploadedAtlasReadsBackThePackedPixels)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    // uploadLayers runs once before anything is loaded, so the layers exist on the GL side before
    // packing.
    m_manager.uploadLayers();
    XKImageLayer* gui = m_manager.getLayer(6);
    ASSERT_NE(gui, nullptr);

    XKImageAnimation* walk = m_manager.getImageAnimation("res/anim/walk"); // main_char
    XKImageSet* icons = m_manager.getImageSet("res/set/icons");            // gui
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(icons, nullptr);
    // packLayers on its own gives icon no texture rectangle, so uMax is still 0.
    // packAndUploadLayers then gives it a 6-pixel-wide rectangle, the width of a.png.
    m_manager.packLayers(); // on the CPU: no rectangle handed out yet
    XKImage* icon = icons->getImage(0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->m_texRect.uMax, 0);
    m_manager.packAndUploadLayers();
    EXPECT_EQ(icon->m_texRect.uMax - icon->m_texRect.uMin, 6);

    for (int32_t index : {1, 6}) {
        XKImageLayer* layer = m_manager.getLayer(index);
        XKTexture* texture = layer->getFrontTexture();
        ASSERT_NE(texture, nullptr) << index;
        // The layer's vertex buffer must sample the same texture that was just uploaded as the
        // front texture.
        EXPECT_EQ(layer->getVertexBuffer()->getTexture(), texture) << index;
        const std::vector<uint8_t> bytes = readTextureBytes(texture->getGlId(), texture->getWidth(),
                                                            texture->getHeight());
        for (const XKImage* image : layer->getPackList()) {
            const XKTexRect& r = image->m_texRect;
            ASSERT_EQ(r.uMax - r.uMin, image->m_width) << image->m_name;
            for (int y = 0; y < image->m_height; ++y)
                for (int x = 0; x < image->m_width; ++x) {
                    // The read-back is RGBA with 4 bytes per texel, in rows of the texture's
                    // width. For example, with uMin 3, vMin 2 and width 256, the pixel at (1, 0)
                    // starts at (2 * 256 + 3 + 1) * 4 = 2064.
                    const size_t at = (static_cast<size_t>(r.vMin + y) * texture->getWidth() + r.uMin + x) * 4;
                    EXPECT_EQ(std::memcmp(&bytes[at], image->pixelAt(x, y), 4), 0) << image->m_name << " " << x
                                                                                    << "," << y;
                }
        }
    }
    // Nothing changed: the next pack uploads nothing.
    EXPECT_FALSE(gui->packImages(true));
    walk->release();
    icons->release();
}
