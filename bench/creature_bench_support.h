// What the creature benchmarks share: the calling thread's CPU clock and a prey that
// stands still, so that hunters hunt it for as long as a run lasts.
#pragma once

#include "objects/game_object.h"
#include "objects/moving_object.h"

#include <ctime>

namespace creaturebench {

// CPU seconds the calling thread has used.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Prey that stands and shrugs off every message: a bite or a sting never ends it.
class StandingPrey : public AMovingObject {
public:
    StandingPrey()
    {
        m_typeId = kTypeIdDeer;
        m_agot = kAgotDynamic;
        m_body.radius = 40.0f;
        m_body.height = 130.0f;
        m_body.mass = 90.0f;
        m_body.kind = kMovable;
        m_aabbRadius = 80.0f;
        m_flags |= kObjectFlagCreature;
    }
    void onMessage(int32_t /*code*/) override {}
};

} // namespace creaturebench
