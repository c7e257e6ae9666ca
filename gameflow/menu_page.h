// AMenuPage, the abstract base of the menu pages, and AMenuItem, one line of a page
// with its rendered text and what choosing it does. Pages are built once (their texts
// rendered into the interface image layer) and then only take input and draw. A page
// lays its texts out in columns, and draws what it laid out: a text wider than its
// column is drawn smaller, so that every text of every language keeps to its place.
#pragma once

#include "core/color.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class AMenuController;
class XKImage;

// Rows of a page: a row r lies at y = kMenuTopFraction x H + kMenuRowStep x r x c.
constexpr float kMenuTopFraction = 0.3f; // of the window height
constexpr float kMenuRowStep = 80.0f;    // pixels at UI scale 1
// Columns, in pixels at UI scale 1 from the window's centre line: the selection
// outline spans kMenuHalfWidth to either side, and texts keep kMenuTextInset inside it.
constexpr float kMenuHalfWidth = 355.0f;
constexpr float kMenuTextInset = 10.0f;
constexpr float kMenuLeftEdge = 300.0f;  // left-aligned texts start this far left of the centre
// The widest a title's line is drawn at UI scale 1: from the left edge to the inset.
constexpr float kMenuTitleWidth = kMenuLeftEdge + kMenuHalfWidth - kMenuTextInset;

// A text as a page draws it: its image with the start of its baseline at (x, y) in
// window pixels (y down), scaled, and the column (window pixels) it must keep to.
struct AMenuText {
    std::string_view key;     // the text key, or what the text is
    const XKImage* image = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
    float columnLeft = 0.0f;
    float columnRight = 0.0f;
};

// The box of a laid-out text's pixels, window pixels (y down).
struct AScreenBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};
AScreenBox textBox(const AMenuText& text);

enum class ATextAlign { left, centred };
// A text on a baseline (window pixels, y down) in a column: from the column's left
// edge or centred in it, at the UI scale, or smaller when that would not fit.
AMenuText placeText(std::string_view key, const XKImage* image, float baselineY, float uiScale, float columnLeft,
    float columnRight, ATextAlign align);
// A title's lines (top line first) from a column's left edge, the last line on the
// baseline and each line before it one line height (pixels at UI scale 1) above.
void placeTitleLines(std::string_view key, const std::vector<XKImage*>& lines, float baselineY, float uiScale,
    float lineHeight, float columnLeft, float columnRight, std::vector<AMenuText>& out);
// Draws laid-out texts through the sprite batch in one colour.
void drawMenuTexts(const std::vector<AMenuText>& texts, const Color& color);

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
    // The page's texts as draw() draws them, added to `out` (the outline, the slot
    // lines' pictures and other shapes aside).
    virtual void layoutTexts(std::vector<AMenuText>& /*out*/) const {}
    virtual void selectPrevious() {}
    virtual void selectNext() {}
    virtual void pressLeft() {}
    virtual void pressRight() {}
    virtual void activate() {}
    // Going back from an open confirmation box closes the box (the answer counts as
    // "cancel") and keeps the page; false when the page has none open.
    virtual bool closeConfirmation() { return false; }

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
    // Lays the page's texts out again and draws them in the colour (no allocation
    // once the page has been drawn).
    void drawLaidOutTexts(const Color& color) const;

    std::vector<AMenuItem*> m_items;     // shown, in order
    std::vector<AMenuItem*> m_ownedItems; // every item made by the page (freed with it)
    int32_t m_selected = 0;
    AMenuController* m_controller = nullptr;
    AMenuPage* m_parent = nullptr;
    mutable std::vector<AMenuText> m_layout; // the last layout, kept for its storage
};
