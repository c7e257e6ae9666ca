// The save-slot page: four slot lines drawn into textures, new-game and load modes,
// the overwrite confirmation.
#include "gameflow/menu_slot_page.h"

#include "core/random.h"
#include "core/window_size.h"
#include "gameflow/language_texts.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "platform/locale.h"
#include "render/image.h"
#include "render/image_entry.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "render/texture.h"
#include "render/typeface.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kSlotIconFolder = "data/gui/menu/icons";
constexpr float kIconScale = 0.65f;

} // namespace

// When time_t is narrower than 64 bits and the value does not survive the cast, nullopt is
// returned instead of a wrapped time. A failed local conversion also yields nullopt.
std::optional<std::tm> toLocalTime(int64_t secondsSince1970)
{
    const std::time_t when = static_cast<std::time_t>(secondsSince1970);
    if (static_cast<int64_t>(when) != secondsSince1970)
        return std::nullopt;
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return std::nullopt;
    return local;
}

std::string formatSlotTime(const std::tm& local, const std::string& language, const std::string& region)
{
    static constexpr const char* kMonths[12] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int hour = local.tm_hour;
    const int minute = local.tm_min;
    const int day = local.tm_mday;
    const int month = local.tm_mon + 1;
    const int year = local.tm_year + 1900;
    // Fields outside their calendar ranges give an empty string, which readSlots stores, so that
    // slot line shows no date.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || day < 1 || day > 31 || month < 1 || month > 12)
        return {};
    char text[64];
    // German uses day.month.year with a 24-hour clock. The US region uses month-name first with a
    // 12-hour clock, so hour 0 shows as 12 am, 12 as 12 pm and 13 as 1 pm. Every other locale puts
    // the day before the month name.
    if (language == "de") {
        std::snprintf(text, sizeof(text), "%02d.%02d.%d, %02d:%02d", day, month, year, hour, minute);
    } else if (region == "US") {
        int hour12 = hour % 12;
        if (hour12 == 0)
            hour12 = 12;
        std::snprintf(text, sizeof(text), "%s %d, %d, %d:%02d %s", kMonths[month - 1], day, year, hour12, minute,
                      hour >= 12 ? "pm" : "am");
    } else {
        std::snprintf(text, sizeof(text), "%d %s %d, %02d:%02d", day, kMonths[month - 1], year, hour, minute);
    }
    return text;
}

int32_t slotIconIndex(uint32_t nameSeed, int32_t iconCount)
{
    // -1 tells draw to show no icon; this also keeps the modulo below from dividing by zero.
    if (iconCount <= 0)
        return -1;
    // A new generator seeded with the slot's name seed gives the first number, and the modulo
    // brings it into 0..iconCount-1.
    XKRandom random(nameSeed);
    return static_cast<int32_t>(random.nextUInt32() % static_cast<uint32_t>(iconCount));
}

ASlotMenuPage::ASlotMenuPage() = default;

ASlotMenuPage::~ASlotMenuPage()
{
    for (std::vector<XKImage*>* title : {&m_newGameTitle, &m_loadTitle})
        for (XKImage*& line : *title)
            dropInterfaceImage(line);
    dropInterfaceImage(m_overwriteQuestion);
    // release() reports whether this was the last reference, and only then is the canvas deleted.
    if (m_canvas != nullptr && m_canvas->release())
        delete m_canvas;
    for (XKTexture*& texture : m_lineTextures) {
        releaseTextureReference(texture);
        texture = nullptr;
    }
    // The icon set is handed back to the resource manager it came from. If that manager is gone,
    // nothing is released.
    if (m_icons != nullptr)
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            resources->releaseImageSet(m_icons);
}

void ASlotMenuPage::build(AMenuController* controller, AMenuPage* parent)
{
    AMenuPage::build(controller, parent);
    // The titles, canvas, textures and icons are made once; a later build only updates the
    // controller and parent.
    if (m_canvas == nullptr) {
        m_newGameTitle = controller->renderTextLines("new_game_title", kMenuTitleWidth);
        m_loadTitle = controller->renderTextLines("load_game_title", kMenuTitleWidth);
        m_overwriteQuestion = controller->renderText("existing_data");
        m_canvas = new XKImage(kSlotCanvasWidth, kSlotCanvasHeight);
        m_canvas->retain();
        if (m_canvas->hasPixels())
            m_canvas->clearPixels();
        if (XKResourceMgr* resources = XKResourceMgr::instance()) {
            // Without the large face no line textures exist, so the slot lines draw no picture and
            // m_lineTextures stays null.
            if (controller->getLargeFace() != nullptr) // only with GL (the typeface stands for the set-up)
                for (XKTexture*& texture : m_lineTextures) {
                    texture = new XKTexture(*m_canvas);
                    texture->retain();
                }
            m_icons = resources->getImageSet(kSlotIconFolder);
        }
    }
}

void ASlotMenuPage::readSlots()
{
    ASaveSlotManager* manager = ASaveSlotManager::instance();
    const ALanguageTexts* texts = ALanguageTexts::instance();
    const std::string language = texts != nullptr ? texts->getLanguage() : std::string(kDefaultLanguage);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        ASlotSummary summary;
        // Slots are numbered from 1 in the manager, hence i + 1. A missing manager or an empty
        // slot leaves a default, invalid summary.
        const ASaveSlot* slot = manager != nullptr ? manager->getSlot(i + 1) : nullptr;
        if (slot != nullptr && slot->m_hasData) {
            summary.m_valid = true;
            summary.m_saveTime = slot->m_time;
            summary.m_nameSeed = static_cast<uint32_t>(slot->m_nameSeed);
        }
        m_slots[static_cast<size_t>(i)] = summary;
        std::string date;
        // A date is kept only for a valid slot whose time converts and formats; otherwise the
        // stored string is empty.
        if (summary.m_valid)
            if (const std::optional<std::tm> local = toLocalTime(summary.m_saveTime))
                date = formatSlotTime(*local, language, getLocaleRegion());
        m_dates[static_cast<size_t>(i)] = date;
    }
}

void ASlotMenuPage::drawSlotLines()
{
    XKTypeface* face = m_controller != nullptr ? m_controller->getLargeFace() : nullptr;
    XKTypeface* small = m_controller != nullptr ? m_controller->getSmallFace() : nullptr;
    // The ink boxes are reset before the early return, so a page that cannot draw reports empty
    // boxes rather than stale ones.
    m_numberInk = {};
    m_dateInk = {};
    if (m_canvas == nullptr || !m_canvas->hasPixels() || face == nullptr)
        return;
    // The ink of a line drawn from the left of a rectangle whose top is `top`.
    auto inkOf = [](XKTypeface& typeface, const std::string& text, float left, float top) {
        const XKTextRect bounds = typeface.measureText(text);
        return XKTextRect{left, top + typeface.getAscender() - bounds.y, bounds.width, bounds.height};
    };
    const float height = static_cast<float>(kSlotCanvasHeight);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const size_t slot = static_cast<size_t>(i);
        // A single canvas serves all four lines. Each pass clears it, draws one slot's number and
        // date, and then copies it into that slot's texture, so the update must follow the drawing
        // and come before the next clear.
        m_canvas->clearPixels();
        const uint32_t white = kColorWhite.packed();
        const std::string number = std::to_string(i + 1);
        face->drawText(number, *m_canvas, {0.0f, 0.0f, static_cast<float>(kSlotNumberWidth), height}, kTextAlignLeft,
                       white);
        m_numberInk[slot] = inkOf(*face, number, 0.0f, 0.0f);
        const std::string& date = m_dates[slot];
        // The date in the small face on the number's baseline.
        XKTypeface* dateFace = small != nullptr ? small : face;
        if (!date.empty()) {
            // Offsetting the date by the difference of the ascenders puts both baselines on one
            // line. A 50-pixel ascender for the number and a 30-pixel ascender for the date start
            // the date 20 pixels lower.
            const float top = face->getAscender() - dateFace->getAscender();
            const XKTextRect rect{static_cast<float>(kSlotDateX), top,
                                  static_cast<float>(kSlotCanvasWidth - kSlotDateX), height - top};
            dateFace->drawText(date, *m_canvas, rect, kTextAlignLeft, white);
            m_dateInk[slot] = inkOf(*dateFace, date, rect.x, top);
        }
        if (XKTexture* texture = m_lineTextures[slot])
            texture->update(*m_canvas);
    }
}

void ASlotMenuPage::resetSelection()
{
    // Closes any open confirmation, then refreshes the slot data and redraws their textures before
    // choosing a line, so each opening shows the current saves.
    m_confirmOpen = false;
    readSlots();
    drawSlotLines();
    const ASaveSlotManager* manager = ASaveSlotManager::instance();
    const int32_t current = manager != nullptr ? manager->getSettings().m_currentSlot : 1;
    // The stored current slot is 1-based: slot 3 selects index 2, and values outside 1..kSlotCount
    // are clamped onto the first or last slot.
    m_selected = std::clamp(current - 1, 0, kSlotCount - 1);
}

void ASlotMenuPage::openForNewGame()
{
    resetSelection();
    // The mode is set after resetSelection, which leaves m_mode unchanged. The selection then
    // moves to the first empty slot, or stays on slot 1 when every slot holds data.
    m_mode = kSlotModeNewGame;
    m_selected = 0;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!m_slots[static_cast<size_t>(i)].m_valid) {
            m_selected = i;
            break;
        }
}

void ASlotMenuPage::openForLoading()
{
    resetSelection();
    m_mode = kSlotModeLoad;
}

void ASlotMenuPage::selectPrevious()
{
    if (!m_confirmOpen)
        m_selected = std::max(m_selected - 1, 0);
}

void ASlotMenuPage::selectNext()
{
    if (!m_confirmOpen)
        m_selected = std::min(m_selected + 1, kSlotBackLine);
}

void ASlotMenuPage::pressLeft()
{
    if (m_confirmOpen)
        m_confirmAnswer = std::max(m_confirmAnswer - 1, 0);
}

void ASlotMenuPage::pressRight()
{
    // Right moves the answer only from OK to Cancel. Left lowers the answer toward 0, clamped
    // there.
    if (m_confirmOpen && m_confirmAnswer == kConfirmOk)
        m_confirmAnswer = kConfirmCancel;
}

bool ASlotMenuPage::closeConfirmation()
{
    if (!m_confirmOpen)
        return false;
    m_confirmOpen = false;
    // Closing by going back always records Cancel, so no new game starts.
    m_confirmAnswer = kConfirmCancel;
    return true;
}

void ASlotMenuPage::activate()
{
    AFrontEndHost* host = m_controller->getHost();
    // While the box is open, activate only answers it: OK starts a new game in the selected slot,
    // and anything else just closes the box.
    if (m_confirmOpen) {
        m_confirmOpen = false;
        if (m_confirmAnswer == kConfirmOk && host != nullptr)
            host->startNewGameInSlot(m_selected + 1);
        return;
    }
    const int32_t n = m_selected + 1;
    if (m_selected == kSlotBackLine) {
        m_controller->setCurrentPage(m_parent);
        if (host != nullptr)
            host->postSaveSettings();
        return;
    }
    const bool valid = m_slots[static_cast<size_t>(m_selected)].m_valid;
    // In load mode, choosing the slot already in use closes the menu, choosing another slot with
    // data switches to it, and an empty slot does nothing. The flag passed to the host is the
    // negation of the controller's title mode.
    if (m_mode == kSlotModeLoad) {
        const ASaveSlotManager* manager = ASaveSlotManager::instance();
        const int32_t current = manager != nullptr ? manager->getSettings().m_currentSlot : 1;
        if (n == current)
            m_controller->close();
        else if (valid && host != nullptr)
            host->switchSlot(n, !m_controller->m_titleMode);
        return;
    }
    // In new-game mode, a slot holding data first asks for confirmation, with Cancel preselected.
    // An empty slot starts at once.
    if (valid) {
        m_confirmOpen = true;
        m_confirmAnswer = kConfirmCancel;
    } else if (host != nullptr) {
        host->startNewGameInSlot(n);
    }
}

float ASlotMenuPage::lineLeft() const
{
    return static_cast<float>(g_windowWidth) / 2.0f - kMenuLeftEdge * getUiScale();
}

float ASlotMenuPage::lineTop(int32_t slotIndex) const
{
    const float c = getUiScale();
    // Slot i sits on row i + 1, under the title's row 0, raised by 30 pixels at UI scale 1. At c =
    // 1 on a 1000-pixel window, slot 0's top is 300 + 80 - 30 = 350.
    return kMenuTopFraction * static_cast<float>(g_windowHeight) + kMenuRowStep * static_cast<float>(slotIndex + 1) * c -
        30.0f * c;
}

void ASlotMenuPage::layoutTexts(std::vector<AMenuText>& out) const
{
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float lineOffset = m_controller->getLineOffset() * c;
    const float left = lineLeft();
    const float right = w / 2.0f + (kMenuHalfWidth - kMenuTextInset) * c;
    auto rowY = [&](float row) { return kMenuTopFraction * h + kMenuRowStep * row * c + lineOffset; };
    // The title's last line sits on row 0 and the "back" text on row 5, below the four slot rows
    // 1..4.
    placeTitleLines(m_mode == kSlotModeLoad ? "load_game_title" : "new_game_title",
        m_mode == kSlotModeLoad ? m_loadTitle : m_newGameTitle, rowY(0.0f), c, m_controller->getLineHeight(), left,
        right, out);
    out.push_back(placeText("back", m_controller->getBackImage(), rowY(5.0f), c, left, right, ATextAlign::left));
}

void ASlotMenuPage::layoutLineTexts(std::vector<ALineText>& out) const
{
    const float c = getUiScale();
    const float left = lineLeft();
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const size_t slot = static_cast<size_t>(i);
        const float top = lineTop(i);
        // Ink boxes are in canvas pixels from the line's origin, so each is scaled by c and offset
        // by the line's left and top to give window pixels.
        auto onScreen = [&](const XKTextRect& ink) {
            return AScreenBox{left + ink.x * c, top + ink.y * c, left + (ink.x + ink.width) * c,
                              top + (ink.y + ink.height) * c};
        };
        // The number keeps to a column kSlotNumberWidth wide. The date's column runs from
        // kSlotDateX to the canvas's right edge and is listed only when the slot has a date.
        out.push_back({"slot number", onScreen(m_numberInk[slot]), left, left + kSlotNumberWidth * c});
        if (!m_dates[slot].empty())
            out.push_back({"slot date", onScreen(m_dateInk[slot]), left + kSlotDateX * c, left + kSlotCanvasWidth * c});
    }
}

void ASlotMenuPage::draw()
{
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const Color color = m_controller->getTextColor();
    const float left = lineLeft();

    drawLaidOutTexts(color);
    // rowShift of one row step puts the outline on row m_selected + 1, matching lineTop, because
    // the slot lines start below the title row.
    drawHighlight(kMenuRowStep);

    const ASaveSlotManager* manager = ASaveSlotManager::instance();
    const int32_t current = manager != nullptr ? manager->getSettings().m_currentSlot : 1;
    const int32_t iconCount = m_icons != nullptr ? m_icons->getImageCount() : 0;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        // The slot in use is drawn in white, and its icon takes the same colour.
        const Color lineColor = i + 1 == current ? kColorWhite : color;
        const float y = lineTop(i);
        screenDrawTexture(left, y, m_lineTextures[static_cast<size_t>(i)], c, lineColor);
        const ASlotSummary& summary = m_slots[static_cast<size_t>(i)];
        const int32_t icon = summary.m_valid ? slotIconIndex(summary.m_nameSeed, iconCount) : -1;
        if (icon < 0)
            continue;
        const XKImageEntry& entry = m_icons->getEntries()[static_cast<size_t>(icon)];
        if (const XKImage* image = entry.getImage())
            image->draw({w / 2.0f - 195.0f * c, h - (y + 34.0f * c)}, entry.angle, entry.scale * kIconScale * c,
                        entry.depthOffset * kIconScale * c, lineColor.packed());
    }
}
