// Quad-tree items (see quad_tree_item.h).
#include "objects/quad_tree_item.h"

AQuadTreeItem::~AQuadTreeItem()
{
    if (m_node == nullptr)
        return;
    m_node->remove(this);
    m_node = nullptr;
}
