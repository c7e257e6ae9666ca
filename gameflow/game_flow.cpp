// The game flow's quit path and update step.
#include "gameflow/game_flow.h"

#include "platform/application.h"

void AGameFlow::update(float /*dt*/)
{
}

void AGameFlow::requestQuit()
{
    XKApplication::requestQuit();
}
