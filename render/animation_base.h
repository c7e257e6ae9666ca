// Frame timing shared by every animation (image animations, animation groups and the
// shadow animation groups): how long a frame lasts and how playback loops. The frame
// cursor reads these values; the ".amf" metadata sets them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ref_counted.h"
#include "render/animation_metadata.h"
#include "render/image_entry.h"

constexpr float kDefaultFrameTime = 0.1f; // seconds per frame

// Loop modes as the frame cursor plays them; the ".amf" files store the numbers.
// Other numbers read from a file are kept as they are (the cursor then counts the
// frame on past the last one).
enum XKLoopMode : int32_t {
    kLoopOnce = 0,         // stop on the last frame
    kLoopWrap = 1,         // wrap to frame 0
    kLoopPingPong = 2,     // back and forth
    kLoopForwardBack = 3,  // forward, back once, stop on frame 0
};
constexpr XKLoopMode kDefaultLoopMode = kLoopWrap;

class XKAnimationBase : public XKRefCounted {
public:
    XKAnimationBase() = default;
    ~XKAnimationBase() override = default;

    // Reads "frame_time", "loop" and "times" from the pairs, in order; a later pair
    // overrides an earlier one, unknown keys are ignored. Subclasses read more keys;
    // the layer look-up serves those that name an image layer.
    virtual void parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer);
    // Applies the settings read to what the animation holds; nothing at this level.
    virtual void check() {}

    float getFrameTime() const { return m_frameTime; }
    XKLoopMode getLoopMode() const { return m_loopMode; }
    int32_t getFrameCount() const { return m_frameCount; }
    const std::vector<float>& getFrameTimes() const { return m_frameTimes; }
    bool hasFrameTimes() const { return m_hasFrameTimes; }
    // Seconds that frame `frame` lasts: its own "times" entry when there is one,
    // else the common frame time.
    float getFrameDuration(int32_t frame) const;

    void setFrameTime(float seconds) { m_frameTime = seconds; }
    void setLoopMode(XKLoopMode mode) { m_loopMode = mode; }
    void setFrameTimes(std::vector<float> times);

protected:
    // Reads the timing keys alone; shared by the subclasses' own walks.
    void parseTimingKeys(const XKKeyValuePairList& pairs);
    void setFrameCount(int32_t count) { m_frameCount = count; }

private:
    float m_frameTime = kDefaultFrameTime;
    XKLoopMode m_loopMode = kDefaultLoopMode;
    int32_t m_frameCount = 0;
    std::vector<float> m_frameTimes;
    bool m_hasFrameTimes = false;
};

// An animation made of a list of frames, each an image entry it owns.
class XKFramedAnimation : public XKAnimationBase {
public:
    XKFramedAnimation() = default;
    ~XKFramedAnimation() override = default;

    const std::vector<XKImageEntry>& getFrames() const { return m_frames; }
    // The entry of a frame, or null past the frame list.
    const XKImageEntry* getFrame(int32_t frame) const;

protected:
    std::vector<XKImageEntry> m_frames;
};
