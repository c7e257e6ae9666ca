// Clocks: a monotonic performance counter for frame timing and the calendar time
// for time stamps. The counter stands on CLOCK_MONOTONIC (nanosecond ticks); the
// calendar time is the system's wall clock in whole seconds since 1970.
#pragma once

#include <cstdint>
#include <ctime>

// Ticks of the monotonic counter since an arbitrary start (boot), and ticks per second.
int64_t getPerformanceCounter();
int64_t getPerformanceFrequency();

// Reads the counter frequency and keeps it and its period (1 / frequency, seconds)
// process-wide for the timing calls.
void initTimer();
int64_t getTimerFrequency();
double getTimerPeriod(); // seconds per tick
// Seconds on the performance counter (re-reads the frequency and period first).
double getTimeSeconds();

// Whole seconds since 1970-01-01 00:00 UTC.
int64_t getCalendarTime();
// The local time of a calendar time; a time the system cannot convert gives the
// all-zero record (and false).
bool getLocalTime(int64_t calendarSeconds, std::tm& out);
