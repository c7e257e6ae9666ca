// AEntranceHost: what an entrance asks of the game around it: the game flow leaves
// the scene through the entrance's link, and the camera controller keeps its view
// near the entrance while the avatar stands in it. The engine root installs the one
// host that forwards to its game flow and camera controller; a test installs its
// own. Without a host an entrance still arms and fires, and nothing else happens.
#pragma once

#include "core/service.h"

class AEntrance;

class AEntranceHost : public XKService<AEntranceHost> {
public:
    virtual ~AEntranceHost() = default;

    // The avatar walked out of the scene through the entrance.
    virtual void onRoomExit(AEntrance& entrance) = 0;
    // The camera keeps its view near the entrance (the camera's focus area).
    virtual void setFocusArea(const AEntrance& entrance) = 0;
    // The camera drops its focus when it is on this entrance.
    virtual void clearFocusArea(const AEntrance& entrance) = 0;
};
