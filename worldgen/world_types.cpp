// Direction names (see world_types.h).
#include "worldgen/world_types.h"

int32_t exitDirectionIndex(const std::string& name)
{
    if (name == "up")
        return kExitUp;
    if (name == "left")
        return kExitLeft;
    if (name == "down")
        return kExitDown;
    // Both "right" and any unrecognised text such as "north" end here, so "north" comes back from
    // exitDirectionName as "right".
    return kExitRight;
}

const char* exitDirectionName(int32_t direction)
{
    switch (direction) {
    case kExitRight:
        return "right";
    case kExitUp:
        return "up";
    case kExitLeft:
        return "left";
    case kExitDown:
        return "down";
    default:
        // Negative values or values of 4 and more, such as an invalid localDirection result, land
        // here.
        return "";
    }
}
