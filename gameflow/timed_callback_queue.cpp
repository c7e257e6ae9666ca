// The timed-callback queue, its easing and the frame cursor.
#include "gameflow/timed_callback_queue.h"

#include "core/color.h"
#include "render/animation_base.h"

#include <algorithm>
#include <cmath>

TimedCallbackQueue& TimedCallbackQueue::global()
{
    static TimedCallbackQueue queue;
    return queue;
}

void TimedCallbackQueue::add(const TimedCallbackEntry& entry)
{
    m_entries.push_back(entry);
}

void TimedCallbackQueue::sortByStart()
{
    // Stable, so equal starts keep their insertion order. tick and draw rely on this order to stop
    // early.
    std::stable_sort(m_entries.begin(), m_entries.end(),
        [](const TimedCallbackEntry& a, const TimedCallbackEntry& b) { return a.start < b.start; });
}

void TimedCallbackQueue::tick(float dt)
{
    // The clock advances before the entries run, so an entry starting at 0 is already active on
    // the first tick.
    m_clock += dt;
    // By index: a callback may add entries (the vector may then move).
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_clock < m_entries[i].start)
            return; // sorted: no later entry has started either
        // The end is exclusive. A finished entry is skipped, but the walk goes on, because later
        // entries may still be active.
        if (m_clock < m_entries[i].end)
            m_entries[i].onUpdate(m_entries[i], dt);
    }
}

void TimedCallbackQueue::draw()
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Same rule as tick, read against the unchanged clock.
        if (m_clock < m_entries[i].start)
            return;
        if (m_clock < m_entries[i].end)
            m_entries[i].onDraw(m_entries[i]);
    }
}

void TimedCallbackQueue::reset()
{
    m_entries.clear();
    m_clock = 0.0f;
}

namespace {

// The ease-in-out factor 0..1 of a time t over the duration d.
float easeFactor(float d, float t)
{
    // For d 2 and t 0.5: u 0.25, w 0.5, factor 0.0625. For t 1.5: u 0.75, w -0.5, factor 0.5 *
    // (-0.125 + 2) = 0.9375. A NaN u fails the test and gives 0.
    float u = (1.0f / d) * t;
    if (!(u >= 0.0f))
        return 0.0f;
    u = std::min(u, 1.0f);
    if (u < 0.5f) {
        const float w = 2.0f * u;
        return 0.5f * w * w * w;
    }
    const float w = 2.0f * u - 2.0f;
    return 0.5f * (w * w * w + 2.0f);
}

} // namespace

float easeInOutCubic(float a, float b, float d, float t)
{
    return a + (b - a) * easeFactor(d, t);
}

Color easeInOutCubicColor(const Color& from, const Color& to, float d, float t)
{
    return blendColorYiq(from, to, easeFactor(d, t));
}

void AFrameCursor::reset()
{
    animation = nullptr;
    time = 0.0f;
    frame = 0;
    running = true;
}

void AFrameCursor::advance(float dt)
{
    // An animation with no frames leaves the cursor untouched.
    if (animation == nullptr || animation->getFrameCount() <= 0)
        return;
    time += dt;
    float duration = animation->getFrameDuration(frame);
    // The cursor stays in the current frame until its time exceeds that frame's duration.
    if (time <= duration)
        return;
    const int32_t count = animation->getFrameCount();
    // A large dt can cross several frames in one call; the leftover time carries into the next
    // frame.
    for (;;) {
        time -= duration;
        ++frame;
        if (frame >= count) {
            // Past the end, the cursor holds the last frame, its time set to that frame's full
            // duration. running is not changed here.
            frame = static_cast<uint16_t>(count - 1);
            time = duration;
            return;
        }
        duration = animation->getFrameDuration(frame);
        if (time <= duration)
            return;
    }
}
