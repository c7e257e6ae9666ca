// One scene of a world zone at run time (see world_segment.h).
#include "segment/world_segment.h"

AWorldSegment::AWorldSegment(int32_t id)
    : m_id(id)
{
}
