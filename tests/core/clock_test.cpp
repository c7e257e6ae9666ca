// The performance-counter timer and the calendar-time conversion.
#include "core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The product is held to exactly one within double rounding, so the period and the frequency must
// describe the same counter; initTimer runs first so both are set before they are read.
TEST(Clock, timerPeriodIsTheInverseOfTheFrequency)
{
    initTimer();
    EXPECT_EQ(getTimerFrequency(), getPerformanceFrequency());
    EXPECT_GT(getTimerFrequency(), 0);
    EXPECT_DOUBLE_EQ(getTimerPeriod() * static_cast<double>(getTimerFrequency()), 1.0);
}

TEST(Clock, counterSecondsNeverGoBackAndAdvanceOverASleep)
{
    double previous = getTimeSeconds();
    // A thousand back-to-back reads catch any step backwards. The sleep check asks only for 4 ms
    // of the 5 ms slept, leaving a millisecond of slack for timer granularity.
    for (int i = 0; i < 1000; ++i) {
        const double now = getTimeSeconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(getTimeSeconds() - previous, 0.004);
}

TEST(Clock, calendarTimeConvertsToLocalTime)
{
    std::tm local{};
    ASSERT_TRUE(getLocalTime(46000000, local)); // mid-June 1971 in every time zone
    EXPECT_EQ(local.tm_year, 71);
    EXPECT_EQ(local.tm_mon, 5);
    EXPECT_GT(getCalendarTime(), 1600000000); // after September 2020
}
