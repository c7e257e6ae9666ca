// Resource benchmarks, each a ratio against a baseline of the same run:
// - png_folder: a folder of 256 PNG frames decoded through the folder loader on the
//   16-worker job pool, against decoding the same files one after the other.
// - atlas_2000: packing 2000 images of mixed sizes into a layer atlas (tree packing,
//   painting, bleeding), against painting them in plain rows (the copying alone).
// - sprite_flush_vs_stable_sort_100k: one drawing pass of 100000 quads through the
//   sprite batch (fill, stable depth sort, run building into CPU vertex buffers, no
//   GPU), against the batch's former flush: the same quads filled, their pointers
//   sorted with std::stable_sort, and the same runs built and their vertices written
//   into the same buffers with appendSpriteQuad. A comparison with the way it
//   replaced, not a floor (the floors are sprite_batch_bench.cpp's).
#include "core/job_pool.h"
#include "render/image.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kFrameCount = 256;      // PNG files in the folder
constexpr int kFrameSide = 96;        // pixels, each frame
constexpr int kPackImageCount = 2000; // images packed into one atlas
constexpr int kQuadCount = 100000;    // quads in one drawing pass

// Frames per second of wall-clock time: the pool's caller mostly waits, so its own
// processor time says nothing about how long a folder takes.
void reportWallClockRate(benchmark::State& state, std::chrono::steady_clock::time_point start, int perIteration)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0.0)
        state.counters["items_per_second"] = static_cast<double>(state.iterations()) * perIteration / seconds;
}

// A folder of frames with soft shapes and transparent borders, written once.
const std::string& frameFolder()
{
    static const std::string folder = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "veldrune-bench-frames";
        std::filesystem::create_directories(path);
        std::vector<uint32_t> pixels(static_cast<size_t>(kFrameSide * kFrameSide));
        for (int frame = 0; frame < kFrameCount; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "%03d.png", frame);
            const std::filesystem::path file = path / name;
            if (std::filesystem::exists(file))
                continue;
            const float cx = kFrameSide * 0.5f + static_cast<float>(frame % 9) - 4.0f;
            for (int y = 0; y < kFrameSide; ++y)
                for (int x = 0; x < kFrameSide; ++x) {
                    const float dx = static_cast<float>(x) - cx;
                    const float dy = static_cast<float>(y) - kFrameSide * 0.5f;
                    const bool inside = dx * dx + dy * dy < 36.0f * 36.0f;
                    const uint32_t shade = static_cast<uint32_t>((x * 3 + y * 5 + frame) & 0xFF);
                    pixels[static_cast<size_t>(y * kFrameSide + x)] =
                        inside ? (0xFF000000u | (shade << 16) | ((255 - shade) << 8) | 0x40u) : 0u;
                }
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            image.width = kFrameSide;
            image.height = kFrameSide;
            image.format = PNG_FORMAT_RGBA;
            png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr);
        }
        return path.string();
    }();
    return folder;
}

void pngFolderSerial(benchmark::State& state)
{
    const std::string& folder = frameFolder();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<XKImage*> images;
        for (const std::string& file : files) {
            XKImage* image = XKImage::loadFromFile(file);
            if (image != nullptr) {
                image->trimTransparentBorder();
                images.push_back(image);
            }
        }
        benchmark::DoNotOptimize(images.data());
        for (XKImage* image : images)
            delete image;
    }
    reportWallClockRate(state, start, kFrameCount);
}

void pngFolderJobPool(benchmark::State& state)
{
    const std::string& folder = frameFolder();
    const XKServiceScope<XKJobPool> jobs; // ends with the benchmark: the game's engine makes its own
    jobs->startWorkers();
    XKResourceMgr manager;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<XKImage*> images;
        XKKeyValuePairList pairs;
        manager.loadImageFolder(folder, images, pairs);
        benchmark::DoNotOptimize(images.data());
        for (XKImage* image : images)
            delete image;
    }
    reportWallClockRate(state, start, kFrameCount);
}

// 2000 images from 4 x 4 to 64 x 64, mostly small, as sprite frames are.
std::vector<std::unique_ptr<XKImage>> mixedImages()
{
    std::mt19937 random(2026);
    std::uniform_int_distribution<int> small(4, 24);
    std::uniform_int_distribution<int> large(24, 64);
    std::vector<std::unique_ptr<XKImage>> images;
    for (int i = 0; i < kPackImageCount; ++i) {
        const bool big = i % 5 == 0;
        auto image = std::make_unique<XKImage>(big ? large(random) : small(random), big ? large(random) : small(random));
        std::memset(image->m_pixels, 0x7F, static_cast<size_t>(image->m_width) * image->m_height * 4);
        images.push_back(std::move(image));
    }
    return images;
}

void atlasRowsBaseline(benchmark::State& state)
{
    const auto images = mixedImages();
    XKImage atlas(2048, 2048);
    for (auto _ : state) {
        atlas.clearPixels();
        int x = 0, y = 0, rowHeight = 0;
        for (const auto& image : images) {
            if (x + image->m_width > atlas.m_width) {
                x = 0;
                y += rowHeight;
                rowHeight = 0;
            }
            atlas.blit(*image, x, y);
            x += image->m_width;
            rowHeight = std::max(rowHeight, image->m_height);
        }
        benchmark::DoNotOptimize(atlas.m_pixels);
    }
    state.SetItemsProcessed(state.iterations() * kPackImageCount);
}

void atlasLayerPack(benchmark::State& state)
{
    const auto images = mixedImages();
    XKSpriteBatch batch;
    XKImageLayer layer("static", batch);
    for (const auto& image : images)
        layer.addImage(image.get());
    for (auto _ : state) {
        layer.removeImage(images[0].get()); // flags the layer for a full repack
        layer.addImage(images[0].get());
        layer.packImages(false);
        benchmark::DoNotOptimize(layer.getAtlasImage());
    }
    state.SetItemsProcessed(state.iterations() * kPackImageCount);
    for (const auto& image : images)
        layer.removeImage(image.get());
}

// Fills the pass: depths in a scattered order, six layers.
void fillQuads(XKSpriteBatch& batch, const std::vector<float>& depths)
{
    batch.clear();
    for (int i = 0; i < kQuadCount; ++i) {
        XKSpriteQuad* quad = batch.nextFreeQuad();
        const float x = static_cast<float>(i % 320);
        *quad = XKSpriteQuad{depths[static_cast<size_t>(i)], i % 6, {{x, 0}, {x + 8, 0}, {x, 8}, {x + 8, 8}},
                             0xFFFFFFFFu, {0, 0, 8, 8}};
        batch.push(quad);
    }
}

std::vector<float> scatteredDepths()
{
    std::mt19937 random(60);
    std::uniform_int_distribution<int> depth(0, 4000);
    std::vector<float> depths(kQuadCount);
    for (float& d : depths)
        d = static_cast<float>(depth(random)) * 0.25f;
    return depths;
}

// The six layers' vertex buffers of the flush: CPU arrays of the large layers'
// capacity, no program (their draws make no GL call).
std::vector<std::unique_ptr<XKSpriteVertexBuffer>> layerBuffers()
{
    std::vector<std::unique_ptr<XKSpriteVertexBuffer>> buffers;
    for (int i = 0; i < 6; ++i) {
        buffers.push_back(std::make_unique<XKSpriteVertexBuffer>());
        buffers.back()->resize(104857);
    }
    return buffers;
}

void spriteStdSortBaseline(benchmark::State& state)
{
    const std::vector<float> depths = scatteredDepths();
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    const std::vector<std::unique_ptr<XKSpriteVertexBuffer>> buffers = layerBuffers();
    std::vector<XKSpriteQuad*> list;
    list.reserve(kQuadCount);
    for (auto _ : state) {
        fillQuads(batch, depths);
        list.assign(batch.getDrawList().begin(), batch.getDrawList().end());
        std::stable_sort(list.begin(), list.end(),
                         [](const XKSpriteQuad* a, const XKSpriteQuad* b) { return a->depth < b->depth; });
        // The flush's runs: a layer change or a full buffer draws and empties it.
        XKSpriteVertexBuffer* current = nullptr;
        int32_t currentIndex = -1;
        for (const XKSpriteQuad* quad : list) {
            if (quad->bufferIndex != currentIndex) {
                if (current != nullptr)
                    current->drawTriangles();
                currentIndex = quad->bufferIndex;
                current = buffers[static_cast<size_t>(currentIndex)].get();
                current->clear();
            }
            appendSpriteQuad(*current, quad->corners, quad->texRect, quad->depth, quad->color);
            if (current->getFreeVertices() < kVerticesPerSpriteQuad) {
                current->drawTriangles();
                current->clear();
            }
        }
        if (current != nullptr)
            current->drawTriangles();
        benchmark::DoNotOptimize(buffers[0]->getVertexData());
    }
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

void spriteBatchFlush(benchmark::State& state)
{
    const std::vector<float> depths = scatteredDepths();
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    // Layer buffers without a program: runs are built and written into the CPU arrays,
    // and the draws stop before any GL call.
    const std::vector<std::unique_ptr<XKSpriteVertexBuffer>> buffers = layerBuffers();
    for (const auto& buffer : buffers)
        batch.addVertexBuffer(buffer.get());
    for (auto _ : state) {
        fillQuads(batch, depths);
        batch.flush();
        benchmark::DoNotOptimize(buffers[0]->getVertexData());
    }
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

} // namespace

BENCHMARK(pngFolderSerial)->Name("png_folder/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(pngFolderJobPool)->Name("png_folder/job_pool")->Unit(benchmark::kMillisecond);
BENCHMARK(atlasRowsBaseline)->Name("atlas_2000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(atlasLayerPack)->Name("atlas_2000/layer_pack")->Unit(benchmark::kMillisecond);
BENCHMARK(spriteStdSortBaseline)->Name("sprite_flush_vs_stable_sort_100k/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(spriteBatchFlush)->Name("sprite_flush_vs_stable_sort_100k/flush")->Unit(benchmark::kMillisecond);
