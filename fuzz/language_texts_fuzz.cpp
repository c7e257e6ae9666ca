// Fuzzes the language texts where they are used: the input is a game-texts file,
// read into a table, and every text the game looks up is rendered as the menus, the
// title and the save messages render it (the data set's font at the game's sizes).
// Whatever the file, every key gives a text, the key itself when the file lacks it,
// and every text renders into a picture of a bounded size.
#include "fuzz/fuzz_input_file.h"
#include "gameflow/language_texts.h"
#include "render/image.h"
#include "render/typeface.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kFontFile = "data/fonts/SaturaTextPro-Regular.otf";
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
    }
    // The messages are drawn into the message picture (kept small here: every draw
    // bleeds the whole picture's transparent pixels).
    for (const char* key : {"saving", "save_failed", "save_corrupted"})
        menuFace->drawText(texts.getText(key), *messageCanvas, {0.0f, 0.0f, 256.0f, 64.0f}, kTextAlignCentered,
                           0xffffffffu);
    fuzzCheck(texts.getText("no_such_key") == "no_such_key");
    return 0;
}
