// The timed-callback queue: a script of timed steps run against one clock. Each
// entry is active from its start up to (not including) its end and, while active, is
// called once per tick and once per draw. The ending builds its whole timeline on
// the one process-wide queue. With it: the cubic ease-in-out for values and colours,
// and a frame cursor that plays an animation once and holds its last frame. Main
// thread only.
#pragma once

#include "core/color.h"

#include <cstdint>
#include <functional>
#include <vector>

class XKAnimationBase;

struct TimedCallbackEntry {
    using UpdateFn = std::function<void(TimedCallbackEntry&, float)>;
    using DrawFn = std::function<void(TimedCallbackEntry&)>;

    TimedCallbackEntry(float startTime, float endTime, UpdateFn update, DrawFn drawStep)
        : start(startTime), end(endTime), onUpdate(std::move(update)), onDraw(std::move(drawStep))
    {
    }
    TimedCallbackEntry(float startTime, float endTime, void* targetObject, void* extraDatum, UpdateFn update,
        DrawFn drawStep)
        : start(startTime), end(endTime), target(targetObject), extra(extraDatum), onUpdate(std::move(update)),
          onDraw(std::move(drawStep))
    {
    }

    float start = 0.0f;   // seconds on the queue clock from which the entry is active
    float end = 0.0f;     // from which it is finished
    float elapsed = 0.0f; // the step's own local time; the queue never touches it
    float value = 0.0f;   // a second local time or value of the step
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    void* target = nullptr; // what the step acts on; not owned
    void* extra = nullptr;  // a second datum (as a rule a frame cursor); not owned
    UpdateFn onUpdate;      // always set (an empty body for a step that only draws)
    DrawFn onDraw;
};

class TimedCallbackQueue {
public:
    // The one queue of the program.
    static TimedCallbackQueue& global();

    // Appends a copy of the entry.
    void add(const TimedCallbackEntry& entry);
    // Stable sort by start time: equal starts keep the order in which they were added.
    void sortByStart();
    // Advances the clock by dt and runs the update callbacks of the active entries.
    void tick(float dt);
    // Runs the draw callbacks of the active entries; the clock stays.
    void draw();
    // No entries, clock 0.
    void reset();

    float getClock() const { return m_clock; }
    size_t size() const { return m_entries.size(); }
    TimedCallbackEntry& entry(size_t index) { return m_entries[index]; }

private:
    std::vector<TimedCallbackEntry> m_entries; // sorted by start once the owner sorted them
    float m_clock = 0.0f;                      // seconds since the last reset
};

// The cubic ease-in-out from a (t <= 0 or not a number) to b (t >= d): flat at both
// ends, halfway at d / 2.
float easeInOutCubic(float a, float b, float d, float t);
// The same factor blending the colours (red, green and blue in YIQ space, alpha
// linearly).
Color easeInOutCubicColor(const Color& from, const Color& to, float d, float t);

// Plays an animation once: it steps through the frames by their durations and holds
// the last one, fully elapsed; it never wraps.
struct AFrameCursor {
    const XKAnimationBase* animation = nullptr; // not owned
    float time = 0.0f;                          // seconds in the current frame
    uint16_t frame = 0;
    bool running = true;

    void reset();
    void advance(float dt);
};
