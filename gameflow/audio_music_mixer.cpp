// The music event's mixer (see audio_music_mixer.h).
#include "gameflow/audio_music_mixer.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>

namespace {

// "Effect" at 1 gives this cutoff, and setup clamps the event's cutoff into 20..20000 Hz, so the
// ratio raised to a power in render is never below 1.
constexpr float kOpenFilterCutoff = 20000.0f; // Hz: "Effect" 1 and above
// For example, at 48000 Hz the filter runs only below 21600 Hz, so a fully open "Effect" of 20000
// Hz skips it; at 22050 Hz the limit is 9922.5 Hz.
constexpr float kFilterBypassShare = 0.45f;   // of the rate: a cutoff above this filters nothing
constexpr float kTwoPi = 6.28318531f;

// setParameter stores 0 for NaN or infinity, so the clamps and rounding that read the parameters
// always see a finite number.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Clamping before lround keeps the result inside int32 range; lround rounds halves away from zero,
// so a "Track" of 2.5 matches layers of track 3 and 2.4 matches track 2.
int32_t roundedParameter(float value)
{
    return static_cast<int32_t>(std::lround(std::clamp(value, -1.0e6f, 1.0e6f)));
}

// Moves value towards target by at most step.
float approach(float value, float target, float step)
{
    // It never overshoots: value 0.9, target 1, step 0.25 gives 1, not 1.15.
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

} // namespace

// Clearing the layers and the rate first lets a second call start afresh; the first layer that
// opens fixes the rate the others must match.
void XKMusicMixer::setup(const XKSoundEventDesc& event, std::vector<LayerSource> layers)
{
    m_layers.clear();
    m_sampleRate = 0;
    m_eventVolume = event.volume;
    m_crossFade = event.crossFade;
    m_fadeOut = event.fadeOut;
    m_effectCutoff = std::clamp(event.effectCutoff, 20.0f, kOpenFilterCutoff);
    // Preallocated for a whole block of the widest channel count, so render and readLooped do not
    // allocate.
    m_scratch.assign(static_cast<size_t>(kMusicBlockFrames) * kMaxAudioChannels, 0.0f);
    for (LayerSource& source : layers) {
        auto layer = std::make_unique<Layer>();
        layer->desc = std::move(source.desc);
        layer->bytes = std::move(source.bytes);
        // A layer that does not open is skipped before it can set the rate.
        if (!layer->stream.open(layer->bytes, layer->desc.file))
            continue;
        if (m_sampleRate == 0)
            m_sampleRate = layer->stream.sampleRate();
        if (layer->stream.sampleRate() != m_sampleRate) {
            logError("Music file %s plays at %d Hz, not at the music's %d Hz: left out\n", layer->desc.file.c_str(),
                layer->stream.sampleRate(), m_sampleRate);
            continue;
        }
        layer->stream.rewind(); // sets the decoder up now rather than when the track first plays
        m_layers.push_back(std::move(layer));
    }
}

// An index outside the parameter table is ignored.
void XKMusicMixer::setParameter(XKMusicParameter parameter, float value)
{
    const int32_t index = static_cast<int32_t>(parameter);
    if (index >= 0 && index < kMusicParameterCount)
        m_parameters[static_cast<size_t>(index)] = finiteOr(value, 0.0f);
}

float XKMusicMixer::getParameter(XKMusicParameter parameter) const
{
    const int32_t index = static_cast<int32_t>(parameter);
    return index >= 0 && index < kMusicParameterCount ? m_parameters[static_cast<size_t>(index)] : 0.0f;
}

// For example, with Track 3 and Subtrack 1, layer (3, 1) plays, layer (3, 2) does not, and layer
// (3, -1) plays only if no non-wind layer (3, 1) exists. Wind layers are never chosen; render
// drives them by "Wind" alone.
bool XKMusicMixer::isChosen(const Layer& layer) const
{
    if (layer.desc.role == XKMusicLayerRole::kWind)
        return false;
    const int32_t track = roundedParameter(getParameter(XKMusicParameter::kTrack));
    const int32_t subtrack = roundedParameter(getParameter(XKMusicParameter::kSubtrack));
    if (layer.desc.track != track)
        return false;
    if (layer.desc.subtrack == subtrack)
        return true;
    if (layer.desc.subtrack != -1)
        return false;
    // The track's common layers play when it has none for this subtrack.
    for (const std::unique_ptr<Layer>& other : m_layers)
        if (other->desc.track == track && other->desc.subtrack == subtrack && other->desc.role != XKMusicLayerRole::kWind)
            return false;
    return true;
}

float XKMusicMixer::levelOf(const Layer& layer) const
{
    switch (layer.desc.role) {
    case XKMusicLayerRole::kBase: return 1.0f;
    case XKMusicLayerRole::kIntensity: return std::clamp(getParameter(XKMusicParameter::kIntensity), 0.0f, 1.0f);
    case XKMusicLayerRole::kWind: return std::clamp(getParameter(XKMusicParameter::kWind), 0.0f, 1.0f);
    }
    return 0.0f;
}

// Wind layers get fade 1 but are not running: render starts them once "Wind" makes their target
// above 0. Chosen layers begin at their target gain, so only the master ramp from 0 shapes the
// first block.
void XKMusicMixer::start()
{
    m_playing = true;
    m_stopping = false;
    m_stopFade = 1.0f;
    m_master = 0.0f; // the first block fades in from silence
    m_filterState.fill(0.0f);
    for (std::unique_ptr<Layer>& layer : m_layers) {
        const bool wind = layer->desc.role == XKMusicLayerRole::kWind;
        const bool chosen = isChosen(*layer);
        layer->fade = chosen || wind ? 1.0f : 0.0f;
        layer->running = chosen;
        layer->gain = chosen ? levelOf(*layer) * layer->desc.volume : 0.0f;
        if (chosen)
            layer->stream.rewind();
    }
}

// With fade asked but no fade-out time, this stops at once. Otherwise it only marks the stop;
// render lowers m_stopFade and calls stop(false) when it reaches 0.
void XKMusicMixer::stop(bool fade)
{
    if (!m_playing)
        return;
    if (fade && m_fadeOut > 0.0f) {
        m_stopping = true;
        return;
    }
    m_playing = false;
    m_stopping = false;
    for (std::unique_ptr<Layer>& layer : m_layers) {
        layer->running = false;
        layer->fade = 0.0f;
        layer->gain = 0.0f;
    }
}

// A stream that ends is rewound and read again. If rewinding fails or yields no frames, the rest
// is silence, so an empty stream cannot spin this loop forever.
void XKMusicMixer::readLooped(Layer& layer, float* out, int frames)
{
    const int channels = layer.stream.channels();
    int done = layer.stream.read(out, frames);
    while (done < frames) {
        int more = 0;
        if (layer.stream.rewind())
            more = layer.stream.read(out + static_cast<size_t>(done) * channels, frames - done);
        if (more == 0) {
            std::fill(out + static_cast<size_t>(done) * channels, out + static_cast<size_t>(frames) * channels, 0.0f);
            return;
        }
        done += more;
    }
}

// The output is zeroed first because every layer adds into it. For example, 2048 frames at 48000
// Hz is 0.0427 s, and with a 2 s cross-fade the fade step is about 0.021, so a track switch takes
// about 47 blocks.
void XKMusicMixer::render(float* out, int frames)
{
    frames = std::clamp(frames, 0, kMusicBlockFrames);
    std::fill(out, out + static_cast<size_t>(frames) * kMusicOutputChannels, 0.0f);
    if (!m_playing || frames == 0 || m_sampleRate <= 0)
        return;
    const float blockSeconds = static_cast<float>(frames) / static_cast<float>(m_sampleRate);
    // A cross-fade of 0 switches tracks within one block.
    const float fadeStep = m_crossFade > 0.0f ? blockSeconds / m_crossFade : 1.0f;
    const float frameStep = 1.0f / static_cast<float>(frames);

    for (std::unique_ptr<Layer>& layer : m_layers) {
        const bool wind = layer->desc.role == XKMusicLayerRole::kWind;
        if (!wind) {
            const bool chosen = isChosen(*layer);
            layer->fade = approach(layer->fade, chosen ? 1.0f : 0.0f, fadeStep);
            if (!layer->running && layer->fade > 0.0f) {
                // The layers of a track become chosen in the same block, so they
                // start together from their first frame.
                layer->stream.rewind();
                layer->running = true;
            }
        }
        const float target = layer->fade * levelOf(*layer) * layer->desc.volume;
        if (wind)
            layer->running = target > 0.0f || layer->gain > 0.0f;
        if (!layer->running)
            continue;
        readLooped(*layer, m_scratch.data(), frames);
        const float from = layer->gain;
        const int channels = layer->stream.channels();
        for (int i = 0; i < frames; ++i) {
            // The gain moves linearly across the block and reaches the target on its last frame,
            // so gain changes do not step.
            const float g = from + (target - from) * static_cast<float>(i + 1) * frameStep;
            const float* in = m_scratch.data() + static_cast<size_t>(i) * channels;
            // A mono stream feeds both sides, because in[channels - 1] is in[0]; wider streams
            // give their first and last channels.
            out[2 * i] += g * in[0];
            out[2 * i + 1] += g * in[channels - 1];
        }
        layer->gain = target;
        // A layer that has faded out stops decoding, so when it is chosen again it rewinds and
        // starts from its first frame.
        if (!wind && layer->fade <= 0.0f)
            layer->running = false;
    }

    // "Effect" 0 filters at the event's cutoff, 1 and above leaves the mix open.
    const float effect = std::clamp(getParameter(XKMusicParameter::kEffect), 0.0f, 1.0f);
    // The cutoff moves geometrically: event cutoff 500 Hz at "Effect" 0.5 gives 500 x sqrt(40),
    // about 3162 Hz.
    const float cutoff = m_effectCutoff * std::pow(kOpenFilterCutoff / m_effectCutoff, effect);
    if (cutoff < kFilterBypassShare * static_cast<float>(m_sampleRate)) {
        // One-pole low-pass, with the state carried across blocks per channel.
        const float a = 1.0f - std::exp(-kTwoPi * cutoff / static_cast<float>(m_sampleRate));
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < kMusicOutputChannels; ++c) {
                float& state = m_filterState[static_cast<size_t>(c)];
                state += a * (out[kMusicOutputChannels * i + c] - state);
                out[kMusicOutputChannels * i + c] = state;
            }
    } else if (frames > 0) {
        // While bypassed, the state follows the last output frame, so turning the filter back on
        // starts from the current level without a jump.
        m_filterState[0] = out[2 * (frames - 1)];
        m_filterState[1] = out[2 * (frames - 1) + 1];
    }

    if (m_stopping)
        m_stopFade = m_fadeOut > 0.0f ? std::max(0.0f, m_stopFade - blockSeconds / m_fadeOut) : 0.0f;
    const float masterTarget = m_eventVolume * m_stopFade;
    for (int i = 0; i < frames; ++i) {
        const float g = m_master + (masterTarget - m_master) * static_cast<float>(i + 1) * frameStep;
        out[2 * i] *= g;
        out[2 * i + 1] *= g;
    }
    m_master = masterTarget;
    // When the fade-out is done, stop(false) ends playback and zeroes every layer, so the next
    // start begins afresh.
    if (m_stopping && m_stopFade <= 0.0f) {
        m_stopping = false;
        stop(false);
    }
}
