// A deer about to be ridden in the tests: standing still, unaware of the avatar,
// and the action press that mounts it.
#pragma once

#include "creatures/deer.h"

namespace deertest {

// Still, heading along +x, with no threat, exit or pause check due for a long time.
inline void holdStill(ADeer& deer)
{
    deer.m_heading = 0.0f;
    deer.m_threatCheckTime = 1000.0f;
    deer.m_exitCheckTime = 1000.0f;
    deer.m_pauseTime = 1000.0f;
}

// The action touches the deer, which offers itself; the avatar climbs on. The rig
// steps frames (runUntil) and carries the input state.
template <typename Rig>
void pressToMount(Rig& rig, const ADeer& deer)
{
    rig.input->m_actionPressed = true;
    rig.runUntil([&] { return deer.isInState(DeerState::kMounted); }, 300);
}

} // namespace deertest
