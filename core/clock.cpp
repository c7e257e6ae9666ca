// Clocks on POSIX facilities. The timer values are atomics: every timing call
// writes them from whichever thread it runs on, and all writers store the same values.
#include "core/clock.h"

#include <atomic>
#include <time.h>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

std::atomic<int64_t> g_timerFrequency{kNanosecondsPerSecond}; // ticks per second
std::atomic<double> g_timerPeriod{1.0 / kNanosecondsPerSecond}; // seconds per tick

} // namespace

int64_t getPerformanceCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t getPerformanceFrequency()
{
    return kNanosecondsPerSecond;
}

void initTimer()
{
    const int64_t frequency = getPerformanceFrequency();
    g_timerFrequency.store(frequency, std::memory_order_relaxed);
    g_timerPeriod.store(1.0 / static_cast<double>(frequency), std::memory_order_relaxed);
}

int64_t getTimerFrequency()
{
    return g_timerFrequency.load(std::memory_order_relaxed);
}

double getTimerPeriod()
{
    return g_timerPeriod.load(std::memory_order_relaxed);
}

double getTimeSeconds()
{
    initTimer();
    return static_cast<double>(getPerformanceCounter()) * getTimerPeriod();
}

int64_t getCalendarTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool getLocalTime(int64_t calendarSeconds, std::tm& out)
{
    const std::time_t time = static_cast<std::time_t>(calendarSeconds);
    out = std::tm{};
    if (localtime_r(&time, &out) == nullptr) {
        out = std::tm{};
        return false;
    }
    return true;
}
