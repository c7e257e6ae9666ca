// The menu page base: items, the highlight outline.
#include "gameflow/menu_page.h"

#include "core/window_size.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "render/image.h"

#include <algorithm>

// Gives an all-zero box when the text has no image. Otherwise the image's offset and size are
// scaled from the anchor: x 100, m_offsetX 4, m_width 50 and scale 2 give left 108 and right 208.
AScreenBox textBox(const AMenuText& text)
{
    AScreenBox box;
    if (text.image == nullptr)
        return box;
    const XKImage& image = *text.image;
    box.left = text.x + image.m_offsetX * text.scale;
    box.right = box.left + static_cast<float>(image.m_width) * text.scale;
    box.top = text.y + image.m_offsetY * text.scale;
    box.bottom = box.top + static_cast<float>(image.m_height) * text.scale;
    return box;
}

// The scale only ever shrinks below uiScale and never grows. Without an image, the text keeps x at
// 0 and the full uiScale, so textBox later yields an empty box.
AMenuText placeText(std::string_view key, const XKImage* image, float baselineY, float uiScale, float columnLeft,
    float columnRight, ATextAlign align)
{
    AMenuText text;
    text.key = key;
    text.image = image;
    text.y = baselineY;
    text.scale = uiScale;
    text.columnLeft = columnLeft;
    text.columnRight = columnRight;
    if (image == nullptr)
        return text;
    // The pixels reach from the anchor's offset to the image's far edge.
    const float reach = std::max(image->m_offsetX, 0.0f) + static_cast<float>(image->m_width);
    const float room = columnRight - columnLeft;
    // Testing reach > 0 keeps the division defined. With reach 305, uiScale 1.5 and a 400-pixel
    // column, 457.5 > 400, so the scale becomes 400/305 ≈ 1.31. A column of negative width gives
    // scale 0.
    if (reach * uiScale > room && reach > 0.0f)
        text.scale = std::max(room, 0.0f) / reach;
    const float width = static_cast<float>(image->m_width) * text.scale;
    // Centring uses the drawn width: a 200-pixel-wide image at scale 1 in the column 300..700
    // starts at 500 - 100 = 400.
    text.x = align == ATextAlign::left ? columnLeft : (columnLeft + columnRight) * 0.5f - width * 0.5f;
    return text;
}

void placeTitleLines(std::string_view key, const std::vector<XKImage*>& lines, float baselineY, float uiScale,
    float lineHeight, float columnLeft, float columnRight, std::vector<AMenuText>& out)
{
    const size_t count = lines.size();
    for (size_t i = 0; i < count; ++i) {
        // Each line sits higher by its distance from the last line. With three lines, lineHeight
        // 60 and uiScale 1, the lines land 120, 60 and 0 pixels above the baseline.
        const float above = static_cast<float>(count - 1 - i) * lineHeight * uiScale;
        out.push_back(placeText(key, lines[i], baselineY - above, uiScale, columnLeft, columnRight, ATextAlign::left));
    }
}

void drawMenuTexts(const std::vector<AMenuText>& texts, const Color& color)
{
    // Layout y runs downward from the top, while the image draw takes y measured from the bottom,
    // hence h - y.
    const float h = static_cast<float>(g_windowHeight);
    for (const AMenuText& text : texts) {
        if (text.image != nullptr)
            drawImageScaled(*text.image, text.x, h - text.y, text.scale, color);
    }
}

void AMenuPage::drawLaidOutTexts(const Color& color) const
{
    // clear() keeps the vector's capacity, so refilling it with the same number of texts reuses
    // that storage.
    m_layout.clear();
    layoutTexts(m_layout);
    drawMenuTexts(m_layout, color);
}

AMenuPage::~AMenuPage()
{
    freeItems();
}

void AMenuPage::build(AMenuController* controller, AMenuPage* parent)
{
    m_controller = controller;
    m_parent = parent;
}

// The index is the count of items made so far, so items are numbered 0, 1, 2, … in creation order.
// The item goes only into m_ownedItems; the subclass decides what m_items shows.
AMenuItem* AMenuPage::addItem(const std::string& key, std::function<void()> callback)
{
    auto* item = new AMenuItem();
    item->m_index = static_cast<int32_t>(m_ownedItems.size());
    item->m_key = key;
    item->m_image = m_controller != nullptr ? m_controller->renderText(key) : nullptr;
    item->m_callback = std::move(callback);
    m_ownedItems.push_back(item);
    return item;
}

void AMenuPage::freeItems()
{
    // m_items holds the same pointers as m_ownedItems, so it is cleared too and cannot keep
    // pointers to deleted items.
    for (AMenuItem* item : m_ownedItems) {
        dropInterfaceImage(item->m_image);
        delete item;
    }
    m_ownedItems.clear();
    m_items.clear();
}

void AMenuPage::drawHighlight(float rowShift) const
{
    if (m_controller == nullptr)
        return;
    const float c = getUiScale();
    const float w = static_cast<float>(g_windowWidth);
    const float h = static_cast<float>(g_windowHeight);
    const float t = barThickness(c);
    // rowShift moves the outline in whole UI-scale-1 pixels before scaling. With m_selected 2,
    // rowShift 0, c 1 and a 1000-pixel window, y0 = 160 + 300 = 460, so the outline spans 415..505
    // vertically and ±355 pixels around the centre.
    const float y0 = (static_cast<float>(m_selected) * kMenuRowStep + rowShift) * c + kMenuTopFraction * h;
    screenOutline(w / 2.0f - 355.0f * c, y0 - 45.0f * c, w / 2.0f + 355.0f * c, y0 + 45.0f * c, t,
                  m_controller->getTextColor());
}
