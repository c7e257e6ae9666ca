// AMenuPage, the abstract base of the menu pages, and AMenuItem, one line of a page
// with its rendered text and what choosing it does. Pages are built once (their texts
// rendered into the interface image layer) and then only take input and draw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AMenuController;
class XKImage;

// Rows of a page: a row r lies at y = kMenuTopFraction x H + kMenuRowStep x r x c.
constexpr float kMenuTopFraction = 0.3f; // of the window height
constexpr float kMenuRowStep = 80.0f;    // pixels at UI scale 1

struct AMenuItem {
    int32_t m_index = 0;             // position in its page
    std::string m_key;               // text key in the localised table
    XKImage* m_image = nullptr;      // the rendered text, retained; null without a typeface
    std::function<void()> m_callback;
};

class AMenuPage {
public:
    AMenuPage() = default;
    virtual ~AMenuPage();
    AMenuPage(const AMenuPage&) = delete;
    AMenuPage& operator=(const AMenuPage&) = delete;

    // Stores the controller and the parent page (null for the root page).
    virtual void build(AMenuController* controller, AMenuPage* parent);
    virtual void resetSelection() {}
    virtual void draw() = 0;
    virtual void selectPrevious() {}
    virtual void selectNext() {}
    virtual void pressLeft() {}
    virtual void pressRight() {}
    virtual void activate() {}

    int32_t getSelected() const { return m_selected; }
    void setSelected(int32_t selected) { m_selected = selected; }
    AMenuPage* getParent() const { return m_parent; }
    const std::vector<AMenuItem*>& getItems() const { return m_items; }

protected:
    // A new item at the end of the page, its text looked up under `key` and rendered
    // with the controller's 54-pixel face.
    AMenuItem* addItem(const std::string& key, std::function<void()> callback);
    // Frees every item the page made.
    void freeItems();
    // The outline around the selected row; rowShift in pixels at UI scale 1.
    void drawHighlight(float rowShift) const;

    std::vector<AMenuItem*> m_items;     // shown, in order
    std::vector<AMenuItem*> m_ownedItems; // every item made by the page (freed with it)
    int32_t m_selected = 0;
    AMenuController* m_controller = nullptr;
    AMenuPage* m_parent = nullptr;
};
