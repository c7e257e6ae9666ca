// Quad-tree items (see quad_tree_item.h).
#include "objects/quad_tree_item.h"

AQuadTreeItem::~AQuadTreeItem()
{
    if (m_node == nullptr)
        return;
    std::vector<AQuadTreeItem*>& items = m_node->items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == this) {
            items[i] = items.back();
            items.pop_back();
            break;
        }
    }
    m_node = nullptr;
}
