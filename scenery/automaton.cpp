// AAutomaton, the start of the class (see automaton.h).
#include "scenery/automaton.h"

void AAutomaton::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
}
