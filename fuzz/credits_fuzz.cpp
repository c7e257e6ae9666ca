// Fuzzes the credits file ("data/gui/credits/credits.dat") from memory: a damaged file
// gives no pages, a read one stays within the bounds on pages, lines and their length.
#include "fuzz/fuzz_input_file.h"
#include "gameflow/credits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<ACreditsPage> pages;
    const bool ok = parseCreditsPages(fuzzText(data, size), pages);
    if (!ok)
        fuzzCheck(pages.empty());
    fuzzCheck(pages.size() <= kCreditsMaxPages);
    for (const ACreditsPage& page : pages) {
        fuzzCheck(page.m_lines.size() <= kCreditsMaxLinesPerPage);
        fuzzCheck(page.m_hold < 0.0f || (page.m_hold >= 0.0f && page.m_hold <= 600.0f));
        for (const std::string& line : page.m_lines)
            fuzzCheck(line.size() <= kCreditsMaxLineBytes + 16);
    }
    return 0;
}
