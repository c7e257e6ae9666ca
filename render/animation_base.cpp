// Frame timing of every animation and the frame list of framed animations
// (see animation_base.h).
#include "render/animation_base.h"

void XKAnimationBase::parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& /*findLayer*/)
{
    // The layer look-up is unused here; this level reads only the timing keys.
    parseTimingKeys(pairs);
}

void XKAnimationBase::parseTimingKeys(const XKKeyValuePairList& pairs)
{
    for (const XKKeyValuePair& pair : pairs) {
        const std::string& key = pair.key();
        if (key == amf::kFrameTime) {
            amf::readFloatInRange(pair, 0.0f, amf::kMaxFrameTime, m_frameTime);
        } else if (key == amf::kLoop) {
            // The mode starts as the current one and is written back only when the read succeeds,
            // so a bad "loop" value keeps the previous mode.
            int32_t mode = m_loopMode;
            if (amf::readIntInRange(pair, kLoopOnce, kLoopForwardBack, mode))
                m_loopMode = static_cast<XKLoopMode>(mode);
        } else if (key == amf::kTimes) {
            // The flag is only set when the list is read; a failed "times" read leaves it as it
            // was.
            if (amf::readFloatListInRange(pair, amf::EmptyPieces::skip, 0.0f, amf::kMaxFrameTime, m_frameTimes))
                m_hasFrameTimes = true;
        }
    }
}

float XKAnimationBase::getFrameDuration(int32_t frame) const
{
    // Negative frames and frames past the list use the common time. For example, with times {0.2,
    // 0.05}, frame 1 lasts 0.05 and frame 2 lasts m_frameTime.
    if (m_hasFrameTimes && frame >= 0 && static_cast<size_t>(frame) < m_frameTimes.size())
        return m_frameTimes[static_cast<size_t>(frame)];
    return m_frameTime;
}

void XKAnimationBase::setFrameTimes(std::vector<float> times)
{
    m_frameTimes = std::move(times);
    m_hasFrameTimes = true;
}

const XKImageEntry* XKFramedAnimation::getFrame(int32_t frame) const
{
    // A negative or past-the-end index yields null instead of reading outside m_frames.
    if (frame < 0 || static_cast<size_t>(frame) >= m_frames.size())
        return nullptr;
    return &m_frames[static_cast<size_t>(frame)];
}
