// APatternBirdsNode, the start of the class (see pattern_birds_node.h).
#include "patterns/pattern_birds_node.h"

void APatternBirdsNode::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
