// Text: laying out and rendering a 2000-character paragraph, warm (glyphs cached)
// against cold (a fresh typeface, so every glyph is rendered by FreeType again).
// Shadows: the CPU side of one frame's shadow batch of 2000 quads, each append kind
// against a plain copy of the same bytes.
#include "render/image.h"
#include "render/mesh_animation.h"
#include "render/shadow_mgr.h"
#include "render/typeface.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kFont = "data/fonts/DejaVuSans.ttf";
constexpr int32_t kFontSize = 36;        // pixels, the menus' size
constexpr int32_t kParagraphWidth = 900; // pixels per line
constexpr int32_t kParagraphLength = 2000; // characters
constexpr int32_t kShadowQuads = 2000;

// Repeats the two sentences until the text holds at least kParagraphLength bytes, not characters:
// each umlaut takes two bytes in UTF-8.
std::string paragraph()
{
    const std::string words = "Über den Hügel führt ein schmaler Pfad zu den alten Steinen am Wasser. "
                              "The wind carries leaves across the clearing where the deer sleep. ";
    std::string text;
    while (text.size() < kParagraphLength)
        text += words;
    // Cut at a character boundary.
    size_t cut = kParagraphLength;
    // A byte whose top bits are 10 continues a UTF-8 character. Stepping back to its lead byte
    // keeps the cut from splitting a letter: if byte 2000 is the second byte of "ü", cut becomes
    // 1999 and substr drops the whole letter.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

// Renders the text centred and wrapped at kParagraphWidth. Fewer than two lines means no wrapping
// took place, so the run would not measure a paragraph and is marked as an error. The image is
// freed on return, inside the timed region.
void renderParagraph(XKTypeface& face, const std::string& text, benchmark::State& state)
{
    int32_t lines = 0;
    std::unique_ptr<XKImage> image(face.renderCenteredTextImage(text, 0xFFFFFFFFu, kParagraphWidth, lines));
    benchmark::DoNotOptimize(image->m_pixels);
    if (lines < 2)
        state.SkipWithError("paragraph did not wrap");
}

void textCold(benchmark::State& state)
{
    initFreeType();
    const std::string text = paragraph();
    for (auto _ : state) {
        // Creating and loading the typeface is left out of the timing, so only the render with an
        // empty glyph cache is measured.
        state.PauseTiming();
        auto face = std::make_unique<XKTypeface>();
        if (!face->load(kFont, kFontSize)) {
            state.SkipWithError("font missing");
            // After a failed load the loop is left at once instead of rendering with a face that
            // did not load.
            break;
        }
        state.ResumeTiming();
        renderParagraph(*face, text, state);
    }
    // Items are bytes of text, the same count for the cold and warm members.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void textWarm(benchmark::State& state)
{
    initFreeType();
    const std::string text = paragraph();
    XKTypeface face;
    if (!face.load(kFont, kFontSize)) {
        state.SkipWithError("font missing");
        return;
    }
    renderParagraph(face, text, state); // fills the glyph cache
    for (auto _ : state)
        renderParagraph(face, text, state);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// One quad: four corners and two triangles.
XKShadowGeometry quadGeometry()
{
    XKShadowGeometry quad;
    // The upper two corners stand at height 8.
    quad.positions = {{-20, -10, 0}, {20, -10, 0}, {20, 10, 8}, {-20, 10, 8}};
    quad.indices = {0, 1, 2, 0, 2, 3};
    quad.vertexCount = 4;
    quad.indexCount = 6;
    return quad;
}

// Writes the bytes a batch of kShadowQuads quads would hold: four copied positions and six indices
// per quad. The indices are offset by q * 4, so quad 3 gets 12, 13, 14, 12, 14, 15.
void shadowCopyBaseline(benchmark::State& state)
{
    const XKShadowGeometry quad = quadGeometry();
    std::vector<XKDepthVertex> vertices(static_cast<size_t>(kShadowQuads) * 4);
    std::vector<uint32_t> indices(static_cast<size_t>(kShadowQuads) * 6);
    for (auto _ : state) {
        for (int32_t q = 0; q < kShadowQuads; ++q) {
            std::memcpy(&vertices[static_cast<size_t>(q) * 4], quad.positions.data(), 4 * sizeof(XKDepthVertex));
            for (int32_t i = 0; i < 6; ++i)
                indices[static_cast<size_t>(q) * 6 + i] = quad.indices[static_cast<size_t>(i)] + q * 4;
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kShadowQuads);
}

// The shared driver of the append members. The batch is sized and the renderer prepared once, then
// each iteration clears the renderer and appends every quad through the given callable.
template <typename Append>
void shadowBatch(benchmark::State& state, Append append)
{
    XKShadowMapRenderer renderer;
    renderer.getBatch().resizeIndexed(kShadowBatchVertices, kShadowBatchIndices);
    renderer.prepare();
    const XKShadowGeometry quad = quadGeometry();
    for (auto _ : state) {
        renderer.clear();
        for (int32_t q = 0; q < kShadowQuads; ++q)
            append(renderer, quad, q);
        benchmark::DoNotOptimize(renderer.getBatch().getVertices());
    }
    // Only the last iteration's batch is checked: 2000 quads must leave 8000 vertices.
    if (renderer.getBatch().getCount() != kShadowQuads * 4)
        state.SkipWithError("batch lost quads");
    state.SetItemsProcessed(state.iterations() * kShadowQuads);
}

void shadowMesh(benchmark::State& state)
{
    shadowBatch(state, [](XKShadowMapRenderer& r, const XKShadowGeometry& g, int32_t) { r.appendGeometry(&g); });
}

void shadowRotated(benchmark::State& state)
{
    shadowBatch(state, [](XKShadowMapRenderer& r, const XKShadowGeometry& g, int32_t q) {
        // The x offset and angle both grow with q, so each quad gets a different transform.
        r.appendRotated(g, {static_cast<float>(q), 0.0f, 0.0f}, {0, 0, 0}, 0.01f * static_cast<float>(q), 1.0f, 1.0f);
    });
}

void shadowBent(benchmark::State& state)
{
    shadowBatch(state, [](XKShadowMapRenderer& r, const XKShadowGeometry& g, int32_t q) {
        r.appendBent(g, {static_cast<float>(q), 0.0f, 0.0f}, {0, 0}, {1, 0}, {-30, -10}, {0, 1}, {0, 0, 0},
                     {-30, 0}, 30.0f, 1.0f, 1.0f, true);
    });
}

} // namespace

// The cold render is registered as the text group's baseline, so the warm figure is read against
// it.
BENCHMARK(textCold)->Name("text/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(textWarm)->Name("text/warm")->Unit(benchmark::kMillisecond);
BENCHMARK(shadowCopyBaseline)->Name("shadow_batch/baseline");
BENCHMARK(shadowMesh)->Name("shadow_batch/append_mesh");
BENCHMARK(shadowRotated)->Name("shadow_batch/append_rotated");
BENCHMARK(shadowBent)->Name("shadow_batch/append_bent");
