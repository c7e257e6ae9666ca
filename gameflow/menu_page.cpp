// The menu page base: items, the highlight outline.
#include "gameflow/menu_page.h"

#include "core/window_size.h"
#include "gameflow/menu_controller.h"
#include "gameflow/screen_draw.h"
#include "render/image.h"

AMenuPage::~AMenuPage()
{
    freeItems();
}

void AMenuPage::build(AMenuController* controller, AMenuPage* parent)
{
    m_controller = controller;
    m_parent = parent;
}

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
    const float y0 = (static_cast<float>(m_selected) * kMenuRowStep + rowShift) * c + kMenuTopFraction * h;
    screenOutline(w / 2.0f - 355.0f * c, y0 - 45.0f * c, w / 2.0f + 355.0f * c, y0 + 45.0f * c, t,
                  m_controller->getTextColor());
}
