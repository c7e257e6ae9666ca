// Fuzzes the language texts where they are used: the input is a game-texts file,
// read into a table, and every text the game looks up is rendered as the menus, the
// title and the save messages render it (the data set's font at the game's sizes):
// titles broken into lines of the menu's width, messages laid out in lines of their
// picture. Whatever the file, every key gives a text, the key itself when the file
// lacks it, every text renders into a picture of a bounded size, and a text is
// broken into no more lines than it has words.
#include "fuzz/fuzz_input_file.h"
#include "gameflow/game_flow.h"
#include "gameflow/language_texts.h"
#include "gameflow/menu_page.h"
#include "gameflow/screen_draw.h"
#include "render/image.h"
#include "render/typeface.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr const char* kFontFile = "data/fonts/DejaVuSans.ttf";
constexpr int32_t kMenuSize = 54;   // pixels: menu lines and messages
constexpr int32_t kPromptSize = 36; // the title's prompt, the slot page's lines

const char* const kKeys[] = {"ok", "cancel", "back", "resume", "new_game", "load_game", "restart_world", "unstuck",
    "settings", "quit", "restart_sure", "graphics", "fullscreen", "music", "sound_fx", "credits", "low", "medium",
    "high", "ultra", "on", "off", "new_game_title", "load_game_title", "existing_data", "saving", "save_failed",
    "save_corrupted", "press_any"};

XKTypeface* loadFace(int32_t size)
{
    initFreeType();
    auto* face = new XKTypeface();
    fuzzCheck(face->load(kFontFile, size));
    return face;
}

// A text broken into lines: at least one, at most one a word (a run of blanks
// between two words counts as one break).
void checkLines(const std::string& text, const std::vector<std::string>& lines)
{
    const size_t words = static_cast<size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
    fuzzCheck(!lines.empty() && lines.size() <= words);
}

void checkPicture(const XKImage* image)
{
    fuzzCheck(image != nullptr && image->m_width >= 1 && image->m_height >= 1);
    fuzzCheck(image->m_width <= kMaxTextImageSide && image->m_height <= kMaxTextImageSide);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static XKTypeface* const menuFace = loadFace(kMenuSize);
    static XKTypeface* const promptFace = loadFace(kPromptSize);
    static XKImage* const messageCanvas = [] {
        auto* image = new XKImage(256, 64);
        image->clearPixels();
        return image;
    }();

    ALanguageTexts texts("en");
    texts.readText(fuzzText(data, size), "game_texts_en.dat");
    for (const char* key : kKeys) {
        const std::string text = texts.getText(key);
        fuzzCheck(!text.empty());
        if (text == key)
            continue; // the file lacks it: the key shows, as its own text
        // Menu lines at the menu size; the title's prompt at its own.
        const bool prompt = std::string(key) == "press_any";
        std::unique_ptr<XKImage> line((prompt ? promptFace : menuFace)->renderTextImage(text, 0xffffffffu, false));
        checkPicture(line.get());
        if (std::string(key).find("_title") != std::string::npos)
            checkLines(text, wrapTextLines(*menuFace, text, kMenuTitleWidth));
    }
    // The messages are drawn into the message picture (kept small here: every draw
    // bleeds the whole picture's transparent pixels).
    for (const char* key : {"saving", "save_failed", "save_corrupted"}) {
        const std::string text = texts.getText(key);
        const std::vector<AMessageLine> lines = layoutMessageText(*menuFace, promptFace, text);
        fuzzCheck(!lines.empty());
        for (const AMessageLine& line : lines)
            line.face->drawText(line.text, *messageCanvas, {line.inkLeft * 0.2f, 0.0f, 256.0f, 64.0f}, kTextAlignLeft,
                                0xffffffffu);
    }
    fuzzCheck(texts.getText("no_such_key") == "no_such_key");
    return 0;
}
