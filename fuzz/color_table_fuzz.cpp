// Fuzzes ".clr" colour tables with the palette look-ups behind them: the input is a
// table file, read through the resource manager as the objects get it, and its rows
// are looked up in a colour scheme the size of the game's (single colours, whole
// rows, a random row) and used as a rock uses its palette (a row drawn for it, its
// colour queries, a colour blend towards the same table). Whatever the rectangle,
// every row handed out lies whole inside the scheme image, which the target then
// reads to its last colour.
#include "core/color_grid.h"
#include "core/random.h"
#include "core/service.h"
#include "fuzz/fuzz_input_file.h"
#include "objects/game_object_desc.h"
#include "objects/object_helpers.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/resource_mgr.h"
#include "scenery/color_blend.h"
#include "scenery/rock.h"
#include "scenery/static_object.h"
#include "segment/world_segment.h"

#include <limits>
#include <memory>

namespace {

constexpr int32_t kSchemeWidth = 64;  // pixels, as the data set's schemes
constexpr int32_t kSchemeHeight = 50;

// Reads every colour of a row; a row past the scheme's pixels stops the run under
// AddressSanitizer.
uint32_t readRow(const uint32_t* row, const XKColorTable& table)
{
    if (row == nullptr)
        return 0;
    uint32_t sum = 0;
    for (int32_t i = 0; i < table.getW(); ++i)
        sum += row[i];
    return sum;
}

struct SchemeSegment {
    SchemeSegment() : image(kSchemeWidth, kSchemeHeight), segment(1)
    {
        for (int32_t y = 0; y < kSchemeHeight; ++y)
            for (int32_t x = 0; x < kSchemeWidth; ++x)
                reinterpret_cast<uint32_t*>(image.m_pixels)[y * kSchemeWidth + x] = static_cast<uint32_t>(y * 256 + x);
        segment.m_colorScheme.image = &image;
    }
    ~SchemeSegment() { segment.m_colorScheme.image = nullptr; }

    XKImage image;
    AWorldSegment segment;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SchemeSegment scheme;
    const std::string& path = writeFuzzInputFile(data, size);
    // A manager per input: tables are cached by name and never purged.
    XKServiceScope<XKResourceMgr> resources;
    XKColorTable* table = resources->getColorTable(path);
    fuzzCheck(table != nullptr && table->getW() > 0 && table->getH() > 0);

    const XKColorGrid grid(reinterpret_cast<const uint32_t*>(scheme.image.m_pixels), kSchemeWidth, kSchemeHeight,
        kSchemeWidth);
    const int32_t rows[] = {0, 1, table->getH() - 1, table->getH(), std::numeric_limits<int32_t>::max()};
    for (const int32_t row : rows) {
        getPaletteColor(*table, row, &grid);
        readRow(getPaletteRow(*table, row, &grid), *table);
        readRow(findPaletteRow(*table, static_cast<uint32_t>(row), &scheme.segment), *table);
    }
    XKRandom random(static_cast<uint32_t>(size));
    getRandomPaletteColor(*table, random, &grid);

    {
        // A rock whose descriptor names the table, and a blend towards the same table.
        ARock rock;
        rock.m_segment = &scheme.segment;
        AGameObjectDesc desc;
        desc.m_colors = path;
        rock.pickPaletteRow(desc);
        fuzzCheck(rock.m_paletteRow < static_cast<uint32_t>(table->getH()));
        if (rock.m_palette != nullptr)
            readRow(rock.m_palette, *table);
        rock.getLastColor();
        rock.getRandomColor();
        rock.getColorAtHeight(10.0f);
        ColorBlend blend;
        blend.bind(rock, path);
        blend.refresh(0.5f);
        blend.pickRandomColor();
        if (rock.m_palette != nullptr)
            readRow(rock.m_palette, *table);
    }
    resources->releaseColorTable(table);
    return 0;
}
