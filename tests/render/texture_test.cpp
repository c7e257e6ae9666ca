// Textures against a real GL context: uploads and refills read back byte for byte,
// XKTexture keeps or replaces its GL name as the size demands, textures released on
// another thread are deleted by the GL thread, file textures pick their unpack
// alignment, and damaged files fail cleanly.
#include "render/texture.h"

#include "core/log.h"
#include "render/gl_state.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class Texture : public testing::Test {
protected:
    // Runs before each test: the test stops if no GL context can be made, and GL state is reset so
    // earlier tests leave nothing bound.
    void SetUp() override
    {
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
    }
};

// Every byte differs from its neighbours, so a row or channel out of place shows.
std::vector<uint8_t> patternPixels(int32_t width, int32_t height, int seed)
{
    // Four bytes per pixel. The sizes are multiplied in size_t, not int32_t.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 31 + static_cast<size_t>(seed) * 17 + i / 7) & 0xFF);
    return pixels;
}

// Creates the parent folders, then writes packed RGBA rows (stride 0) with libpng's simplified
// API. It returns false when libpng reports a failure.
bool writePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

using fixtures::errorLog;

bool isTexture(uint32_t name)
{
    // Deleted names are no longer textures, which is how the tests confirm deletion.
    return glIsTexture(name) == GL_TRUE;
}

struct Size {
    int32_t width, height;
};
// Covers single-pixel, odd and non-power-of-two sizes.
const Size kSizes[] = {{1, 1}, {3, 5}, {7, 2}, {64, 32}, {100, 60}};

} // namespace

TEST_F(Texture, uploadAndUpdateReadBackByteExact)
{
    for (const Size& size : kSizes) {
        const std::vector<uint8_t> first = patternPixels(size.width, size.height, 1);
        // The name is never 0 when the upload succeeds. Each size is filled, read back, refilled
        // with a second pattern and read back again.
        const uint32_t name = createTexture(first.data(), size.width, size.height);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(readTextureBytes(name, size.width, size.height), first) << size.width << "x" << size.height;

        const std::vector<uint8_t> second = patternPixels(size.width, size.height, 2);
        updateTexture(name, second.data(), size.width, size.height);
        EXPECT_EQ(readTextureBytes(name, size.width, size.height), second) << size.width << "x" << size.height;
        deleteTexture(name);
    }
    // Any GL error raised during the whole loop fails the test here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Texture, createdTexturesUseOneClampedLinearLevel)
{
    // Null data still allocates a texture of the given size.
    const uint32_t name = createTexture(nullptr, 4, 4);
    // Binding to unit 0 makes the parameter queries below read this texture.
    bindTexture(GL_TEXTURE0, name);
    struct Parameter {
        GLenum which;
        GLint expected;
    };
    const Parameter parameters[] = {
        {GL_TEXTURE_BASE_LEVEL, 0},        {GL_TEXTURE_MAX_LEVEL, 0},
        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}, {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR}, {GL_TEXTURE_MAG_FILTER, GL_LINEAR},
    };
    for (const Parameter& p : parameters) {
        GLint value = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, p.which, &value);
        EXPECT_EQ(value, p.expected) << std::hex << p.which;
    }
    deleteTexture(name);
}

TEST_F(Texture, updateKeepsTheNameOnlyWhileTheSizeStays)
{
    struct Case {
        Size next;
        bool sameName;
    };
    // Applied in sequence. The same size keeps the name, any change of size gets a new one and
    // deletes the old, and repeating 3x8 keeps it again.
    const Case cases[] = {{{8, 4}, true}, {{8, 8}, false}, {{3, 8}, false}, {{3, 8}, true}};
    const std::vector<uint8_t> start = patternPixels(8, 4, 3);
    // An empty name marks a texture that no cache owns.
    XKTexture texture(createTexture(start.data(), 8, 4), 8, 4, std::string());
    for (const Case& c : cases) {
        const uint32_t before = texture.getGlId();
        const std::vector<uint8_t> pixels = patternPixels(c.next.width, c.next.height, 4);
        texture.update(pixels.data(), c.next.width, c.next.height);
        EXPECT_EQ(texture.getGlId() == before, c.sameName) << c.next.width << "x" << c.next.height;
        EXPECT_EQ(texture.getWidth(), c.next.width);
        EXPECT_EQ(texture.getHeight(), c.next.height);
        EXPECT_EQ(readTextureBytes(texture.getGlId(), c.next.width, c.next.height), pixels);
        if (!c.sameName) {
            EXPECT_FALSE(isTexture(before)) << "the replaced texture was not deleted";
        }
    }
}

TEST_F(Texture, releaseOnAnotherThreadLeavesTheDeletionToTheGLThread)
{
    XKTexture* texture = new XKTexture(createTexture(nullptr, 2, 2), 2, 2, std::string());
    const uint32_t name = texture->getGlId();
    texture->retain();
    // Starts non-zero, so a 0 proves createTexture failed on a thread without the context.
    uint32_t madeOffThread = 1;
    std::thread loader([&] {
        madeOffThread = createTexture(nullptr, 2, 2);
        // Runs on the loader thread. The object is freed there, but its GL name is queued rather
        // than deleted.
        releaseTextureReference(texture); // the last holder: deletes the object here
    });
    loader.join();
    EXPECT_EQ(madeOffThread, 0u) << "a thread without the context made a texture";
    EXPECT_TRUE(isTexture(name)) << "deleted off the GL thread";
    EXPECT_EQ(getDeferredTextureDeletionCount(), 1u);
    // Called on the GL thread, it deletes the queued name and empties the queue.
    flushDeferredTextureDeletions();
    EXPECT_FALSE(isTexture(name));
    EXPECT_EQ(getDeferredTextureDeletionCount(), 0u);
}

TEST_F(Texture, lastReleaseDeletesOnlyTexturesNoCacheOwns)
{
    struct Case {
        const char* name; // empty: an atlas texture nobody caches
        bool deleted;
    };
    const Case cases[] = {{"", true}, {"pictures/title.png", false}};
    for (const Case& c : cases) {
        XKTexture* texture = new XKTexture(createTexture(nullptr, 1, 1), 1, 1, c.name);
        const uint32_t glName = texture->getGlId();
        texture->retain();
        releaseTextureReference(texture);
        // An empty name is deleted on the last release. A named texture keeps its GL name for its
        // cache.
        EXPECT_EQ(!isTexture(glName), c.deleted) << c.name;
        if (!c.deleted)
            delete texture; // the cache's purge would do this
    }
}

TEST_F(Texture, fileTexturesPickTheirUnpackAlignment)
{
    struct Case {
        Size size;
        GLint alignment;
    };
    const Case cases[] = {{{100, 60}, 1}, {{64, 32}, 4}, {{3, 3}, 1}, {{1, 1}, 4}};
    for (const Case& c : cases) {
        const std::string name = "texture_fixtures/p" + std::to_string(c.size.width) + "x" +
                                 std::to_string(c.size.height) + ".png";
        const std::vector<uint8_t> pixels = patternPixels(c.size.width, c.size.height, 5);
        ASSERT_TRUE(writePng(name, c.size.width, c.size.height, pixels));
        // Set to 8 first, so the check below sees the value loadTextureFile chose and not a
        // leftover.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        int32_t width = 0;
        int32_t height = 0;
        const uint32_t texture = loadTextureFile(name, width, height, false);
        ASSERT_NE(texture, 0u) << name;
        EXPECT_EQ(width, c.size.width);
        EXPECT_EQ(height, c.size.height);
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << name;
        EXPECT_EQ(readTextureBytes(texture, width, height), pixels) << name;
        deleteTexture(texture);
    }
    // Puts back 4, the GL default, for later tests.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(Texture, damagedOrMissingFilesFailWithoutATexture)
{
    const std::vector<uint8_t> pixels = patternPixels(16, 16, 6);
    ASSERT_TRUE(writePng("texture_fixtures/whole.png", 16, 16, pixels));
    std::ifstream whole("texture_fixtures/whole.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Keeps only the first half of a valid PNG.
    std::ofstream("texture_fixtures/cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream("texture_fixtures/text.png", std::ios::binary) << "not a picture";

    for (const char* name : {"texture_fixtures/cut.png", "texture_fixtures/text.png", "texture_fixtures/none.png"}) {
        // Removing the log file makes each name's messages the only ones read back.
        std::remove(kErrorLogFileName);
        int32_t width = -1;
        int32_t height = -1;
        // Cut, non-image and missing files must all fail both loaders, returning 0 or null, and
        // log both messages.
        EXPECT_EQ(loadTextureFile(name, width, height, true), 0u) << name;
        uint8_t* block = loadImageFile(name, width, height);
        EXPECT_EQ(block, nullptr) << name;
        delete[] block;
        const std::string log = errorLog();
        EXPECT_NE(log.find(std::string("Failed to loadImageBufferRGBA: ") + name + "."), std::string::npos) << log;
        EXPECT_NE(log.find("Image size is zero"), std::string::npos) << log;
    }

    int32_t width = 0;
    int32_t height = 0;
    // The intact file decodes byte for byte into a block allocated with new[], so it is freed with
    // delete[].
    uint8_t* block = loadImageFile("texture_fixtures/whole.png", width, height);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(block, block + pixels.size()), pixels);
    delete[] block;
}
